// Save and load again, format by format and option by option.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>

#include "core/codecs/codec.h"
#include "core/codecs/codec_fixture.h"
#include "core/common/errors.h"
#include "core/imageops/raster/quantize.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// A null `set` leaves the default IOParams; otherwise it adjusts the options for that case before
// the save.
struct LosslessCase {
    const char* name;
    const char* file;
    std::function<void(IOParams&)> set;
};

class Lossless : public ::testing::TestWithParam<LosslessCase> {};

// The gradient must come back byte-exact as 24-bit RGB, and content detection must agree with the
// extension, ".tiff" included.
TEST_P(Lossless, TrueColourComesBackExactly) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().file);
    IOParams params;
    if (GetParam().set) GetParam().set(params);
    const Raster original = Gradient(37, 23);
    Save(path, original, params);
    const WorkImage back = Load(path);
    EXPECT_EQ(back.raster().Format(), PixelFormat::ie24RGB);
    ExpectSamePixels(back.raster(), original);
    EXPECT_EQ(DetectFormat(path), FormatFromExtension(path));
}

// The raster loaded to file storage must match the in-memory one byte for byte over RowBytes times
// Height, padding bytes included.
TEST_P(Lossless, DiskStorageHoldsTheSamePixelsAsMemory) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().file);
    IOParams params;
    if (GetParam().set) GetParam().set(params);
    Save(path, Gradient(20, 9), params);
    const WorkImage inMemory = Load(path, Location::ieMemory);
    const WorkImage onDisk = Load(path, Location::ieFile);
    EXPECT_EQ(onDisk.raster().Where(), Location::ieFile);
    ASSERT_EQ(inMemory.raster().RowBytes(), onDisk.raster().RowBytes());
    EXPECT_EQ(std::memcmp(inMemory.raster().Data(), onDisk.raster().Data(),
                          inMemory.raster().RowBytes() * inMemory.raster().Height()),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Lossless,
    ::testing::Values(
        LosslessCase{"Png", "a.png", nullptr},
        LosslessCase{"PngInterlacedLevel9", "a.png", [](IOParams& p) { p.pngInterlaced = true, p.pngCompression = 9; }},
        LosslessCase{"TiffNone", "a.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::None; }},
        LosslessCase{"TiffPackBits", "a.tiff", [](IOParams& p) { p.tiffCompression = TiffCompression::PackBits; }},
        LosslessCase{"TiffLzw", "a.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::LZW; }},
        LosslessCase{"TiffDeflate", "a.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::Deflate; }},
        LosslessCase{"Bmp", "a.bmp", nullptr}, LosslessCase{"Jp2Rate1", "a.jp2", [](IOParams& p) { p.jp2Rate = 1.0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg, QualityProgressiveGreyAndResolution) {
    TempFolder tmp;
    const Raster original = Smooth(64, 48);
    IOParams params;
    params.jpegQuality = 95;
    // Different horizontal and vertical values show that each axis is written and read separately.
    params.dpiX = 300, params.dpiY = 150;
    Save(tmp.Path("hi.jpg"), original, params);
    // The same params object goes on to the second save, so the lower-quality file keeps the 300 x
    // 150 resolution and only changes quality, progression, Huffman tables and smoothing.
    params.jpegQuality = 10;
    params.jpegProgressive = true;
    params.jpegOptimalHuffman = true;
    params.jpegSmoothing = 30;
    Save(tmp.Path("lo.JPEG"), original, params);

    const WorkImage hi = Load(tmp.Path("hi.jpg"));
    EXPECT_EQ(hi.raster().Format(), PixelFormat::ie24RGB);
    EXPECT_LT(MeanError(hi.raster(), original), 1.5);
    EXPECT_EQ(hi.params.dpiX, 300);
    EXPECT_EQ(hi.params.dpiY, 150);
    // The first file was written before jpegProgressive was set, so the reader must report
    // baseline.
    EXPECT_FALSE(hi.params.jpegProgressive);
    EXPECT_EQ(hi.params.jpegColorSpace, JpegColorSpace::YCbCr);
    const WorkImage lo = Load(tmp.Path("lo.JPEG"));
    EXPECT_TRUE(lo.params.jpegProgressive);
    // Quality 10 must give a smaller file than quality 95 for the same picture.
    EXPECT_LT(std::filesystem::file_size(tmp.Path("lo.JPEG")), std::filesystem::file_size(tmp.Path("hi.jpg")));

    // The params are reset, so the grey file uses defaults apart from its colour space.
    params = {};
    params.jpegColorSpace = JpegColorSpace::Gray;
    Save(tmp.Path("grey.jpe"), original, params);
    const WorkImage grey = Load(tmp.Path("grey.jpe"));
    EXPECT_EQ(grey.raster().Format(), PixelFormat::ie8g);
    EXPECT_EQ(grey.params.jpegColorSpace, JpegColorSpace::Gray);
}

// Flat 16 x 16 blocks (one chroma-subsampled MCU each) of colours that test
// the CMYK conversion at its ends: black, white, the primaries, dark and
// unsaturated mixes.
const RGB kBlockColours[] = {{0, 0, 0},      {255, 255, 255}, {255, 0, 0},     {0, 255, 0},   {0, 0, 255},
                             {200, 120, 40}, {30, 60, 90},    {128, 128, 128}, {255, 255, 0}, {5, 3, 1}};

// Ten colours make a 160 x 16 raster in which column x takes colour x / 16, e.g. x = 37 falls in
// block 2 (red).
Raster ColourBlocks() {
    const int n = static_cast<int>(std::size(kBlockColours));
    Raster r(16 * n, 16, PixelFormat::ie24RGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 * n; ++x) r.SetPixelRGB(x, y, kBlockColours[x / 16]);
    return r;
}

// Each block is sampled at its centre, (16 i + 8, 8), e.g. (40, 8) for block 2, eight pixels from
// every block edge.
void ExpectBlocksNear(const Raster& r, int tolerance) {
    for (int i = 0; i < static_cast<int>(std::size(kBlockColours)); ++i) {
        const RGB c = r.PixelRGB(16 * i + 8, 8), want = kBlockColours[i];
        EXPECT_NEAR(c.r, want.r, tolerance) << "block " << i;
        EXPECT_NEAR(c.g, want.g, tolerance) << "block " << i;
        EXPECT_NEAR(c.b, want.b, tolerance) << "block " << i;
    }
}

class JpegColourSpace : public ::testing::TestWithParam<JpegColorSpace> {};

// Flat blocks at quality 100 must land within 3 per channel; smooth ramps at quality 90 need only
// a mean error under 2.
TEST_P(JpegColourSpace, WrittenAndReadBackInThatSpace) {
    TempFolder tmp;
    IOParams params;
    params.jpegColorSpace = GetParam();
    params.jpegQuality = 100;
    Save(tmp.Path("blocks.jpg"), ColourBlocks(), params);
    const WorkImage blocks = Load(tmp.Path("blocks.jpg"));
    EXPECT_EQ(blocks.params.jpegColorSpace, GetParam());
    ASSERT_EQ(blocks.raster().Format(), PixelFormat::ie24RGB);
    ExpectBlocksNear(blocks.raster(), 3);

    params.jpegQuality = 90;
    const Raster ramps = Smooth(64, 48);
    Save(tmp.Path("ramps.jpg"), ramps, params);
    const WorkImage back = Load(tmp.Path("ramps.jpg"));
    EXPECT_EQ(back.params.jpegColorSpace, GetParam());
    EXPECT_LT(MeanError(back.raster(), ramps), 2.0);
}

// A file saved again with the parameters it was loaded with (the "As Is"
// case of a run) keeps its colour space.
TEST_P(JpegColourSpace, SavedAsLoadedKeepsItsColourSpace) {
    TempFolder tmp;
    IOParams params;
    params.jpegColorSpace = GetParam();
    params.jpegQuality = 100;
    Save(tmp.Path("source.jpg"), ColourBlocks(), params);
    WorkImage source = Load(tmp.Path("source.jpg"));
    // The quality is set to 100 by hand, while the colour space comes only from what the source's
    // loader reported.
    source.params.jpegQuality = 100;  // what a run keeps for a top-quality source
    // With FileFormat::Unknown, nothing but the path and the loaded params steers the save.
    SaveImage(tmp.Path("again.jpg"), source, FileFormat::Unknown);
    const WorkImage again = Load(tmp.Path("again.jpg"));
    EXPECT_EQ(again.params.jpegColorSpace, GetParam());
    ExpectBlocksNear(again.raster(), 3);
}

INSTANTIATE_TEST_SUITE_P(Spaces, JpegColourSpace,
                         ::testing::Values(JpegColorSpace::RGB, JpegColorSpace::YCbCr, JpegColorSpace::CMYK,
                                           JpegColorSpace::YCbCrK),
                         [](const auto& info) {
                             // YCbCr is the only value left to the default branch.
                             switch (info.param) {
                                 case JpegColorSpace::RGB:
                                     return std::string("RGB");
                                 case JpegColorSpace::CMYK:
                                     return std::string("CMYK");
                                 case JpegColorSpace::YCbCrK:
                                     return std::string("YCbCrK");
                                 default:
                                     return std::string("YCbCr");
                             }
                         });

TEST(Jpeg, EncodeToMemoryGivesAJpegFile) {
    TempFolder tmp;
    const Raster small = Smooth(40, 30);
    const std::vector<uint8_t> bytes = EncodeJpegToMemory(small, 90);
    // The 100-byte floor only rules out an empty or header-only result; the decode below checks
    // the content.
    ASSERT_GT(bytes.size(), 100u);
    WriteBytes(tmp.Path("mem.jpg"), bytes);
    const WorkImage back = Load(tmp.Path("mem.jpg"));
    EXPECT_LT(MeanError(back.raster(), small), 2.0);
}

// A camera-sized file is read in many blocks, and segments nobody keeps are
// skipped across block ends: the pixels must be those of the same bytes
// decoded from memory in one piece, and a copy cut after several blocks is
// still an error.
TEST(Jpeg, AFileOfManyReadBlocksDecodesAsFromMemory) {
    // Random noise at quality 98 compresses poorly, which makes the stream large, and the fixed
    // seed of 11 makes it the same on every run.
    TempFolder tmp;
    Raster noise(1400, 1000, PixelFormat::ie24RGB);
    std::mt19937 random(11);
    for (size_t i = 0; i < noise.RowBytes() * noise.Height(); ++i) noise.Data()[i] = static_cast<uint8_t>(random());
    const std::vector<uint8_t> encoded = EncodeJpegToMemory(noise, 98);
    // Only the two-byte start-of-image marker is copied before the inserted segments.
    std::vector<uint8_t> bytes(encoded.begin(), encoded.begin() + 2);
    // Each APP3 segment has a length field of 0xFFFF, which counts its own two bytes, so 65533
    // filler bytes follow; seven segments add 7 x 65537 = 458759 bytes.
    for (int segment = 0; segment < 7; ++segment) {  // APP3 segments of the largest size
        const uint8_t header[] = {0xFF, 0xE3, 0xFF, 0xFF};
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        bytes.insert(bytes.end(), 0xFFFF - 2, static_cast<uint8_t>(segment));
    }
    bytes.insert(bytes.end(), encoded.begin() + 2, encoded.end());
    ASSERT_GT(bytes.size(), 2'000'000u);
    WriteBytes(tmp.Path("big.jpg"), bytes);

    // The reference is the same byte vector decoded in one piece from memory.
    ExpectSamePixels(Load(tmp.Path("big.jpg")).raster(), codecs::DecodeJpegFromMemory(bytes, "memory"));

    // Cutting to three quarters of a file over 2 MB removes more than 500 KB of entropy-coded
    // data.
    bytes.resize(bytes.size() * 3 / 4);
    WriteBytes(tmp.Path("cut.jpg"), bytes);
    WorkImage image;
    EXPECT_THROW(LoadImage(tmp.Path("cut.jpg"), image), ImageError);
}

// Samples are g = 13001 x + 7 y + 1, copied in native byte order; e.g. (4, 2) gives 52019, so g +
// 3 never wraps and all three RGB channels differ.
TEST(Png, SixteenBitsAreKept) {
    TempFolder tmp;
    Raster grey(5, 3, PixelFormat::ie16g);
    Raster rgb(5, 3, PixelFormat::ie48RGB);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint16_t g = static_cast<uint16_t>(x * 13001 + y * 7 + 1);
            std::memcpy(grey.Row(y) + 2 * x, &g, 2);
            const uint16_t c[3] = {static_cast<uint16_t>(g ^ 0x5555), static_cast<uint16_t>(g + 3),
                                   static_cast<uint16_t>(65535 - g)};
            std::memcpy(rgb.Row(y) + 6 * x, c, 6);
        }
    }
    // Both rasters are saved to the same name in turn; each load must give back the same format
    // and identical bytes.
    for (const Raster* r : {&grey, &rgb}) {
        Save(tmp.Path("w.png"), *r);
        const WorkImage back = Load(tmp.Path("w.png"));
        ASSERT_EQ(back.raster().Format(), r->Format());
        EXPECT_EQ(std::memcmp(back.raster().Data(), r->Data(), r->RowBytes() * r->Height()), 0);
    }
}

TEST(Png, AlphaAndBackgroundAndResolution) {
    TempFolder tmp;
    Raster r = Gradient(9, 7);
    r.CreateAlpha(255);
    // Only the diagonal pixel (y, y) of each row gets alpha y x 30, from 0 to 180, so (0, 0) is
    // fully transparent and the flag update must clear full opacity.
    for (int y = 0; y < 7; ++y) r.AlphaRow(y)[y] = static_cast<uint8_t>(y * 30);
    r.UpdateAlphaOpaqueFlag();
    IOParams params;
    // Both the background colour and the 600 DPI resolution must survive the save.
    params.pngBackground = RGBToColor(10, 20, 30);
    params.dpiX = params.dpiY = 600;
    Save(tmp.Path("a.png"), r, params);
    const WorkImage back = Load(tmp.Path("a.png"));
    ExpectSamePixels(back.raster(), r);
    ASSERT_TRUE(back.raster().HasAlpha());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(back.raster().AlphaRow(y)[x], r.AlphaRow(y)[x]);
    EXPECT_FALSE(back.raster().AlphaFullyOpaque());
    ASSERT_TRUE(back.params.pngBackground.has_value());
    EXPECT_EQ(*back.params.pngBackground, RGBToColor(10, 20, 30));
    EXPECT_EQ(back.params.dpiX, 600);
}

// For 1, 2, 4 and 8 bits the picture has 2, 4, 16 and 256 colours, and each must come back as an
// 8-bit palette raster with at most 1 << bits entries and unchanged colours.
TEST(Png, PaletteOutputAtEachDepthKeepsTheColours) {
    TempFolder tmp;
    for (int bits : {1, 2, 4, 8}) {
        const Raster original = FewColours(23, 11, 1 << bits);
        IOParams params;
        params.bitsPerSample = bits;
        params.samplesPerPixel = 1;
        Save(tmp.Path("p.png"), original, params);
        const WorkImage back = Load(tmp.Path("p.png"));
        EXPECT_EQ(back.raster().Format(), PixelFormat::ie8p) << bits;
        EXPECT_LE(back.raster().palette.size(), static_cast<size_t>(1) << bits);
        ExpectSamePixels(back.raster(), original);
    }
}

TEST(Png, PaletteWithTransparencyKeepsItsAlpha) {
    TempFolder tmp;
    Raster r = FewColours(16, 4, 5);
    r.CreateAlpha(255);
    r.AlphaRow(1)[3] = 0;
    r.AlphaRow(2)[7] = 0;
    r.SetAlphaFullyOpaque(false);
    IOParams params;
    params.bitsPerSample = 8, params.samplesPerPixel = 1;
    Save(tmp.Path("t.png"), r, params);
    const WorkImage back = Load(tmp.Path("t.png"));
    ASSERT_EQ(back.raster().Format(), PixelFormat::ie8p);
    ASSERT_TRUE(back.raster().HasAlpha());
    // Alpha must match everywhere, but colour is compared only where alpha is 255; a transparent
    // pixel's colour is not required to survive.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(back.raster().AlphaRow(y)[x], r.AlphaRow(y)[x]) << x << "," << y;
            if (r.AlphaRow(y)[x] == 255) {
                ASSERT_EQ(back.raster().PixelRGB(x, y), r.PixelRGB(x, y));
            }
        }
}

TEST(Png, OneBitOutputWithTransparency) {
    TempFolder tmp;
    Raster bw(10, 2, PixelFormat::ie1g);
    // 0xF0 sets the first four pixels of row 0; the checks below show that a set bit reads back as
    // white.
    bw.Row(0)[0] = 0xF0;
    bw.CreateAlpha(255);
    bw.AlphaRow(1)[9] = 0;
    bw.SetAlphaFullyOpaque(false);
    IOParams params;
    params.bitsPerSample = 1, params.samplesPerPixel = 1;
    Save(tmp.Path("bwa.png"), bw, params);
    const WorkImage back = Load(tmp.Path("bwa.png"));
    ASSERT_TRUE(back.raster().HasAlpha());
    EXPECT_EQ(back.raster().AlphaRow(1)[9], 0);
    EXPECT_EQ(back.raster().AlphaRow(1)[8], 255);
    EXPECT_EQ(back.raster().PixelRGB(3, 0), (RGB{255, 255, 255}));
    EXPECT_EQ(back.raster().PixelRGB(4, 0), (RGB{0, 0, 0}));
}

TEST(Png, OneBitImagesStayOneBit) {
    TempFolder tmp;
    Raster bw(19, 5, PixelFormat::ie1g);
    // Nineteen pixels fill three bytes per row; the comma operator writes bytes 0 and 2, and byte
    // 1 keeps the raster's initial value.
    for (int y = 0; y < 5; ++y) bw.Row(y)[0] = static_cast<uint8_t>(0xA5 ^ y), bw.Row(y)[2] = 0xE0;
    Save(tmp.Path("bw.png"), bw);
    const WorkImage back = Load(tmp.Path("bw.png"));
    EXPECT_EQ(back.raster().Format(), PixelFormat::ie1g);
    ExpectSamePixels(back.raster(), bw);
}

// What a file says about its palette: bits per index and colour-table entries.
struct PaletteLayout {
    int bits = 0, entries = 0;
};

// Reads the layout straight from the file rather than through the codecs, so the test sees what
// other readers would.
PaletteLayout PaletteLayoutOf(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
    PaletteLayout out;
    switch (FormatFromExtension(path)) {
        case FileFormat::PNG: {
            // Byte 24 is the IHDR bit depth: 8 signature bytes, a 4-byte length, the 4-byte type,
            // then 4 bytes each of width and height.
            out.bits = at(24);
            const size_t plte = bytes.find("PLTE");
            // Only the low two bytes of the big-endian PLTE length, just before the type, are
            // read; e.g. a 12-byte chunk gives 4 entries.
            if (plte != std::string::npos) out.entries = (at(plte - 2) << 8 | at(plte - 1)) / 3;
            break;
        }
        case FileFormat::GIF:
            // The low three bits N of the logical screen descriptor's packed byte give a global
            // colour table of 2 ^ (N + 1) entries.
            out.bits = (at(10) & 7) + 1;
            out.entries = 1 << out.bits;
            break;
        case FileFormat::TIFF: {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            uint16_t bps = 0, photometric = 0;
            TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFClose(tif);
            out.bits = bps;
            // A TIFF palette always holds 1 << bits entries, so the count is derived from the
            // depth; non-palette photometrics report 0.
            out.entries = photometric == PHOTOMETRIC_PALETTE ? 1 << bps : 0;
            break;
        }
        default:
            break;
    }
    return out;
}

TEST(PaletteOutput, TwoBitsGiveFourEntriesInEveryPaletteFormat) {
    TempFolder tmp;
    Raster bw = Gradient(21, 7);
    // The dithered picture has only black and white, yet the 2-bit request must still give four
    // palette entries in each format.
    DitherToBlackAndWhite(bw);
    for (const char* name : {"b.png", "b.tif", "b.gif"}) {
        SCOPED_TRACE(name);
        IOParams params;
        params.bitsPerSample = 2, params.samplesPerPixel = 1;
        Save(tmp.Path(name), bw, params);
        const PaletteLayout layout = PaletteLayoutOf(tmp.Path(name));
        EXPECT_EQ(layout.bits, 2);
        EXPECT_EQ(layout.entries, 4);
        ExpectSamePixels(Load(tmp.Path(name)).raster(), bw);
    }
}

TEST(Tiff, CcittSchemesOnBlackAndWhite) {
    TempFolder tmp;
    Raster bw(45, 17, PixelFormat::ie1g);
    // Bits are set most significant first, so pixel x lives in byte x >> 3; the 45-pixel width
    // leaves three bits of each row's last byte unused.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 45; ++x)
            if ((x * x + y * 3) % 5 < 2) bw.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    for (TiffCompression c : {TiffCompression::CCITT1D, TiffCompression::G3, TiffCompression::G4}) {
        IOParams params;
        params.tiffCompression = c;
        Save(tmp.Path("fax.tif"), bw, params);
        const WorkImage back = Load(tmp.Path("fax.tif"));
        EXPECT_EQ(back.raster().Format(), PixelFormat::ie1g);
        // The reader must report the CCITT scheme the file was written with.
        EXPECT_EQ(back.params.tiffCompression, c);
        ExpectSamePixels(back.raster(), bw);
    }
}

// G4 on a colour picture must store exactly what DitherToBlackAndWhite gives for the same input.
TEST(Tiff, CcittOnColourWritesTheOrderedDither) {
    TempFolder tmp;
    const Raster colour = Gradient(30, 20);
    IOParams params;
    params.tiffCompression = TiffCompression::G4;
    Save(tmp.Path("fax.tif"), colour, params);
    Raster expected = colour;
    DitherToBlackAndWhite(expected);
    const WorkImage back = Load(tmp.Path("fax.tif"));
    ExpectSamePixels(back.raster(), expected);
}

TEST(Tiff, PaletteSixteenBitAlphaJpegAndResolution) {
    TempFolder tmp;
    // The 4-bit and 8-bit palette TIFFs both read back as 8-bit palette rasters with unchanged
    // colours.
    for (int bits : {4, 8}) {
        const Raster original = FewColours(21, 6, 1 << bits);
        IOParams params;
        params.bitsPerSample = bits, params.samplesPerPixel = 1;
        Save(tmp.Path("p.tif"), original, params);
        const WorkImage back = Load(tmp.Path("p.tif"));
        EXPECT_EQ(back.raster().Format(), PixelFormat::ie8p);
        ExpectSamePixels(back.raster(), original);
    }

    Raster rgb16(4, 2, PixelFormat::ie48RGB);
    // Byte i is i x 37 + 1 truncated to 8 bits, so the two 16-bit rows hold distinct byte patterns
    // in both halves of each sample.
    for (size_t i = 0; i < rgb16.RowBytes() * 2; ++i) rgb16.Data()[i] = static_cast<uint8_t>(i * 37 + 1);
    Save(tmp.Path("w.tif"), rgb16);
    const WorkImage wide = Load(tmp.Path("w.tif"));
    ASSERT_EQ(wide.raster().Format(), PixelFormat::ie48RGB);
    EXPECT_EQ(std::memcmp(wide.raster().Data(), rgb16.Data(), rgb16.RowBytes() * 2), 0);

    Raster withAlpha = Gradient(8, 8);
    // A uniform alpha of 200 checks that a partially transparent plane survives exactly.
    withAlpha.CreateAlpha(200);
    IOParams params;
    params.dpiX = params.dpiY = 72;
    Save(tmp.Path("a.tif"), withAlpha, params);
    const WorkImage a = Load(tmp.Path("a.tif"));
    ExpectSamePixels(a.raster(), withAlpha);
    ASSERT_TRUE(a.raster().HasAlpha());
    EXPECT_EQ(a.raster().AlphaRow(3)[3], 200);
    EXPECT_EQ(a.params.dpiX, 72);

    // The JPEG-compressed TIFF reuses the params that still carry 72 DPI.
    params.tiffCompression = TiffCompression::JPEG;
    params.tiffJpegQuality = 90;
    Save(tmp.Path("j.tif"), Smooth(32, 32), params);
    const WorkImage j = Load(tmp.Path("j.tif"));
    EXPECT_EQ(j.params.tiffCompression, TiffCompression::JPEG);
    EXPECT_LT(MeanError(j.raster(), Smooth(32, 32)), 2.0);
}

TEST(Gif, TrueColourWithFewColoursIsExact) {
    TempFolder tmp;
    // At 200 colours the picture fits a 256-entry GIF palette, so it comes back exact and without
    // alpha.
    const Raster original = FewColours(31, 9, 200);
    Save(tmp.Path("c.gif"), original);
    const WorkImage back = Load(tmp.Path("c.gif"));
    EXPECT_EQ(back.raster().Format(), PixelFormat::ie8p);
    EXPECT_FALSE(back.raster().HasAlpha());
    ExpectSamePixels(back.raster(), original);
}

TEST(Gif, AlphaBecomesTheTransparentIndex) {
    TempFolder tmp;
    Raster r = FewColours(12, 6, 4);
    r.CreateAlpha(255);
    r.AlphaRow(2)[5] = 0;
    r.AlphaRow(4)[1] = 254;  // anything not fully opaque is transparent
    r.SetAlphaFullyOpaque(false);
    IOParams params;
    params.gifTransparent = true;
    params.gifTransparentColor = kWhite;
    Save(tmp.Path("t.gif"), r, params);
    const WorkImage first = Load(tmp.Path("t.gif"));
    // The transparent pixel's colour is read back as the configured kWhite entry, not its original
    // colour.
    EXPECT_EQ(first.raster().PixelRGB(5, 2), (RGB{255, 255, 255}));  // the transparent entry is the chosen colour
    // Saved again as it was loaded (a palette image with alpha), the
    // transparency must survive too.
    Save(tmp.Path("again.gif"), first.raster());
    const WorkImage back = Load(tmp.Path("again.gif"));
    ASSERT_TRUE(back.raster().HasAlpha());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool opaque = r.AlphaRow(y)[x] == 255;
            // Alpha comes back as either 255 or 0; the source value 254 at (1, 4) counts as
            // transparent.
            ASSERT_EQ(back.raster().AlphaRow(y)[x], opaque ? 255 : 0) << x << "," << y;
            if (opaque) {
                ASSERT_EQ(back.raster().PixelRGB(x, y), r.PixelRGB(x, y));
            }
        }
}

TEST(Gif, OneBitIsBlackAndWhiteAndPaletteImagesMarkTheirTransparentColour) {
    TempFolder tmp;
    IOParams params;
    params.bitsPerSample = 1, params.samplesPerPixel = 1;
    // A gradient written at 1 bit must contain only pure black and pure white.
    Save(tmp.Path("bw.gif"), Gradient(16, 16), params);
    const WorkImage bw = Load(tmp.Path("bw.gif"));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const RGB c = bw.raster().PixelRGB(x, y);
            ASSERT_TRUE(c == (RGB{0, 0, 0}) || c == (RGB{255, 255, 255}));
        }

    Raster pal(4, 1, PixelFormat::ie8p);
    // Entry 1 is white, the chosen transparent colour, so pixels 1 and 3, which use it, must read
    // back with alpha 0 while index 0 stays opaque.
    pal.palette = {{1, 2, 3}, {255, 255, 255}, {9, 9, 9}};
    pal.Row(0)[0] = 0, pal.Row(0)[1] = 1, pal.Row(0)[2] = 2, pal.Row(0)[3] = 1;
    params = {};
    params.gifTransparent = true;
    params.gifTransparentColor = kWhite;
    Save(tmp.Path("p.gif"), pal, params);
    const WorkImage p = Load(tmp.Path("p.gif"));
    ASSERT_TRUE(p.raster().HasAlpha());
    EXPECT_EQ(p.raster().AlphaRow(0)[0], 255);
    EXPECT_EQ(p.raster().AlphaRow(0)[1], 0);
    EXPECT_EQ(p.raster().AlphaRow(0)[3], 0);
}

TEST(Bmp, EveryDepthAndRunLengthMode) {
    TempFolder tmp;
    struct Case {
        int bits;
        BmpCompression compression;
        int colours;
    };
    for (const Case c :
         {Case{1, BmpCompression::None, 2}, Case{4, BmpCompression::None, 16}, Case{4, BmpCompression::RLE, 16},
          Case{4, BmpCompression::RLE, 3}, Case{8, BmpCompression::None, 256}, Case{8, BmpCompression::RLE, 256},
          Case{8, BmpCompression::RLE, 7}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.bits << " bits, " << c.colours << " colours, RLE " << (c.compression == BmpCompression::RLE));
        Raster original = FewColours(53, 13, c.colours);
        // The 1-bit case starts from 24-bit RGB and is compared with the dithered picture, not
        // with the original.
        if (c.bits == 1) ConvertToFormat(original, PixelFormat::ie24RGB);
        IOParams params;
        params.bitsPerSample = c.bits, params.samplesPerPixel = 1;
        params.bmpCompression = c.compression;
        Save(tmp.Path("b.bmp"), original, params);
        const std::vector<uint8_t> bytes = ReadBytes<std::vector<uint8_t>>(tmp.Path("b.bmp"));
        // Byte 28 is the header's bit count and byte 30 the low byte of its compression field: 1
        // for RLE8, 2 for RLE4, 0 for none.
        EXPECT_EQ(bytes[28], c.bits);
        EXPECT_EQ(bytes[30], c.compression == BmpCompression::RLE ? (c.bits == 8 ? 1 : 2) : 0);
        const WorkImage back = Load(tmp.Path("b.bmp"));
        if (c.bits == 1) {
            Raster expected = original;
            DitherToBlackAndWhite(expected);
            ExpectSamePixels(back.raster(), expected);
        } else {
            ExpectSamePixels(back.raster(), original);
        }
    }
}

TEST(Bmp, ResolutionIsPixelsPerMetre) {
    TempFolder tmp;
    IOParams params;
    params.dpiX = 300, params.dpiY = 96;
    Save(tmp.Path("r.bmp"), Gradient(3, 3), params);
    const std::vector<uint8_t> b = ReadBytes<std::vector<uint8_t>>(tmp.Path("r.bmp"));
    // Resolution is stored in pixels per metre: 96 DPI gives 96 / 0.0254 = 3779.5, rounded to
    // 3780; only the low 16 bits of each field are checked.
    EXPECT_EQ(b[38] | (b[39] << 8), 11811);  // round(300 / 2.54 * 100)
    EXPECT_EQ(b[42] | (b[43] << 8), 3780);
    const IOParams back = LoadParameters(tmp.Path("r.bmp"));
    EXPECT_EQ(back.dpiX, 300);
    EXPECT_EQ(back.dpiY, 96);
}

// Builds a BMP file by hand: 40-byte header, optional masks and palette.
std::vector<uint8_t> HandMadeBmp(int w, int h, int bpp, uint32_t compression, const std::vector<uint8_t>& extra,
                                 const std::vector<uint8_t>& pixels) {
    // The 14-byte file header and the 40-byte info header take 54 bytes; `extra` (masks or
    // palette) follows, and the pixel offset at byte 10 points past it.
    std::vector<uint8_t> f(54 + extra.size() + pixels.size(), 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(10, static_cast<uint32_t>(54 + extra.size()));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    // One colour plane; fields not written here, such as the image size and colours used, stay 0.
    f[26] = 1;
    f[28] = static_cast<uint8_t>(bpp);
    put32(30, compression);
    std::copy(extra.begin(), extra.end(), f.begin() + 54);
    std::copy(pixels.begin(), pixels.end(), f.begin() + 54 + static_cast<std::ptrdiff_t>(extra.size()));
    // The total file size is written last, once the vector holds everything.
    put32(2, static_cast<uint32_t>(f.size()));
    return f;
}

TEST(Bmp, HandMadeLayoutsOfOtherWriters) {
    TempFolder tmp;
    // Top-down 24-bit, 2 x 2: rows padded to 4 bytes.
    WriteBytes(tmp.Path("td.bmp"),
               HandMadeBmp(2, -2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}));
    const WorkImage td = Load(tmp.Path("td.bmp"));
    EXPECT_EQ(td.raster().PixelRGB(0, 0), (RGB{255, 0, 0}));
    EXPECT_EQ(td.raster().PixelRGB(1, 0), (RGB{0, 255, 0}));
    EXPECT_EQ(td.raster().PixelRGB(0, 1), (RGB{0, 0, 255}));
    EXPECT_EQ(td.raster().PixelRGB(1, 1), (RGB{255, 255, 255}));

    // 16-bit 5-6-5 bit fields, one pixel of pure red and one of pure green.
    WriteBytes(tmp.Path("565.bmp"),
               HandMadeBmp(2, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x00, 0xF8, 0xE0, 0x07}));
    const WorkImage f565 = Load(tmp.Path("565.bmp"));
    EXPECT_EQ(f565.raster().PixelRGB(0, 0), (RGB{255, 0, 0}));
    EXPECT_EQ(f565.raster().PixelRGB(1, 0), (RGB{0, 255, 0}));

    // 32-bit with an alpha mask (bit fields with alpha): alpha is read.
    WriteBytes(tmp.Path("a.bmp"), HandMadeBmp(2, 1, 32, 6, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF},
                                              {10, 20, 30, 128, 40, 50, 60, 255}));
    const WorkImage a = Load(tmp.Path("a.bmp"));
    ASSERT_TRUE(a.raster().HasAlpha());
    EXPECT_EQ(a.raster().PixelRGB(0, 0), (RGB{30, 20, 10}));
    EXPECT_EQ(a.raster().AlphaRow(0)[0], 128);
    EXPECT_EQ(a.raster().AlphaRow(0)[1], 255);

    // RLE8 with a delta jump: skipped pixels keep index 0.
    std::vector<uint8_t> palette = {0, 0, 0, 0, 255, 255, 255, 0};
    // The stream reads: 2, 1 is two pixels of index 1 on the bottom row; 0, 2, 1, 1 is a delta of
    // one right and one up, from (2, bottom) to (3, top); 1, 1 is one pixel of index 1; 0, 1 ends
    // the bitmap.
    WriteBytes(tmp.Path("d.bmp"), HandMadeBmp(4, 2, 8, 1, palette, {2, 1, 0, 2, 1, 1, 1, 1, 0, 1}));
    const WorkImage d = Load(tmp.Path("d.bmp"));
    EXPECT_EQ(d.raster().PixelRGB(0, 1), (RGB{255, 255, 255}));  // bottom row first
    EXPECT_EQ(d.raster().PixelRGB(1, 1), (RGB{255, 255, 255}));
    EXPECT_EQ(d.raster().PixelRGB(2, 1), (RGB{0, 0, 0}));
    EXPECT_EQ(d.raster().PixelRGB(2, 0), (RGB{0, 0, 0}));  // jumped over, then 1 pixel at x=3 of the top row
    EXPECT_EQ(d.raster().PixelRGB(3, 0), (RGB{255, 255, 255}));
}

