// EXIF and IPTC carried through a save, and the thumbnail look-up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <exiv2/exiv2.hpp>
#include <optional>
#include <thread>

#include "core/codecs/codec_fixture.h"
#include "core/common/errors.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

IOParams WithMetadata() {
    IOParams p;
    p.exif.present = true;
    p.exif.orientation = 6;
    p.exif.dateTimeOriginal = "2021:07:14 09:30:05";
    p.exif.thumbnail = EncodeJpegToMemory(Smooth(40, 30), 80);
    p.iptc = {{2, 120, "A caption"}, {2, 25, "keyword one"}, {2, 25, "keyword two"}};
    p.dpiX = p.dpiY = 240;
    return p;
}

class Carriers : public ::testing::TestWithParam<const char*> {};

TEST_P(Carriers, ExifOrientationDateThumbnailIptcAndResolutionReadBack) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam());
    Save(path, Smooth(64, 48), WithMetadata());
    for (const IOParams& back : {LoadParameters(path), Load(path).params}) {
        EXPECT_TRUE(back.exif.present);
        EXPECT_EQ(back.exif.orientation, 6);
        EXPECT_EQ(back.exif.dateTimeOriginal, "2021:07:14 09:30:05");
        // A TIFF is its own preview: it carries no EXIF thumbnail.
        EXPECT_EQ(back.exif.thumbnail.empty(), FormatFromExtension(path) == FileFormat::TIFF);
        ASSERT_EQ(back.iptc.size(), 3u);
        EXPECT_EQ(back.iptc[0], (IptcRecord{2, 120, "A caption"}));
        EXPECT_EQ(back.iptc[2], (IptcRecord{2, 25, "keyword two"}));
        EXPECT_EQ(back.dpiX, 240);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Carriers, ::testing::Values("m.jpg", "m.png", "m.tif"));

// The metadata is written into the finished TIFF afterwards; that rewrite
// must leave the encoder's strips, compression and palette intact.
TEST(Metadata, TiffPixelsSurviveTheMetadataRewrite) {
    TempFolder tmp;
    struct Case {
        TiffCompression compression;
        int bits;
    };
    for (const Case c : {Case{TiffCompression::LZW, 0}, Case{TiffCompression::G4, 1}, Case{TiffCompression::JPEG, 0},
                         Case{TiffCompression::PackBits, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.compression));
        IOParams plain;
        plain.tiffCompression = c.compression;
        plain.bitsPerSample = c.bits ? c.bits : 8;
        plain.samplesPerPixel = c.bits ? 1 : 3;
        IOParams rich = WithMetadata();
        rich.tiffCompression = plain.tiffCompression;
        rich.bitsPerSample = plain.bitsPerSample;
        rich.samplesPerPixel = plain.samplesPerPixel;
        const Raster picture = FewColours(120, 80, 12);
        Save(tmp.Path("plain.tif"), picture, plain);
        Save(tmp.Path("rich.tif"), picture, rich);
        const WorkImage a = Load(tmp.Path("plain.tif")), b = Load(tmp.Path("rich.tif"));
        EXPECT_EQ(b.params.exif.orientation, 6);
        EXPECT_EQ(b.params.tiffCompression, c.compression);
        ExpectSamePixels(a.raster(), b.raster());
    }
}

// tiffinfo's report on every directory of a file; empty when it had nothing
// to complain about.
std::string TiffinfoComplaints(const std::string& path) {
    const std::string command = "tiffinfo -D " + path + " 2>&1 >/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        if (pclose(p) != 0 && out.empty()) out = "tiffinfo failed";
    }
    return out;
}

// An EXIF block as a camera writes it: its first directory names the
// camera's own picture size, an EXIF and a GPS directory follow, and a
// thumbnail directory.
IOParams CameraExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Test camera";
    exif["Exif.Image.ImageWidth"] = uint32_t{4000};
    exif["Exif.Image.ImageLength"] = uint32_t{3000};
    exif["Exif.Image.Orientation"] = uint16_t{1};
    exif["Exif.Photo.DateTimeOriginal"] = "2021:07:14 09:30:05";
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    IOParams p;
    p.exif.present = true;
    p.exif.blob.assign(blob.begin(), blob.end());
    p.exif.thumbnail = EncodeJpegToMemory(Smooth(40, 30), 80);
    p.dpiX = p.dpiY = 300;
    return p;
}

