// Layouts our own writers never produce but other programs do, written here
// with the libraries directly.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "core/codecs/codec_fixture.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

struct PngCase {
    const char* name;
    int type, depth;
    std::vector<uint8_t> row;  // one row of 4 pixels, as stored
    bool trnsGrey;             // tRNS marks the grey/colour value of pixel 0
    PixelFormat expected;
    RGB second;  // pixel 1 as read
};

void WritePng(const std::string& path, const PngCase& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 4, 1, c.depth, c.type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (c.trnsGrey) {
        png_color_16 t{};  // pixel 0 holds value 0 in every case below
        png_set_tRNS(png, info, nullptr, 0, &t);
    }
    png_write_info(png, info);
    std::vector<uint8_t> row = c.row;
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(ForeignPng, EveryGreyAndColourLayout) {
    TempFolder tmp;
    const PngCase cases[] = {
        {"grey2", PNG_COLOR_TYPE_GRAY, 2, {0b00011011}, false, PixelFormat::ie8g, {85, 85, 85}},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x80}, false, PixelFormat::ie8g, {255, 255, 255}},
        {"grey1trns", PNG_COLOR_TYPE_GRAY, 1, {0b01000000}, true, PixelFormat::ie8g, {255, 255, 255}},
        {"grey16trns",
         PNG_COLOR_TYPE_GRAY,
         16,
         {0, 0, 0x80, 0x00, 0xFF, 0xFF, 0x12, 0x34},
         true,
         PixelFormat::ie16g,
         {128, 128, 128}},
        {"greyalpha8",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {0, 0, 200, 255, 9, 9, 9, 9},
         false,
         PixelFormat::ie8g,
         {200, 200, 200}},
        {"rgbtrns",
         PNG_COLOR_TYPE_RGB,
         8,
         {0, 0, 0, 10, 20, 30, 1, 2, 3, 4, 5, 6},
         true,
         PixelFormat::ie24RGB,
         {10, 20, 30}},
        {"rgba16",
         PNG_COLOR_TYPE_RGBA,
         16,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0, 0xCD, 0, 0xEF, 0, 0xFF, 0xFF,
          0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0,    0, 0,    0, 0,    0},
         false,
         PixelFormat::ie48RGB,
         {0xAB, 0xCD, 0xEF}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path(std::string(c.name) + ".png");
        WritePng(path, c);
        const WorkImage image = Load(path);
        EXPECT_EQ(image.raster().Format(), c.expected);
        EXPECT_EQ(image.raster().PixelRGB(1, 0), c.second);
        const bool alpha = c.trnsGrey || c.type == PNG_COLOR_TYPE_GRAY_ALPHA || c.type == PNG_COLOR_TYPE_RGBA;
        ASSERT_EQ(image.raster().HasAlpha(), alpha);
        if (alpha) {
            EXPECT_EQ(image.raster().AlphaRow(0)[0], 0);  // pixel 0 is transparent in every case
            EXPECT_EQ(image.raster().AlphaRow(0)[1], 255);
        }
    }
}

TEST(ForeignTiff, CmykMinIsWhiteAndOnlyTheFirstPage) {
    TempFolder tmp;
    const std::string path = tmp.Path("pages.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // Page 1: CMYK, 2 x 1: pure cyan and no ink.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 118.0f);  // dots per centimetre
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 118.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    uint8_t cmyk[8] = {255, 0, 0, 0, 0, 0, 0, 0};
    TIFFWriteScanline(tif, cmyk, 0, 0);
    TIFFWriteDirectory(tif);
    // Page 2: a different size, which must not be read.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t grey[5] = {};
    TIFFWriteScanline(tif, grey, 0, 0);
    TIFFClose(tif);

    const WorkImage cmykImage = Load(path);
    ASSERT_EQ(cmykImage.Width(), 2);
    EXPECT_EQ(cmykImage.raster().PixelRGB(0, 0), (RGB{0, 255, 255}));
    EXPECT_EQ(cmykImage.raster().PixelRGB(1, 0), (RGB{255, 255, 255}));
    EXPECT_EQ(cmykImage.params.dpiX, 300);  // 118 per cm

    const std::string white = tmp.Path("white.tif");
    tif = TIFFOpen(white.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    uint8_t row[3] = {0, 55, 255};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFClose(tif);
    const WorkImage w = Load(white);
    EXPECT_EQ(w.raster().Format(), PixelFormat::ie8g);
    EXPECT_EQ(w.raster().Row(0)[0], 255);
    EXPECT_EQ(w.raster().Row(0)[1], 200);
    EXPECT_EQ(w.raster().Row(0)[2], 0);
}

TEST(ForeignGif, InterlacedFrameInsideALargerScreen) {
    TempFolder tmp;
    const std::string path = tmp.Path("i.gif");
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 6, 12, 2, 0, map);
    GifFreeMapObject(map);
    // A 3 x 10 frame at (2, 1), interlaced: rows go in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    EGifPutImageDesc(gif, 2, 1, 3, 10, true, nullptr);
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) {
        GifPixelType line[3] = {static_cast<GifPixelType>(1 + row % 3), 0, static_cast<GifPixelType>(3 - row % 3)};
        EGifPutLine(gif, line, 3);
    }
    EGifCloseFile(gif, &error);

    const WorkImage image = Load(path);
    ASSERT_EQ(image.Width(), 6);
    ASSERT_EQ(image.Height(), 12);
    const RGB palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(image.raster().PixelRGB(2, row + 1), palette[1 + row % 3]) << row;
        EXPECT_EQ(image.raster().PixelRGB(4, row + 1), palette[3 - row % 3]) << row;
    }
    EXPECT_EQ(image.raster().PixelRGB(0, 0), palette[0]);  // outside the frame: background
}

}  // namespace
}  // namespace mirovane