TEST(Bmp, ThirtyTwoBitsWithZeroFourthBytesAreOpaque) {
    TempFolder tmp;
    // Compression 0 with every fourth byte 0 has no alpha mask, so the pixels must read as fully
    // opaque rather than transparent.
    WriteBytes(tmp.Path("x.bmp"), HandMadeBmp(2, 1, 32, 0, {}, {10, 20, 30, 0, 40, 50, 60, 0}));
    const WorkImage x = Load(tmp.Path("x.bmp"));
    EXPECT_TRUE(x.raster().AlphaFullyOpaque());
    EXPECT_EQ(x.raster().PixelRGB(0, 0), (RGB{30, 20, 10}));
    EXPECT_EQ(x.raster().PixelRGB(1, 0), (RGB{60, 50, 40}));
}

// Run-length streams as other programs write them, on a 4 x 2 picture of
// indices into a 16-entry palette; rows are stored bottom row first.
TEST(Bmp, RunLengthCodesOfOtherWriters) {
    struct Case {
        const char* name;
        int bits;
        std::vector<uint8_t> data;
        int sizeError;                   // what the header's file size adds to the real one
        std::array<uint8_t, 8> indices;  // top row, then bottom row
    };
    // E.g. "RLE4 complete": 4, 0x12 is four pixels alternating 1 and 2 on the bottom row; 0, 0
    // ends the row; 0, 4, 0x34, 0x56 is an absolute run of 3, 4, 5, 6 on the top row; 0, 0 and 0,
    // 1 end the row and the bitmap.
    const Case cases[] = {
        {"RLE4 complete", 4, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 0, 1}, 0, {3, 4, 5, 6, 1, 2, 1, 2}},
        {"RLE4 without end of bitmap, size field off",
         4,
         {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0},
         2,
         {3, 4, 5, 6, 1, 2, 1, 2}},
        {"RLE4 ending with the last pixel", 4, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56}, -4, {3, 4, 5, 6, 1, 2, 1, 2}},
        {"RLE4 odd absolute run, padded",
         4,
         {0, 3, 0x78, 0x90, 1, 0xA0, 0, 0, 2, 0xBC, 0, 1},
         0,
         {11, 12, 0, 0, 7, 8, 9, 10}},
        {"RLE4 delta to the next row", 4, {1, 0x10, 0, 2, 2, 1, 1, 0x20, 0, 1}, 0, {0, 0, 0, 2, 1, 0, 0, 0}},
        {"RLE8 delta below the last row", 8, {2, 5, 0, 0, 4, 6, 0, 2, 0, 9, 0, 1}, 0, {6, 6, 6, 6, 5, 5, 0, 0}},
        {"RLE8 odd absolute run, padded", 8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 4, 9}, 0, {9, 9, 9, 9, 1, 2, 3, 4}},
    };
    TempFolder tmp;
    std::vector<uint8_t> palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {static_cast<uint8_t>(i), 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = HandMadeBmp(4, 2, c.bits, c.bits == 4 ? 2 : 1, palette, c.data);
        // The header's file size is moved off the real size by sizeError, as the other writers
        // this test copies do, and the reader must still decode every pixel.
        const uint32_t size = static_cast<uint32_t>(static_cast<int>(f.size()) + c.sizeError);
        for (int i = 0; i < 4; ++i) f[2 + i] = static_cast<uint8_t>(size >> (8 * i));
        WriteBytes(tmp.Path("rle.bmp"), f);
        const WorkImage image = Load(tmp.Path("rle.bmp"));
        ASSERT_EQ(image.Width(), 4);
        // Palette entry i has blue value i, so the blue channel of each pixel gives back its
        // index.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(image.raster().PixelRGB(i % 4, i / 4).b, c.indices[i]) << "pixel " << i;
    }
}

