// EXIF and IPTC carried through a save, and the thumbnail look-up.
#include <gtest/gtest.h>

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
    const std::string path = tmp.File(GetParam());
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

INSTANTIATE_TEST_SUITE_P(Formats, Carriers, ::testing::Values("m.jpg", "m.png"));

TEST(Metadata, ABlobIsCarriedAndItsOrientationReplaced) {
    TempFolder tmp;
    Save(tmp.File("src.jpg"), Smooth(16, 16), WithMetadata());
    IOParams params = LoadParameters(tmp.File("src.jpg"));
    ASSERT_FALSE(params.exif.blob.empty());
    params.exif.orientation = 1;  // the run straightened the picture
    params.exif.thumbnail.clear();
    Save(tmp.File("out.jpg"), Smooth(16, 16), params);
    const IOParams back = LoadParameters(tmp.File("out.jpg"));
    EXPECT_EQ(back.exif.orientation, 1);
    EXPECT_EQ(back.exif.dateTimeOriginal, "2021:07:14 09:30:05");
    EXPECT_TRUE(back.exif.thumbnail.empty());
}

TEST(Metadata, ResetExifAndNoIptcLeaveNothingBehind) {
    TempFolder tmp;
    IOParams params = WithMetadata();
    params.exif = ExifInfo{};
    params.iptc.clear();
    Save(tmp.File("bare.jpg"), Smooth(16, 16), params);
    const IOParams back = LoadParameters(tmp.File("bare.jpg"));
    EXPECT_FALSE(back.exif.present);
    EXPECT_TRUE(back.exif.thumbnail.empty());
    EXPECT_TRUE(back.iptc.empty());
}

TEST(Thumbnail, PrefersTheEmbeddedOneElseDecodesSmall) {
    TempFolder tmp;
    Save(tmp.File("with.jpg"), Smooth(640, 480), WithMetadata());
    const Raster embedded = LoadThumbnail(tmp.File("with.jpg"), 100, 100);
    EXPECT_EQ(embedded.Width(), 40);
    EXPECT_EQ(embedded.Height(), 30);

    Save(tmp.File("without.jpg"), Smooth(640, 480));
    const Raster scaled = LoadThumbnail(tmp.File("without.jpg"), 100, 100);
    EXPECT_EQ(scaled.Width(), 160);  // 1/4: the smallest DCT scale still covering 100 x 100
    EXPECT_EQ(scaled.Height(), 120);

    Save(tmp.File("other.png"), Smooth(50, 20));
    EXPECT_EQ(LoadThumbnail(tmp.File("other.png"), 10, 10).Width(), 50);
}

}  // namespace
}  // namespace mirovane
