/*
 * Checks three encoding helpers by giving them Settings text and a WorkImage, then reading back
 * image.params and the raster. ApplyImageProperties turns quality, JPEG, TIFF, colour-space and
 * background-colour settings into encoder parameters, and for a background colour it also builds
 * an alpha channel. ApplyColorDepth then reduces the raster as the colordepth text says, and
 * OutputFormatFor picks a file format from a path and the loaded format. One test chains all three
 * with SaveImage and LoadImage, in that order, to see transparency come back from a PNG and a GIF.
 * Two small helpers build blank images and count a raster's distinct colours.
 */
#include "core/batch/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

// Builds a WorkImage whose raster has the given size and pixel format, 24-bit RGB unless told
// otherwise; each test then writes the pixels or params its case needs.
WorkImage Image(int width, int height, PixelFormat format = PixelFormat::ie24RGB) {
    WorkImage image;
    image.raster() = Raster(width, height, format);
    return image;
}

// Packs each pixel's RGB into one 24-bit key with red in the high byte, so the set's size is the
// number of distinct colours; for example RGB{1,2,3} becomes 0x010203. Reading through PixelRGB
// lets it count a raster of any pixel format.
std::set<uint32_t> Colours(const Raster& r) {
    std::set<uint32_t> colours;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const RGB c = r.PixelRGB(x, y);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    return colours;
}

// ---- ApplyImageProperties ----

TEST(ApplyImageProperties, QualityDrivesEveryEncoder) {
    // Each row holds the jpgquality setting and the quality estimated for the source, then the
    // expected JPEG quality, JPEG 2000 rate and PNG compression level.
    struct Case {
        int jpgquality, sourceQuality;
        int jpeg;
        double rate;
        int png;
    };
    // The rows pin the mapping: JPEG quality is the setting, except that exactly 100 takes the
    // source estimate (85 in the second row), while 99 stays 99 even with a source of 70. The rate
    // follows the setting itself, so 100 gives 1.0 even when the JPEG quality becomes 85. PNG
    // compression falls with quality: 75 gives 7, 50 gives 4, 25 and 15 give 1, and 5 and 0 give
    // -1.
    const Case cases[] = {
        {75, 85, 75, 0.75, 7}, {100, 85, 85, 1.0, 9}, {100, 100, 100, 1.0, 9},
        {50, 85, 50, 0.5, 4},  {25, 85, 25, 0.25, 1}, {15, 85, 15, 0.15, 1},
        {5, 85, 5, 0.05, -1},  {0, 85, 0, 0.0, -1},   {99, 70, 99, 0.99, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jpgquality);
        Settings settings;
        settings.SetSettingText("jpgquality", std::to_string(c.jpgquality));
        WorkImage image = Image(2, 2);
        ApplyImageProperties(image, settings, c.sourceQuality);
        EXPECT_EQ(image.params.jpegQuality, c.jpeg);
        EXPECT_DOUBLE_EQ(image.params.jp2Rate, c.rate);
        EXPECT_EQ(image.params.pngCompression, c.png);
        // TIFF's JPEG quality takes the setting as it stands, even at 100, where the JPEG quality
        // takes the source estimate instead.
        EXPECT_EQ(image.params.tiffJpegQuality, c.jpgquality);
        // Interlaced PNG and RLE BMP are expected whatever the quality.
        EXPECT_TRUE(image.params.pngInterlaced);
        EXPECT_EQ(image.params.bmpCompression, BmpCompression::RLE);
    }
}

TEST(ApplyImageProperties, JpegOptionsFollowTheirSettings) {
    Settings settings;
    settings.SetSettingChecked("jpegprogressive", false);
    settings.SetSettingChecked("jpeghuffman", true);
    settings.SetSettingText("jpegsmoothing", "7");
    WorkImage image = Image(2, 2);
    // Set to the opposite of the setting first, so the check shows that the setting overwrites the
    // field rather than a default being left in place.
    image.params.jpegProgressive = true;
    ApplyImageProperties(image, settings, 100);
    EXPECT_FALSE(image.params.jpegProgressive);
    EXPECT_TRUE(image.params.jpegOptimalHuffman);
    EXPECT_EQ(image.params.jpegSmoothing, 7);
}

TEST(ApplyImageProperties, TiffCompressionByExactText) {
    // Only the exact, case-sensitive names map to their own compression; lower-case "packbits" and
    // an unknown name such as "ZIP" both end up as LZW.
    const std::pair<const char*, TiffCompression> cases[] = {
        {"Uncompressed", TiffCompression::None},
        {"Packbits", TiffCompression::PackBits},
        {"G3", TiffCompression::G3},
        {"G4", TiffCompression::G4},
        {"Huffman", TiffCompression::CCITT1D},
        {"JPEG", TiffCompression::JPEG},
        {"Deflate", TiffCompression::Deflate},
        {"LZW", TiffCompression::LZW},
        {"packbits", TiffCompression::LZW},
        {"ZIP", TiffCompression::LZW},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Settings settings;
        settings.SetSettingText("tiffcompression", text);
        WorkImage image = Image(2, 2);
        ApplyImageProperties(image, settings, 100);
        EXPECT_EQ(image.params.tiffCompression, expected);
    }
}

