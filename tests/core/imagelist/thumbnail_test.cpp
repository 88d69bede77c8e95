#include "core/imagelist/thumbnail.h"

#include <gtest/gtest.h>

#include "core/batch/test_files.h"

namespace mirovane {
namespace {

using testing::TempFolder;

// The picture fits 40 x 40 keeping the aspect ratio, small images enlarged.
TEST(Thumbnail, FitsTheBoxKeepingTheAspectRatio) {
    TempFolder tmp;
    struct Case {
        const char* name;
        int width, height, thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {"small.png", 20, 10, 40, 20},
        {"tall.bmp", 30, 120, 10, 40},
        {"big.jpg", 400, 300, 40, 30},
    };
    for (const Case& c : cases) {
        testing::WriteImage(tmp.Path(c.name), c.width, c.height);
        const std::optional<Raster> thumb = MakeThumbnail(tmp.Path(c.name));
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(thumb->Width(), c.thumbWidth) << c.name;
        EXPECT_EQ(thumb->Height(), c.thumbHeight) << c.name;
    }
}

TEST(Thumbnail, MissingOrUnreadableFileHasNoPicture) {
    TempFolder tmp;
    testing::WriteBytes(tmp.Path("broken.jpg"), "not a picture");
    EXPECT_FALSE(MakeThumbnail(tmp.Path("broken.jpg")));
    EXPECT_FALSE(MakeThumbnail(tmp.Path("missing.png")));
    EXPECT_FALSE(MakeThumbnail(tmp.Dir()));
}

}  // namespace
}  // namespace mirovane
