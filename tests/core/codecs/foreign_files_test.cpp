// Layouts our own writers never produce but other programs do, written here
// with the libraries directly.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// Writes a 4 x 1, non-interlaced PNG of one row through libpng, with its bit depth and colour type
// taken straight from the case, so the bytes in `c.row` must already be packed the way PNG stores
// that layout.
void WritePng(const std::string& path, const PngCase& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 4, 1, c.depth, c.type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (c.trnsGrey) {
        png_color_16 t{};  // pixel 0 holds value 0 in every case below
        // With no palette entries, the tRNS chunk carries a single colour. Zero-initialised, it
        // marks grey 0 or RGB (0, 0, 0) as transparent, which makes pixel 0 transparent and leaves
        // every other pixel opaque.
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
    // Worked reads: grey2 packs pixels 0, 1, 2, 3 into one byte, and 1 of 3 scales to 85. grey4
    // reads 0x0F as pixels 0 and 15, and 15 scales to 255. grey16 pixel 1 is 0x8000, whose high
    // byte is 128. rgba16 pixel 1 is 0xAB00, 0xCD00, 0xEF00 with alpha 0xFFFF, and reads as AB,
    // CD, EF.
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
        // Alpha is expected from a tRNS chunk or from a colour type that stores it. Grey without
        // tRNS and plain RGB must load without an alpha plane.
        const bool alpha = c.trnsGrey || c.type == PNG_COLOR_TYPE_GRAY_ALPHA || c.type == PNG_COLOR_TYPE_RGBA;
        ASSERT_EQ(image.raster().HasAlpha(), alpha);
        if (alpha) {
            EXPECT_EQ(image.raster().AlphaRow(0)[0], 0);  // pixel 0 is transparent in every case
            // Pixel 1 never matches the tRNS value and, where alpha is stored, its alpha is full,
            // so it must read as opaque.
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
    // Ends the first directory, so the fields set after this start a second page.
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

    // Cyan at full ink removes red, giving (0, 255, 255), and no ink gives white. 118 dots per
    // centimetre times 2.54 is 299.72, which is expected to round to 300 dpi.
    const WorkImage cmykImage = Load(path);
    // A width of 2 shows that the first page was read and not the 5-pixel second one.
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
    // MinIsWhite inverts the grey: a stored 0 must read as 255, 55 as 200 and 255 as 0.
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

// A one-row TIFF of three pixels in any sample layout. `values` holds the
// stored samples pixel by pixel in the file's units (integers or floats).
struct SampleTiff {
    const char* name;
    // `format` is a TIFF SampleFormat, `planar` a PlanarConfiguration and `spp` the samples per
    // pixel. `values` must hold 3 x spp entries.
    uint16_t bits, format, photometric, planar, spp, extra;  // extra: 0 none, else the ExtraSamples value
    std::vector<double> values;
    std::vector<RGB> expected;        // as read, 8 bits a channel
    std::vector<uint8_t> alpha = {};  // as read, when the file has alpha
};

// Turns stored sample values into the bytes of one scanline in the machine's own byte order.
// Depths that are not whole bytes are packed most significant bit first. For example, three 12-bit
// values take (36 + 7) / 8 = 5 bytes, and the top bit of the second value, at bit 12, is 0x08 in
// byte 1.
std::vector<uint8_t> PackSamples(const SampleTiff& c, const std::vector<double>& v) {
    std::vector<uint8_t> out;
    if (c.bits % 8 != 0) {  // packed from the high bit
        out.assign((v.size() * c.bits + 7) / 8, 0);
        for (size_t i = 0; i < v.size(); ++i) {
            // Goes through int64 first so a negative double is never cast straight to an unsigned
            // type. The unsigned-format cases here use only non-negative values.
            const auto u = static_cast<uint32_t>(static_cast<int64_t>(v[i]));
            for (int b = 0; b < c.bits; ++b)
                if (u >> (c.bits - 1 - b) & 1) {
                    const size_t at = i * c.bits + b;
                    out[at >> 3] |= static_cast<uint8_t>(0x80 >> (at & 7));
                }
        }
        return out;
    }
    const auto append = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    for (double d : v) {
        if (c.format == SAMPLEFORMAT_IEEEFP && c.bits == 64) {
            append(&d, 8);
        } else if (c.format == SAMPLEFORMAT_IEEEFP && c.bits == 32) {
            const float f = static_cast<float>(d);
            append(&f, 4);
        } else if (c.format == SAMPLEFORMAT_IEEEFP) {
            // Half floats of the values used here: exact in 16 bits.
            const float f = static_cast<float>(d);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            // A zero is handled on its own because its exponent, 0 less 112, would wrap. For other
            // values the float's exponent is rebiased from 127 to 15 and the top 10 mantissa bits
            // are kept, so 0.5 becomes 14 << 10 = 0x3800 and 1.0 becomes 0x3C00.
            const uint16_t h =
                f == 0 ? 0
                       : static_cast<uint16_t>((u >> 16 & 0x8000) | (((u >> 23 & 255) - 112) << 10) | (u >> 13 & 1023));
            append(&h, 2);
        } else {
            const auto i = static_cast<int64_t>(d);
            append(&i, c.bits / 8);  // little-endian machine: the low bytes
        }
    }
    return out;
}

// Writes a deflate-compressed 3 x 1 TIFF. With `secondPage` set, it also writes a 7-wide grey page
// after it, which a loader must not take for the picture.
void WriteSampleTiff(const std::string& path, const SampleTiff& c, bool secondPage) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    if (c.extra) {
        const uint16_t extra[1] = {c.extra};
        // ExtraSamples takes a count followed by an array of that many values.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Separate planes are written as one scanline per sample index. Plane s gathers every spp-th
    // value starting at s, so the primaries give {1, 0, 0}, {0, 0.5, 0} and {0, 0, 1}.
    if (c.planar == PLANARCONFIG_SEPARATE) {
        for (uint16_t s = 0; s < c.spp; ++s) {
            std::vector<double> plane;
            for (size_t i = s; i < c.values.size(); i += c.spp) plane.push_back(c.values[i]);
            std::vector<uint8_t> bytes = PackSamples(c, plane);
            TIFFWriteScanline(tif, bytes.data(), 0, s);
        }
    } else {
        std::vector<uint8_t> bytes = PackSamples(c, c.values);
        TIFFWriteScanline(tif, bytes.data(), 0, 0);
    }
    if (secondPage) {
        TIFFWriteDirectory(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 7);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        uint8_t grey[7] = {};
        TIFFWriteScanline(tif, grey, 0, 0);
    }
    TIFFClose(tif);
}

TEST(ForeignTiff, SampleFormatsOfScientificAndHdrWriters) {
    // Expected reads: 12-bit 2048 of 4095 gives about 128. Signed samples are shifted by 32768, so
    // -32768, 0 and 32767 read as 0, 128 and 255. Floats are clamped to 0 to 1, so -0.5 reads as 0
    // and 2.0 as 255. In the associated-alpha case, pixel 0 is red 0.25 at alpha 0.5, so it must
    // come back un-premultiplied as red 128 with alpha 128.
    constexpr uint16_t kU = SAMPLEFORMAT_UINT, kI = SAMPLEFORMAT_INT, kF = SAMPLEFORMAT_IEEEFP;
    constexpr uint16_t kGrey = PHOTOMETRIC_MINISBLACK, kRgb = PHOTOMETRIC_RGB;
    constexpr uint16_t kChunky = PLANARCONFIG_CONTIG, kPlanar = PLANARCONFIG_SEPARATE;
    const RGB black{0, 0, 0}, grey{128, 128, 128}, white{255, 255, 255};
    const std::vector<double> primaries = {1, 0, 0, 0, 0.5, 0, 0, 0, 1};
    const std::vector<RGB> primariesRead = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}};
    // clang-format off
    const SampleTiff cases[] = {
        {"12-bit grey", 12, kU, kGrey, kChunky, 1, 0, {0, 2048, 4095}, {black, grey, white}},
        {"16-bit signed grey", 16, kI, kGrey, kChunky, 1, 0, {-32768, 0, 32767}, {black, grey, white}},
        {"32-bit float grey, out of range clamped", 32, kF, kGrey, kChunky, 1, 0, {-0.5, 0.5, 2.0}, {black, grey, white}},
        {"64-bit float RGB", 64, kF, kRgb, kChunky, 3, 0, primaries, primariesRead},
        {"16-bit half RGB", 16, kF, kRgb, kChunky, 3, 0, primaries, primariesRead},
        {"32-bit float RGB, planar", 32, kF, kRgb, kPlanar, 3, 0, primaries, primariesRead},
        {"32-bit float RGBA, associated alpha", 32, kF, kRgb, kChunky, 4, EXTRASAMPLE_ASSOCALPHA,
         {0.25, 0, 0, 0.5, 0, 0, 0, 0, 1, 1, 1, 1}, {{128, 0, 0}, black, white}, {128, 0, 255}},
        {"16-bit signed RGB, planar", 16, kI, kRgb, kPlanar, 3, 0,
         {32767, -32768, -32768, -32768, 32767, -32768, 0, 0, 0}, {{255, 0, 0}, {0, 255, 0}, grey}},
    };
    // clang-format on
    TempFolder tmp;
    for (const SampleTiff& c : cases) {
        for (bool secondPage : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (secondPage ? ", first of two pages" : ""));
            // Every case reuses one path. Each write replaces the file from the case before.
            const std::string path = tmp.Path("s.tif");
            WriteSampleTiff(path, c, secondPage);
            WorkImage image;
            ASSERT_NO_THROW(LoadImage(path, image));
            ASSERT_EQ(image.Width(), 3);
            for (int x = 0; x < 3; ++x) {
                const RGB p = image.raster().PixelRGB(x, 0), e = c.expected[x];
                // A tolerance of 1 lets values such as 0.5 x 255 = 127.5 round either way.
                EXPECT_NEAR(p.r, e.r, 1) << x;
                EXPECT_NEAR(p.g, e.g, 1) << x;
                EXPECT_NEAR(p.b, e.b, 1) << x;
            }
            EXPECT_EQ(image.raster().HasAlpha(), !c.alpha.empty());
            for (size_t x = 0; x < c.alpha.size(); ++x) EXPECT_NEAR(image.raster().AlphaRow(0)[x], c.alpha[x], 1);
        }
    }
}