TEST(Metadata, TiffWithExifIsAValidTiff) {
    TempFolder tmp;
    struct Case {
        TiffCompression compression;
        int bits, samples;
    };
    for (const Case c : {Case{TiffCompression::LZW, 0, 0}, Case{TiffCompression::JPEG, 0, 0},
                         Case{TiffCompression::G4, 1, 1}, Case{TiffCompression::PackBits, 8, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.compression));
        IOParams params = CameraExif();
        params.tiffCompression = c.compression;
        params.bitsPerSample = c.bits;
        params.samplesPerPixel = c.samples;
        const std::string path = tmp.Path("exif.tif");
        Save(path, Smooth(64, 48), params);
        EXPECT_EQ(TiffinfoComplaints(path), "");

        // The picture is the file's own, and the camera's data is still there.
        const WorkImage back = Load(path);
        EXPECT_EQ(back.Width(), 64);
        EXPECT_EQ(back.Height(), 48);
        EXPECT_EQ(back.params.exif.dateTimeOriginal, "2021:07:14 09:30:05");
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Test camera");
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.FNumber"))->toString(), "28/10");
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitudeRef"))->toString(), "N");
    }
}

// A little-endian TIFF structure for an APP1 segment: IFD0 at offset 8 with
// the given entries (tag, type, count, value or offset), then `tail`.
std::string Le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

