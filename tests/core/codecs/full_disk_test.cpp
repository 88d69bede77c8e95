// A save on a full disk: the old file stays whole and the save fails, at
// whatever point the space runs out, the metadata step included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/codecs/codec_fixture.h"
#include "support/edited_photo.h"
#include "support/small_file_system.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
    }

    TempFolder tmp;
    SmallFileSystem disk{tmp.Dir(), "512k"};
};

TEST_F(FullDisk, AFailedSaveLeavesTheOldFileWhole) {
    // A photo whose metadata (a large XMP packet) outweighs its pixels: the
    // space can run out while the pixels are written or only once the
    // metadata is added.
    WorkImage photo;
    photo.raster() = Smooth(64, 48);
    photo.params.exif.present = true;
    photo.params.exif.dateTimeOriginal = "2019:05:06 07:08:09";
    photo.params.iptc = {{2, 25, "harbour"}};
    const std::string packet = LargeXmp(60000);
    photo.params.xmp = packet;

    int failed = 0, written = 0;
    for (const char* name : {"photo.jpg", "photo.png", "photo.tif", "photo.webp"}) {
        for (const size_t spare : {0, 4, 16, 32, 48, 64, 80, 128}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(spare) + " KB spare");
            for (const auto& entry : std::filesystem::directory_iterator(tmp.Dir())) std::filesystem::remove(entry);
            const std::string target = tmp.Path(name);
            const std::string old = "the user's own photo";
            WriteBytes(target, old);
            disk.FillLeaving(spare * 1024);
            try {
                SaveImage(target, photo, FileFormat::Unknown);
                ++written;
                const IOParams back = LoadParameters(target);
                EXPECT_NE(back.xmp.find("LegacyIPTCDigest"), std::string::npos);
                EXPECT_EQ(back.exif.dateTimeOriginal, "2019:05:06 07:08:09");
                EXPECT_EQ(Load(target).Width(), 64);
            } catch (const ImageError& e) {
                ++failed;
                EXPECT_EQ(ReadBytes(target), old);
                EXPECT_NE(std::string(e.what()).find(target + ": "), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
            }
            // Nothing but the target and the filler.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Dir()), {}), 2);
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace mirovane