TEST(ApplyImageProperties, ColorSpaceSettingPicksTheOutputColourSpaces) {
    // An empty expectation means "as loaded".
    struct Case {
        bool grayscale;
        const char* space;
        std::optional<JpegColorSpace> jpeg;
        std::optional<Jp2ColorSpace> jp2;
    };
    // Grayscale wins over the ColorSpace text and makes both spaces Gray. CMYK and YCbCrK set only
    // the JPEG space and leave the JPEG 2000 space as loaded. Names are matched exactly, so wrong
    // case, a trailing space or empty text leave both spaces as loaded, just as "As Is" does.
    const Case cases[] = {
        {false, "As Is", {}, {}},
        {false, "Gray Level", JpegColorSpace::Gray, Jp2ColorSpace::Gray},
        {true, "As Is", JpegColorSpace::Gray, Jp2ColorSpace::Gray},
        {true, "CMYK", JpegColorSpace::Gray, Jp2ColorSpace::Gray},
        {true, "RGB", JpegColorSpace::Gray, Jp2ColorSpace::Gray},
        {false, "RGB", JpegColorSpace::RGB, Jp2ColorSpace::RGB},
        {false, "YCbCr", JpegColorSpace::YCbCr, Jp2ColorSpace::YCbCr},
        {false, "CMYK", JpegColorSpace::CMYK, {}},
        {false, "YCbCrK", JpegColorSpace::YCbCrK, {}},
        {false, "gray level", {}, {}},
        {false, "cmyk", {}, {}},
        {false, "YCbCrK ", {}, {}},
        {false, "", {}, {}},
    };
    // Two loaded states, so that every setting has something to change.
    const std::pair<JpegColorSpace, Jp2ColorSpace> loaded[] = {{JpegColorSpace::CMYK, Jp2ColorSpace::YCbCr},
                                                               {JpegColorSpace::RGB, Jp2ColorSpace::Gray}};
    // Every case runs against both loaded pairs, and value_or turns an empty expectation into the
    // loaded value, so a case that should change a space is checked on a pair where the change is
    // visible.
    for (const Case& c : cases)
        for (const auto& [jpeg, jp2] : loaded) {
            SCOPED_TRACE(::testing::Message()
                         << "'" << c.space << "' grayscale " << c.grayscale << " loaded " << static_cast<int>(jpeg));
            Settings settings;
            settings.SetSettingChecked("grayscale", c.grayscale);
            settings.SetSettingText("ColorSpace", c.space);
            WorkImage image = Image(2, 2);
            image.params.jpegColorSpace = jpeg;
            image.params.jp2ColorSpace = jp2;
            ApplyImageProperties(image, settings, 100);
            EXPECT_EQ(image.params.jpegColorSpace, c.jpeg.value_or(jpeg));
            EXPECT_EQ(image.params.jp2ColorSpace, c.jp2.value_or(jp2));
        }
}

// Only pixels equal to the background colour become transparent: the middle pixel differs from
// white by one in blue and keeps alpha 255. The same colour also goes to GIF as its transparent
// colour and to PNG as its background.
TEST(ApplyImageProperties, BackgroundColourMakesExactMatchesTransparent) {
    Settings settings;
    settings.SetSettingChecked("backgroundcoloruse", true);
    settings.SetSettingText("backgroundcolor", "#FFFFFF");
    WorkImage image = Image(3, 1);
    image.raster().SetPixelRGB(0, 0, RGB{255, 255, 255});
    image.raster().SetPixelRGB(1, 0, RGB{255, 255, 254});
    image.raster().SetPixelRGB(2, 0, RGB{255, 255, 255});
    ApplyImageProperties(image, settings, 100);
    const Raster& r = image.raster();
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_EQ(r.AlphaRow(0)[0], 0);
    EXPECT_EQ(r.AlphaRow(0)[1], 255);
    EXPECT_EQ(r.AlphaRow(0)[2], 0);
    EXPECT_FALSE(r.AlphaFullyOpaque());
    EXPECT_TRUE(image.params.gifTransparent);
    EXPECT_EQ(image.params.gifTransparentColor, kWhite);
    EXPECT_EQ(image.params.pngBackground, std::optional<TColor>(kWhite));
}