std::string Be(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A directory: its entry count, the entries (tag, type, count, value or
// offset) and a next pointer of 0.
std::string Directory(const std::vector<std::array<uint32_t, 4>>& entries, uint16_t count) {
    std::string d = Le(count, 2);
    for (const auto& e : entries) d += Le(e[0], 2) + Le(e[1], 2) + Le(e[2], 4) + Le(e[3], 4);
    return d + Le(0, 4);
}

std::string ExifStructure(const std::vector<std::array<uint32_t, 4>>& entries, uint16_t count,
                          const std::string& tail = "") {
    return std::string("II*\0\x08\0\0\0", 8) + Directory(entries, count) + tail;
}

void InsertExif(const std::string& jpegPath, const std::string& tiff) {
    std::string jpeg = ReadBytes(jpegPath);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    std::string app1 = "\xFF\xE1";
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    jpeg.insert(2, app1 + payload);
    WriteBytes(jpegPath, jpeg);
}

TEST(Metadata, DamagedExifCostsOnlyWhatIsDamaged) {
    constexpr uint32_t kShort = 3, kAscii = 2, kLong = 4, kRational = 5;
    const std::array<uint32_t, 4> orientation{0x0112, kShort, 1, 6};
    struct Case {
        const char* name;
        std::string tiff;
        const char* date = "";  // DateTimeOriginal still to be read
    };
    const Case cases[] = {
        {"entry count beyond the block", ExifStructure({orientation}, 500)},
        {"value offset past the end", ExifStructure({orientation, {0x010F, kAscii, 40, 0x7FFFFFF0}}, 2)},
        {"huge count", ExifStructure({orientation, {0x0110, kAscii, 0xFFFFFFF0, 30}}, 2)},
        {"rational past the end", ExifStructure({orientation, {0x011A, kRational, 1, 4000}}, 2)},
        {"EXIF directory past the end", ExifStructure({orientation, {0x8769, kLong, 1, 90000}}, 2)},
        {"thumbnail past the end",
         ExifStructure({orientation, {0x0201, kLong, 1, 70000}, {0x0202, kLong, 1, 5000}}, 3)},
        {"directory loop", ExifStructure({orientation, {0x8769, kLong, 1, 8}}, 2)},
        {"entry of type 0", ExifStructure({orientation, {0x0000, 0, 72, 1}}, 2)},
        {"entry of a type past the TIFF types", ExifStructure({orientation, {0x0131, 20, 4, 0}}, 2)},
        // The EXIF directory at 38 claims 400 entries; its one real entry's
        // text follows at 56.
        {"EXIF directory count beyond the block",
         ExifStructure({orientation, {0x8769, kLong, 1, 38}}, 2,
                       Directory({{0x9003, kAscii, 20, 56}}, 400) + std::string("2021:07:14 09:30:05\0", 20)),
         "2021:07:14 09:30:05"},
    };
    TempFolder tmp;
    const std::string plainPath = tmp.Path("plain.jpg");
    Save(plainPath, Smooth(32, 24));
    const Raster plain = Load(plainPath).raster();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path("damaged.jpg");
        Save(path, Smooth(32, 24));
        InsertExif(path, c.tiff);
        WorkImage image;
        ASSERT_NO_THROW(LoadImage(path, image));
        ExpectSamePixels(image.raster(), plain);
        IOParams params;
        ASSERT_NO_THROW(params = LoadParameters(path));
        EXPECT_EQ(params.exif.orientation, 6);
        EXPECT_EQ(params.exif.dateTimeOriginal, c.date);
        // What was kept can be written again.
        ASSERT_NO_THROW(SaveImage(tmp.Path("again.jpg"), image, FileFormat::JPEG));
        EXPECT_EQ(LoadParameters(tmp.Path("again.jpg")).exif.orientation, 6);
        // In a TIFF the block's entries share the picture's own directory,
        // where libtiff refuses what it cannot type.
        ASSERT_NO_THROW(SaveImage(tmp.Path("again.tif"), image, FileFormat::TIFF));
        EXPECT_EQ(TiffinfoComplaints(tmp.Path("again.tif")), "");
        EXPECT_EQ(LoadParameters(tmp.Path("again.tif")).exif.orientation, 6);
    }
}

// A PNG's eXIf chunk, as the PNG extensions specify it (the TIFF structure
// itself, before or after the image data) and as some writers put it (behind
// an "Exif\0\0" header, which exiv2 does not read past).
TEST(Metadata, PngExifChunkIsReadWhereverWritersPutIt) {
    constexpr uint32_t kShort = 3;
    const std::string tiff = ExifStructure({{0x0112, kShort, 1, 6}}, 1);
    struct Case {
        const char* name;
        std::string payload;
        bool afterImageData;
    };
    const Case cases[] = {
        {"before the image data", tiff, false},
        {"after the image data", tiff, true},
        {"behind an Exif header", std::string("Exif\0\0", 6) + tiff, false},
    };
    TempFolder tmp;
    const std::string path = tmp.Path("e.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save(path, Smooth(16, 12));
        std::string png = ReadBytes(path);
        std::string chunk = "eXIf" + c.payload;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
        chunk = Be(static_cast<uint32_t>(c.payload.size())) + chunk + Be(crc);
        png.insert(c.afterImageData ? png.size() - 12 : 33, chunk);  // before IEND, or after IHDR
        WriteBytes(path, png);
        EXPECT_EQ(LoadParameters(path).exif.orientation, 6);
        EXPECT_EQ(Load(path).Width(), 16);
    }
}

TEST(Metadata, ABlobIsCarriedAndItsOrientationReplaced) {
    TempFolder tmp;
    Save(tmp.Path("src.jpg"), Smooth(16, 16), WithMetadata());
    IOParams params = LoadParameters(tmp.Path("src.jpg"));
    ASSERT_FALSE(params.exif.blob.empty());
    params.exif.orientation = 1;  // the run straightened the picture
    params.exif.thumbnail.clear();
    Save(tmp.Path("out.jpg"), Smooth(16, 16), params);
    const IOParams back = LoadParameters(tmp.Path("out.jpg"));
    EXPECT_EQ(back.exif.orientation, 1);
    EXPECT_EQ(back.exif.dateTimeOriginal, "2021:07:14 09:30:05");
    EXPECT_TRUE(back.exif.thumbnail.empty());
}

TEST(Metadata, ResetExifAndNoIptcLeaveNothingBehind) {
    TempFolder tmp;
    IOParams params = WithMetadata();
    params.exif = ExifInfo{};
    params.iptc.clear();
    for (const char* name : {"bare.jpg", "bare.tif", "bare.png"}) {
        Save(tmp.Path(name), Smooth(16, 16), params);
        const IOParams back = LoadParameters(tmp.Path(name));
        EXPECT_FALSE(back.exif.present) << name;  // a TIFF's own directory is not EXIF data
        EXPECT_TRUE(back.exif.thumbnail.empty()) << name;
        EXPECT_TRUE(back.iptc.empty()) << name;
    }
}

// The main image's resolution as a file's EXIF block states it, read with
// exiv2 itself rather than through our reader.
struct ExifResolutionTags {
    bool block = false;
    std::string x, y;  // as exiv2 prints rationals, "300/1"; empty when absent
    long unit = 0;
};

ExifResolutionTags ReadExifResolution(const std::string& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    ExifResolutionTags tags;
    tags.block = !exif.empty();
    const auto find = [&](const char* key) { return exif.findKey(Exiv2::ExifKey(key)); };
    if (auto it = find("Exif.Image.XResolution"); it != exif.end()) tags.x = it->toString();
    if (auto it = find("Exif.Image.YResolution"); it != exif.end()) tags.y = it->toString();
    if (auto it = find("Exif.Image.ResolutionUnit"); it != exif.end()) tags.unit = it->toLong();
    return tags;
}

// Puts an EXIF block stating the given resolution (no unit tag when `unit` is
// 0) into an existing file, as a camera or another program would have.
void StampExifResolution(const std::string& path, Exiv2::Rational x, Exiv2::Rational y, uint16_t unit) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Test camera";
    exif["Exif.Image.XResolution"] = x;
    exif["Exif.Image.YResolution"] = y;
    if (unit) exif["Exif.Image.ResolutionUnit"] = unit;
    image->setExifData(exif);
    image->writeMetadata();
}

