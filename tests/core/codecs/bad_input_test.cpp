// Damaged, truncated, hostile and mislabelled files; saves that fail.
#include <gtest/gtest.h>

#include <random>

#include "core/codecs/codec.h"
#include "core/codecs/codec_fixture.h"
#include "core/common/errors.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// The file name's extension picks the format the sample is saved in; set adjusts the save
// parameters and is null where the defaults are wanted.
struct Sample {
    const char* file;
    std::function<void(IOParams&)> set;
};

// Each entry becomes one instantiation of every BadInput TEST_P below, so a new format or option
// is covered by adding one line here.
const Sample kSamples[] = {
    {"s.jpg", nullptr},
    {"p.jpg", [](IOParams& p) { p.jpegProgressive = true; }},
    {"s.png", [](IOParams& p) { p.pngInterlaced = true; }},
    {"s.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::LZW; }},
    {"g4.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::G4; }},
    {"s.gif", nullptr},
    {"s.bmp", nullptr},
    {"rle.bmp",
     [](IOParams& p) { p.bitsPerSample = 8, p.samplesPerPixel = 1, p.bmpCompression = BmpCompression::RLE; }},
    {"s.jp2", [](IOParams& p) { p.jp2Rate = 0.3; }},
};

class BadInput : public ::testing::TestWithParam<Sample> {
protected:
    // Save receives FileFormat::Unknown, so the format comes from the extension. Each call
    // rewrites the same file with a 48×32 picture of 40 colours.
    std::string MakeValid() {
        const std::string path = tmp_.Path(GetParam().file);
        IOParams params;
        // Calling an empty std::function throws, so the defaults are used when no setter is given.
        if (GetParam().set) GetParam().set(params);
        Save(path, FewColours(48, 32, 40), params);
        return path;
    }
    TempFolder tmp_;
};

TEST_P(BadInput, TruncatedCopiesAreErrors) {
    const std::vector<uint8_t> good = ReadBytes<std::vector<uint8_t>>(MakeValid());
    // For a 2,000-byte file the cuts are 0, 8, 30 and 1,000 bytes. Every one of them must throw
    // ImageError, including the empty file.
    for (size_t length : {size_t{0}, size_t{8}, size_t{30}, good.size() / 2}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        // One path is reused and overwritten on each pass, so the folder holds at most one cut
        // copy.
        const std::string path = tmp_.Path(std::string("cut-") + GetParam().file);
        WriteBytes(path, cut);
        WorkImage image;
        EXPECT_THROW(LoadImage(path, image), ImageError) << "cut to " << length << " of " << good.size() << " bytes";
    }
}

TEST_P(BadInput, DamagedBytesGiveAnErrorOrAPictureNeverACrash) {
    const std::vector<uint8_t> good = ReadBytes<std::vector<uint8_t>>(MakeValid());
    // The fixed seed makes the damage the same on every run, so a crash found here can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bad = good;
        // The flip count cycles 1..8: round 0 flips one byte, round 7 flips eight, and round 8
        // flips one again. Each count is used five times over the 40 rounds.
        const int flips = 1 + round % 8;
        // The position and the new value both come from the generator. A byte may receive its old
        // value, so a round can leave the file intact.
        for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
        const std::string path = tmp_.Path(std::string("bad-") + GetParam().file);
        WriteBytes(path, bad);
        WorkImage image;
        // A successful load is acceptable too; only ImageError is caught, so any other exception
        // fails the test.
        try {
            LoadImage(path, image);
        } catch (const ImageError&) {
        }
        // The parameter reader gets the same damaged bytes and is held to the same rule.
        try {
            LoadParameters(path);
        } catch (const ImageError&) {
        }
    }
}

TEST_P(BadInput, HeadersOverThePixelLimitAreRefused) {
    const std::string path = MakeValid();
    // The limit is set only after MakeValid has written the file. It is 1,535, one pixel below the
    // 48×32 = 1,536 picture. The destructor restores 250,000,000 when the test leaves the scope,
    // whichever branch it takes.
    struct Limit {
        Limit() { SetMaxImagePixels(48 * 32 - 1); }
        ~Limit() { SetMaxImagePixels(250'000'000); }
    } limit;
    WorkImage image;
    try {
        LoadImage(path, image);
        ADD_FAILURE() << "loaded past the limit";
    } catch (const ImageError& e) {
        // The message must name both the limit and the file path.
        EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// Test names may hold only letters, digits and underscores, so "rle.bmp" becomes "rle_bmp".
INSTANTIATE_TEST_SUITE_P(Formats, BadInput, ::testing::ValuesIn(kSamples), [](const auto& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The file is a 58-byte header: 'BM', pixel data at 54, a 40-byte info header, one plane and 24
// bits. Width and height are little-endian at bytes 18 and 22.
TEST(BadInput, BmpClaimingAGigapixelIsRefusedBeforeAllocating) {
    TempFolder tmp;
    std::vector<uint8_t> f(58, 0);
    f[0] = 'B', f[1] = 'M', f[10] = 54, f[14] = 40, f[26] = 1, f[28] = 24;
    f[21] = 0x40, f[25] = 0x40;  // 2^30 x 2^30
    WriteBytes(tmp.Path("huge.bmp"), f);
    WorkImage image;
    // The header asks for 2^60 pixels while the file carries four, so the loader must refuse it
    // instead of allocating.
    EXPECT_THROW(LoadImage(tmp.Path("huge.bmp"), image), ImageError);
}

// A one-pixel RLE8 bitmap whose runs never end the line: the column must not
// count on past the row until it wraps around and writes before the pixels.
TEST(BadInput, BmpRunsFarPastTheRowEnd) {
    TempFolder tmp;
    // 8,421,520 runs of 255 pixels make 2,147,487,600 pixels, which is more than 2^31.
    constexpr size_t kRuns = (size_t{1} << 31) / 255 + 16;
    std::vector<uint8_t> f(58 + 2 * kRuns + 2, 0);
    // Pixel data starts at 58, leaving four bytes for one palette entry after the 54-byte headers.
    // The image is 1×1 at 8 bits, and compression 1 is RLE8.
    f[0] = 'B', f[1] = 'M', f[10] = 58, f[14] = 40, f[18] = 1, f[22] = 1, f[26] = 1, f[28] = 8, f[30] = 1;
    // The index byte of each pair is already zero.
    for (size_t i = 0; i < kRuns; ++i) f[58 + 2 * i] = 255;  // 255 pixels of index 0
    // The final pair 0, 1 is the RLE escape for end of bitmap.
    f[f.size() - 1] = 1;                                     // end of bitmap
    WriteBytes(tmp.Path("runs.bmp"), f);
    WorkImage image;
    try {
        LoadImage(tmp.Path("runs.bmp"), image);
        // A load that succeeds must still report the declared width of one.
        EXPECT_EQ(image.Width(), 1);
    } catch (const ImageError&) {
        // refusing the file is as good
    }
}

TEST(BadInput, MissingFilesFoldersAndNonImages) {
    TempFolder tmp;
    WorkImage image;
    EXPECT_THROW(LoadImage(tmp.Path("none.png"), image), ImageError);
    // The temp folder itself, a directory, must not load.
    EXPECT_THROW(LoadImage(tmp.Path().string(), image), ImageError);
    EXPECT_THROW(LoadParameters(tmp.Path("none.jpg")), ImageError);
    WriteBytes(tmp.Path("text.png"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(LoadImage(tmp.Path("text.png"), image), ImageError);
    // Five bytes of text are not recognised as any format, whatever the extension says.
    EXPECT_EQ(DetectFormat(tmp.Path("text.png")), FileFormat::Unknown);
    WriteBytes(tmp.Path("text.dat"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(LoadImage(tmp.Path("text.dat"), image), ImageError);
}

TEST(Sniffing, ContentDecidesWhenTheExtensionLies) {
    TempFolder tmp;
    const char* const names[] = {"a.jpg", "a.png", "a.tif", "a.gif", "a.bmp", "a.jp2"};
    for (const char* name : names) {
        Save(tmp.Path(name), FewColours(12, 8, 3));
        const FileFormat real = FormatFromExtension(name);
        EXPECT_EQ(DetectFormat(tmp.Path(name)), real) << name;
        // The same bytes under a wrong name: the extension's reader fails, the
        // content's reader (the run's retry) succeeds.
        const std::string wrong = tmp.Path(std::string(name) + (real == FileFormat::BMP ? ".gif" : ".bmp"));
        std::filesystem::copy_file(tmp.Path(name), wrong);
        WorkImage image;
        EXPECT_THROW(LoadImage(wrong, image), ImageError) << name;
        LoadImage(wrong, image, DetectFormat(wrong));
        EXPECT_EQ(image.Width(), 12) << name;
        EXPECT_EQ(image.params.fileFormat, real);
        // Without a known extension the content is used at once.
        std::filesystem::copy_file(tmp.Path(name), tmp.Path(std::string(name) + ".data"));
        LoadImage(tmp.Path(std::string(name) + ".data"), image);
        EXPECT_EQ(image.params.fileFormat, real);
    }
}

TEST(Save, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder tmp;
    const std::string target = tmp.Path("keep.gif");
    WriteBytes(target, {1, 2, 3});
    WorkImage image;
    // A GIF stores width in 16 bits, at most 65,535.
    image.raster() = Raster(70000, 1, PixelFormat::ie24RGB);  // wider than GIF allows
    EXPECT_THROW(SaveImage(target, image, FileFormat::GIF), ImageError);
    EXPECT_EQ(ReadBytes<std::vector<uint8_t>>(target), (std::vector<uint8_t>{1, 2, 3}));
    // Exactly one entry remains, the old file, so the save left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 1);

    EXPECT_THROW(SaveImage(tmp.Path("no/such/folder/x.png"), image, FileFormat::PNG), ImageError);
    // An empty WorkImage with no raster must also be refused.
    EXPECT_THROW(SaveImage(tmp.Path("empty.png"), WorkImage{}, FileFormat::PNG), ImageError);
}

TEST(Save, ReplacesAnExistingFileWithReadablePermissions) {
    TempFolder tmp;
    const std::string target = tmp.Path("out.png");
    WriteBytes(target, {1, 2, 3});
    Save(target, FewColours(5, 5, 2));
    EXPECT_EQ(Load(target).Width(), 5);
    const auto perms = std::filesystem::status(target).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_read, std::filesystem::perms::none);
    EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
}

TEST(Save, ANameOfTheFullAllowedLengthIsWritten) {
    TempFolder tmp;
    const std::string target = tmp.Path(std::string(251, 'n') + ".png");  // 255 bytes
    Save(target, FewColours(5, 5, 2));
    EXPECT_EQ(Load(target).Width(), 5);
    // The folder holds only the target, so no longer-named temporary survived the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 1);
}

TEST(Save, UnknownExtensionWritesTheLoadedFormatElseJpeg) {
    TempFolder tmp;
    WorkImage image;
    image.raster() = FewColours(6, 6, 2);
    image.params.fileFormat = FileFormat::PNG;
    // With FileFormat::Unknown and an unrecognised extension, the format the image was loaded in
    // decides.
    SaveImage(tmp.Path("out.xyz"), image, FileFormat::Unknown);
    EXPECT_EQ(DetectFormat(tmp.Path("out.xyz")), FileFormat::PNG);
    image.params.fileFormat = FileFormat::Unknown;
    SaveImage(tmp.Path("out2.xyz"), image, FileFormat::Unknown);
    EXPECT_EQ(DetectFormat(tmp.Path("out2.xyz")), FileFormat::JPEG);
    // The extension is matched regardless of case and in its four-letter form.
    SaveImage(tmp.Path("OUT.TIFF"), image, FileFormat::Unknown);
    EXPECT_EQ(DetectFormat(tmp.Path("OUT.TIFF")), FileFormat::TIFF);
}

// A full disk: every encoder must report the write it could not finish, also
// when the whole file is small enough to sit in a buffer until the close.
TEST(Save, EveryEncoderReportsAFullDisk) {
    // Every write to /dev/full fails with "no space left on device"; where the device is absent
    // the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const codecs::Codec* const all[] = {&codecs::JpegCodec(), &codecs::PngCodec(), &codecs::TiffCodec(),
                                        &codecs::GifCodec(),  &codecs::BmpCodec(), &codecs::Jp2Codec()};
    for (const codecs::Codec* codec : all) {
        SCOPED_TRACE(ExtensionOf(codec->format));
        // Calling each codec directly bypasses the format choice in SaveImage, so each encoder's
        // own error path is exercised.
        EXPECT_THROW(codec->save("/dev/full", FewColours(6, 4, 3), IOParams{}), ImageError);
    }
}

}  // namespace
}  // namespace mirovane