// Tiles, uncompressed, in a picture of several rows of tiles, stored top
// down and bottom up: every tile counts as data, and each lands where its
// orientation puts it.
TEST(ForeignTiff, TiledInEitherRowOrder) {
    TempFolder tmp;
    // 150 x 700 in 16-pixel tiles gives 10 tile columns, the last only 6 wide, and 44 tile rows,
    // the last only 12 high.
    const int w = 150, h = 700, tile = 16;  // more rows of tiles than one band
    const Raster picture = Gradient(w, h);
    for (const uint16_t orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}) {
        const std::string path = tmp.Path("tiled" + std::to_string(orientation) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> buffer(static_cast<size_t>(tile) * tile * 3);
        for (int ty = 0; ty < h; ty += tile)
            for (int tx = 0; tx < w; tx += tile) {
                // Each tile is cleared first, so the part of an edge tile that lies past the
                // picture is written as zeros and not as leftovers from the tile before.
                std::fill(buffer.begin(), buffer.end(), 0);
                for (int y = ty; y < std::min(h, ty + tile); ++y)
                    for (int x = tx; x < std::min(w, tx + tile); ++x) {
                        // Stored row y is picture row y, or h - 1 - y bottom up.
                        const RGB c = picture.PixelRGB(x, orientation == ORIENTATION_TOPLEFT ? y : h - 1 - y);
                        uint8_t* px = &buffer[(static_cast<size_t>(y - ty) * tile + (x - tx)) * 3];
                        px[0] = c.r, px[1] = c.g, px[2] = c.b;
                    }
                // TIFFWriteTile takes the pixel coordinates of the tile's top-left corner and
                // works out the tile index from them.
                TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0);
            }
        TIFFClose(tif);
        // For BOTLEFT, the stored rows run bottom up, so this matches only if the loader flips
        // them back into picture order.
        ExpectSamePixels(Load(path).raster(), picture);
    }
}