TEST(Jp2, RateSetsTheSizeAndGreyIsGrey) {
    TempFolder tmp;
    const Raster original = Gradient(64, 64);
    IOParams params;
    params.jp2Rate = 0.5;
    Save(tmp.Path("half.jp2"), original, params);
    params.jp2Rate = 0.05;
    Save(tmp.Path("small.jp2"), original, params);
    // Raw 24-bit data is 12288 bytes, so rate 0.5 allows 6744 bytes and rate 0.05 allows 1214,
    // each with 600 bytes of slack.
    const auto raw = 64u * 64u * 3u;
    EXPECT_LE(std::filesystem::file_size(tmp.Path("half.jp2")), raw / 2 + 600);
    EXPECT_LE(std::filesystem::file_size(tmp.Path("small.jp2")), raw / 20 + 600);
    const WorkImage half = Load(tmp.Path("half.jp2"));
    EXPECT_LT(MeanError(half.raster(), original), 3.0);
    EXPECT_EQ(half.params.jp2ColorSpace, Jp2ColorSpace::RGB);

    params.jp2Rate = 1.0;
    params.jp2ColorSpace = Jp2ColorSpace::Gray;
    Save(tmp.Path("grey.jp2"), original, params);
    const WorkImage grey = Load(tmp.Path("grey.jp2"));
    EXPECT_EQ(grey.raster().Format(), PixelFormat::ie8g);
    EXPECT_EQ(grey.params.jp2ColorSpace, Jp2ColorSpace::Gray);
    Raster expected = original;
    ConvertToFormat(expected, PixelFormat::ie8g);
    // At a rate of 1.0 the grey file must equal the gradient converted to 8-bit grey exactly.
    ExpectSamePixels(grey.raster(), expected);
}

}  // namespace
}  // namespace mirovane