// A camera JPEG: JFIF and EXIF both saying 72 DPI.
IOParams CameraJpegParams(const TempFolder& tmp) {
    IOParams plain;
    plain.dpiX = plain.dpiY = 72;
    Save(tmp.Path("camera.jpg"), Smooth(32, 24), plain);
    StampExifResolution(tmp.Path("camera.jpg"), {72, 1}, {72, 1}, 2);
    IOParams params = LoadParameters(tmp.Path("camera.jpg"));
    EXPECT_TRUE(params.exif.present);
    EXPECT_EQ(params.dpiX, 72);
    return params;
}

struct ResolutionCase {
    const char* name;
    const char* file;
    JpegColorSpace space;
    int dpi;           // what the run asks for; 0 leaves the file's own
    std::string exif;  // the EXIF resolution expected in the output
    int readBack;      // what our reader finds in the output
};

class ExifResolutionOnSave : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ExifResolutionOnSave, MatchesWhatTheRunAskedFor) {
    const ResolutionCase& c = GetParam();
    TempFolder tmp;
    IOParams params = CameraJpegParams(tmp);
    params.jpegColorSpace = c.space;
    params.dpiX = params.dpiY = c.dpi;
    const std::string out = tmp.Path(c.file);
    Save(out, Smooth(32, 24), params);