TEST(ForeignGif, InterlacedFrameInsideALargerScreen) {
    TempFolder tmp;
    const std::string path = tmp.Path("i.gif");
    int error = 0;
    // Passing false as the test-existence flag lets an existing file of that name be overwritten.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Declares a 6 x 12 screen with background index 0 and a global palette of four colours. The
    // frame set below covers only part of it.
    EGifPutScreenDesc(gif, 6, 12, 2, 0, map);
    GifFreeMapObject(map);
    // A 3 x 10 frame at (2, 1), interlaced: rows go in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    EGifPutImageDesc(gif, 2, 1, 3, 10, true, nullptr);
    // Lines go out in interlace pass order. Each carries its own logical row number in its
    // colours, so a loader that places them in arrival order fails. For example, row 8 is written
    // second and holds blue then red, because 8 % 3 is 2.
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) {
        // Column 0 holds palette index 1 + row % 3 and column 2 holds 3 - row % 3. The middle
        // pixel is unchecked.
        GifPixelType line[3] = {static_cast<GifPixelType>(1 + row % 3), 0, static_cast<GifPixelType>(3 - row % 3)};
        EGifPutLine(gif, line, 3);
    }
    EGifCloseFile(gif, &error);

    const WorkImage image = Load(path);
    ASSERT_EQ(image.Width(), 6);
    ASSERT_EQ(image.Height(), 12);
    const RGB palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int row = 0; row < 10; ++row) {
        // Frame column 0 lands at screen x 2, frame column 2 at x 4, and frame row r at screen y r
        // + 1, because the frame is placed at (2, 1).
        EXPECT_EQ(image.raster().PixelRGB(2, row + 1), palette[1 + row % 3]) << row;
        EXPECT_EQ(image.raster().PixelRGB(4, row + 1), palette[3 - row % 3]) << row;
    }
    // Screen pixel (0, 0) lies outside the frame, so it takes background index 0, which is black.
    EXPECT_EQ(image.raster().PixelRGB(0, 0), palette[0]);  // outside the frame: background
}

}  // namespace
}  // namespace mirovane
