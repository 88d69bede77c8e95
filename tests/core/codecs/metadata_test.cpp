// EXIF and IPTC carried through a save, and the thumbnail look-up.
#include <gtest/gtest.h>

#include <atomic>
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
        EXPECT_FALSE(back.exif.thumbnail.empty());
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

TEST(Thumbnail, PrefersTheEmbeddedOneElseDecodesSmall) {
    TempFolder tmp;
    Save(tmp.Path("with.jpg"), Smooth(640, 480), WithMetadata());
    const Raster embedded = LoadThumbnail(tmp.Path("with.jpg"), 100, 100);
    EXPECT_EQ(embedded.Width(), 40);
    EXPECT_EQ(embedded.Height(), 30);

    Save(tmp.Path("without.jpg"), Smooth(640, 480));
    const Raster scaled = LoadThumbnail(tmp.Path("without.jpg"), 100, 100);
    EXPECT_EQ(scaled.Width(), 160);  // 1/4: the smallest DCT scale still covering 100 x 100
    EXPECT_EQ(scaled.Height(), 120);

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