    const ExifResolutionTags tags = ReadExifResolution(out);
    EXPECT_EQ(tags.x, c.exif);
    EXPECT_EQ(tags.y, c.exif);
    EXPECT_EQ(tags.unit, 2);
    for (const IOParams& back : {LoadParameters(out), Load(out).params}) {
        EXPECT_EQ(back.dpiX, c.readBack);
        EXPECT_EQ(back.dpiY, c.readBack);
        EXPECT_TRUE(back.exif.present);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExifResolutionOnSave,
                         ::testing::Values(
                             // JFIF and EXIF both say the new value.
                             ResolutionCase{"JfifJpeg", "o.jpg", JpegColorSpace::YCbCr, 300, "300/1", 300},
                             ResolutionCase{"GreyJpeg", "o.jpg", JpegColorSpace::Gray, 300, "300/1", 300},
                             // No JFIF header: EXIF is the only place the resolution lives.
                             ResolutionCase{"RgbJpeg", "o.jpg", JpegColorSpace::RGB, 600, "600/1", 600},
                             ResolutionCase{"CmykJpeg", "o.jpg", JpegColorSpace::CMYK, 600, "600/1", 600},
                             ResolutionCase{"YcckJpeg", "o.jpg", JpegColorSpace::YCbCrK, 600, "600/1", 600},
                             ResolutionCase{"Png", "o.png", JpegColorSpace::YCbCr, 300, "300/1", 300},
                             ResolutionCase{"Tiff", "o.tif", JpegColorSpace::YCbCr, 300, "300/1", 300},
                             // Unknown resolution: the source's EXIF value stays, and a JPEG
                             // without JFIF density is read by it.
                             ResolutionCase{"UnknownJfifJpeg", "o.jpg", JpegColorSpace::YCbCr, 0, "72/1", 72},
                             ResolutionCase{"UnknownCmykJpeg", "o.jpg", JpegColorSpace::CMYK, 0, "72/1", 72}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExifResolution, NoExifBlockIsCreatedForTheResolution) {
    TempFolder tmp;
    IOParams params = CameraJpegParams(tmp);
    params.exif = ExifInfo{};  // EXIF not retained
    params.dpiX = params.dpiY = 600;
    for (const bool withIptc : {false, true}) {
        params.iptc.clear();
        if (withIptc) params.iptc = {{2, 120, "A caption"}};
        for (const JpegColorSpace space : {JpegColorSpace::YCbCr, JpegColorSpace::RGB}) {
            params.jpegColorSpace = space;
            for (const char* name : {"n.jpg", "n.png"}) {
                SCOPED_TRACE(std::string(name) + " space " + std::to_string(static_cast<int>(space)) +
                             (withIptc ? " with IPTC" : ""));
                Save(tmp.Path(name), Smooth(16, 16), params);
                EXPECT_FALSE(ReadExifResolution(tmp.Path(name)).block);
                EXPECT_FALSE(LoadParameters(tmp.Path(name)).exif.present);
            }
        }
    }
}

// Files from elsewhere: the JFIF density wins, else EXIF in inches or
// centimetres; other units and damaged values give no resolution.
TEST(ExifResolution, JpegReaderFallsBackToExif) {
    struct Case {
        const char* name;
        int jfifDpi;  // 0: JFIF states an aspect ratio only
        Exiv2::Rational x, y;
        uint16_t unit;  // 0: no unit tag, which means inches
        int wantX, wantY;
    };
    const Case cases[] = {
        {"inches", 0, {300, 1}, {150, 1}, 2, 300, 150},
        {"no unit tag", 0, {96, 1}, {96, 1}, 0, 96, 96},
        {"centimetres", 0, {118, 1}, {1181, 10}, 3, 300, 300},
        {"JFIF density wins", 150, {72, 1}, {72, 1}, 2, 150, 150},
        {"no absolute unit", 0, {1, 1}, {1, 1}, 1, 0, 0},
        {"zero denominator", 0, {300, 0}, {300, 1}, 2, 0, 0},
        {"zero resolution", 0, {0, 1}, {0, 1}, 2, 0, 0},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOParams params;
        params.dpiX = params.dpiY = c.jfifDpi;
        const std::string path = tmp.Path("in.jpg");
        Save(path, Smooth(16, 16), params);
        StampExifResolution(path, c.x, c.y, c.unit);
        for (const IOParams& back : {LoadParameters(path), Load(path).params}) {
            EXPECT_EQ(back.dpiX, c.wantX);
            EXPECT_EQ(back.dpiY, c.wantY);
        }
    }
}

TEST(Thumbnail, PrefersTheEmbeddedOneElseDecodesSmall) {
    TempFolder tmp;
    Save(tmp.Path("with.jpg"), Smooth(640, 480), WithMetadata());
    const Raster embedded = LoadThumbnail(tmp.Path("with.jpg"), 100, 100);
    EXPECT_EQ(embedded.Width(), 40);
    EXPECT_EQ(embedded.Height(), 30);

    // Without one: the smallest DCT scale still covering the box.
    struct Case {
        int width, height, box, scaledWidth, scaledHeight;
    } cases[] = {
        {800, 600, 40, 100, 75},    // 1/8
        {640, 480, 100, 160, 120},  // 1/4
        {200, 150, 40, 100, 75},    // 1/2: 1/4 would be 38 high
        {60, 30, 40, 60, 30},       // no reduced scale covers it
    };
    for (const Case& c : cases) {
        Save(tmp.Path("without.jpg"), Smooth(c.width, c.height));
        const Raster scaled = LoadThumbnail(tmp.Path("without.jpg"), c.box, c.box);
        EXPECT_EQ(scaled.Width(), c.scaledWidth) << c.width;
        EXPECT_EQ(scaled.Height(), c.scaledHeight) << c.width;
    }

    Save(tmp.Path("other.png"), Smooth(50, 20));
    EXPECT_EQ(LoadThumbnail(tmp.Path("other.png"), 10, 10).Width(), 50);
}

// Thumbnails and orientation look-ups run on several threads at once: the
// codecs and the metadata reader must keep no shared state.
TEST(Concurrency, LoadsOnSeveralThreadsGiveTheSameResults) {
    TempFolder tmp;
    const char* const names[] = {"c.jpg", "c.png", "c.tif", "c.gif", "c.bmp", "c.jp2"};
    for (const char* name : names) Save(tmp.Path(name), FewColours(64, 40, 9), WithMetadata());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const std::string path = tmp.Path(names[(t + round) % 6]);
                const WorkImage image = Load(path);
                const IOParams params = LoadParameters(path);
                const Raster thumb = LoadThumbnail(path, 16, 16);
                if (image.Width() != 64 || thumb.Empty() || params.fileFormat != image.params.fileFormat) ++failures;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace mirovane