// An 8-bit grey raster with alpha 200 everywhere: grey 128 matches #808080 and drops to 0, while
// the pixel at 10 keeps its existing alpha of 200 and is not reset to 255.
TEST(ApplyImageProperties, BackgroundColourKeepsOtherAlphaAndReadsAnyFormat) {
    Settings settings;
    settings.SetSettingChecked("backgroundcoloruse", true);
    settings.SetSettingText("backgroundcolor", "#808080");
    WorkImage image = Image(2, 1, PixelFormat::ie8g);
    image.raster().Row(0)[0] = 128;
    image.raster().Row(0)[1] = 10;
    image.raster().CreateAlpha(200);
    ApplyImageProperties(image, settings, 100);
    EXPECT_EQ(image.raster().AlphaRow(0)[0], 0);
    EXPECT_EQ(image.raster().AlphaRow(0)[1], 200);
}

TEST(ApplyImageProperties, BackgroundColourWithoutMatchOrSwitchedOffLeavesThePixels) {
    // With the switch on but no matching pixel, no alpha channel is created, yet the GIF and PNG
    // params still take green. With the switch off, even a matching pixel stays opaque,
    // gifTransparent is cleared although it was set true, and pngBackground keeps its black.
    for (const bool use : {true, false}) {
        SCOPED_TRACE(use);
        Settings settings;
        settings.SetSettingChecked("backgroundcoloruse", use);
        settings.SetSettingText("backgroundcolor", "#00FF00");
        WorkImage image = Image(2, 2);  // black: no pixel matches
        if (!use) image.raster().SetPixelRGB(0, 0, RGB{0, 255, 0});
        image.params.gifTransparent = true;
        image.params.pngBackground = kBlack;
        ApplyImageProperties(image, settings, 100);
        EXPECT_FALSE(image.raster().HasAlpha());
        EXPECT_EQ(image.params.gifTransparent, use);
        EXPECT_EQ(image.params.pngBackground, std::optional<TColor>(use ? RGBToColor(0, 255, 0) : kBlack));
    }
}

// A colour after "#" whose digits are not hexadecimal makes ApplyImageProperties throw
// ConversionError.
TEST(ApplyImageProperties, BadColourTextRaises) {
    Settings settings;
    settings.SetSettingChecked("backgroundcoloruse", true);
    settings.SetSettingText("backgroundcolor", "#GG0000");
    WorkImage image = Image(2, 2);
    EXPECT_THROW(ApplyImageProperties(image, settings, 100), ConversionError);
}

// End to end: the white top row must come back fully transparent from both formats, and the bottom
// row opaque with its exact colours. Neither the depth step nor the GIF encoding may alter the
// four non-white colours.
TEST(ApplyImageProperties, BackgroundColourBecomesTransparentInPngAndGif) {
    const testing::TempFolder tmp;
    Settings settings;
    settings.SetSettingChecked("backgroundcoloruse", true);
    settings.SetSettingText("backgroundcolor", "#FFFFFF");
    for (const FileFormat format : {FileFormat::PNG, FileFormat::GIF}) {
        const std::string path = tmp.Path("out" + ExtensionOf(format));
        SCOPED_TRACE(path);
        WorkImage image = Image(4, 2);
        for (int x = 0; x < 4; ++x) {
            image.raster().SetPixelRGB(x, 0, RGB{255, 255, 255});
            image.raster().SetPixelRGB(x, 1, RGB{uint8_t(60 * x), 200, 255});
        }
        ApplyImageProperties(image, settings, 100);
        ApplyColorDepth(image, settings);
        // OutputFormatFor picks PNG or GIF here from the extension given by ExtensionOf.
        SaveImage(path, image, OutputFormatFor(path, image));

        WorkImage loaded;
        LoadImage(path, loaded);
        const Raster& r = loaded.raster();
        ASSERT_TRUE(r.HasAlpha());
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(r.AlphaRow(0)[x], 0) << x;
            EXPECT_EQ(r.AlphaRow(1)[x], 255) << x;
            EXPECT_EQ(r.PixelRGB(x, 1), (RGB{uint8_t(60 * x), 200, 255}));
        }
    }
}

// ---- ApplyColorDepth ----

TEST(ApplyColorDepth, DepthTextPicksConversionAndLayout) {
    // (colordepth, resulting format, bits per sample, samples per pixel)
    const std::tuple<const char*, PixelFormat, int, int> cases[] = {
        {"1 Bit", PixelFormat::ie1g, 1, 1},      {"2 Bits", PixelFormat::ie1g, 2, 1},
        {"4 Bits", PixelFormat::ie24RGB, 4, 1},  {"8 Bits", PixelFormat::ie24RGB, 8, 1},
        {"24 Bits", PixelFormat::ie24RGB, 8, 3}, {"16 Bits", PixelFormat::ie24RGB, 8, 3},
        {"8 bits", PixelFormat::ie24RGB, 8, 3},
    };
    // From the rows: 1 and 2 Bits give a 1-bit grey raster that records 1 or 2 bits per sample. 4
    // and 8 Bits keep 24-bit RGB but record one sample of 4 or 8 bits. 24 Bits, 16 Bits and the
    // lower-case "8 bits" all end up as 8 bits times 3 samples.
    for (const auto& [depth, format, bits, samples] : cases) {
        SCOPED_TRACE(depth);
        Settings settings;
        settings.SetSettingText("colordepth", depth);
        WorkImage image = Image(16, 16, PixelFormat::ie8g);  // not RGB: converted first
        // The values y*16+x fill each of the 256 grey levels once; for example (x=3, y=2) holds
        // 35.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) image.raster().Row(y)[x] = static_cast<uint8_t>(y * 16 + x);
        ApplyColorDepth(image, settings);
        EXPECT_EQ(image.raster().Format(), format);
        EXPECT_EQ(image.params.bitsPerSample, bits);
        EXPECT_EQ(image.params.samplesPerPixel, samples);
        // The width stays 16, so the step changes the layout but not the size.
        EXPECT_EQ(image.Width(), 16);
    }
}

TEST(ApplyColorDepth, EightBitsKeepsTwoHundredColoursExactly) {
    Settings settings;
    settings.SetSettingText("colordepth", "8 Bits");
    // k cycles through 0..199 over the 1000 pixels, giving 200 distinct colours because red alone
    // differs for each k; for example x=10, y=4 gives k = 210 % 200 = 10 and colour (10, 245, 70).
    // With fewer than 256 colours present, the 8-bit step must keep every pixel exactly.
    WorkImage image = Image(50, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            const int k = (y * 50 + x) % 200;
            image.raster().SetPixelRGB(x, y, RGB{uint8_t(k), uint8_t(255 - k), uint8_t(k * 7)});
        }
    // A copy taken before the call, for the pixel-by-pixel comparison.
    const Raster before = image.raster();
    ApplyColorDepth(image, settings);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(image.raster().PixelRGB(x, y), before.PixelRGB(x, y));
}

TEST(ApplyColorDepth, FourBitsLeavesAtMostSixteenColours) {
    Settings settings;
    settings.SetSettingText("colordepth", "4 Bits");
    WorkImage image = Image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.raster().SetPixelRGB(x, y, RGB{uint8_t(x * 4), uint8_t(y * 4), uint8_t(x + y)});
    // The gradient starts with far more than 16 colours, so the later bound shows that the
    // reduction did the work.
    ASSERT_GT(Colours(image.raster()).size(), 16u);
    ApplyColorDepth(image, settings);
    EXPECT_LE(Colours(image.raster()).size(), 16u);
}

// A flat grey of 128 over 256 pixels must turn into exactly half white, 128 pixels, and (x, y)
// must equal (x+8, y+8), so the pattern repeats every 8 pixels.
TEST(ApplyColorDepth, OneBitDithersMidGreyToHalfWhite) {
    Settings settings;
    settings.SetSettingText("colordepth", "1 Bit");
    WorkImage image = Image(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.raster().SetPixelRGB(x, y, RGB{128, 128, 128});
    ApplyColorDepth(image, settings);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) white += image.raster().PixelRGB(x, y).r == 255;
    EXPECT_EQ(white, 128);
    // Regular: the same 8 x 8 tile repeats.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(image.raster().PixelRGB(x, y), image.raster().PixelRGB(x + 8, y + 8));
}

// ---- OutputFormatFor ----

TEST(OutputFormatFor, ExtensionThenLoadedFormatThenJpeg) {
    // (output name, loaded format, expected)
    const std::tuple<const char*, FileFormat, FileFormat> cases[] = {
        {"out/a.JPG", FileFormat::PNG, FileFormat::JPEG},
        {"b.jpe", FileFormat::PNG, FileFormat::JPEG},
        {"c.Tiff", FileFormat::JPEG, FileFormat::TIFF},
        {"d.jp2", FileFormat::JPEG, FileFormat::JP2},
        {"e.gif", FileFormat::JPEG, FileFormat::GIF},
        {"f.xyz", FileFormat::BMP, FileFormat::BMP},
        {"g", FileFormat::PNG, FileFormat::PNG},
        {"h.raw", FileFormat::Unknown, FileFormat::JPEG},
        {"dir.png/i", FileFormat::Unknown, FileFormat::JPEG},
    };
    // The extension wins in any letter case and also in the short form .jpe. An unknown extension,
    // or none, falls back to the loaded format, and an Unknown loaded format gives JPEG. Only the
    // last path component counts, so "dir.png/i" has no extension.
    for (const auto& [name, loaded, expected] : cases) {
        SCOPED_TRACE(name);
        WorkImage image;
        image.params.fileFormat = loaded;
        EXPECT_EQ(OutputFormatFor(name, image), expected);
    }
}

}  // namespace
}  // namespace mirovane
