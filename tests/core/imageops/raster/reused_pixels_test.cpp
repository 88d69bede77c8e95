// Large pictures reuse the memory of earlier ones: what an earlier picture
// left there must never show in a new raster, a decoded file or a resampled
// result.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/codecs/codec_fixture.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry_fixtures.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {
namespace {

constexpr uint8_t kLeftOver = 0xA5;

// Fills every reusable piece of memory the size of a `width` x `height`
// picture with kLeftOver and gives it back.
void LeaveDirtyMemory(int width, int height) {
    std::vector<Raster> earlier;
    for (int i = 0; i < 8; ++i) {
        earlier.push_back(Raster::ForOverwrite(width, height, PixelFormat::ie24RGB));
        std::memset(earlier.back().Data(), kLeftOver, earlier.back().RowBytes() * height);
    }
}

bool SameBytes(const Raster& a, const Raster& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.RowBytes() == b.RowBytes() &&
           std::memcmp(a.Data(), b.Data(), a.RowBytes() * a.Height()) == 0;
}

// Camera-sized: well past the size at which pictures get memory of their own.
constexpr int kWidth = 1800, kHeight = 1200;

TEST(ReusedPixelMemory, ANewRasterIsStillBlackAndACopyIsExact) {
    LeaveDirtyMemory(kWidth, kHeight);
    const Raster fresh(kWidth, kHeight, PixelFormat::ie24RGB);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x) ASSERT_EQ(fresh.Row(y)[x], 0) << x << "," << y;

    const Raster noise = testing::NoiseImage(kWidth, kHeight);
    LeaveDirtyMemory(kWidth, kHeight);
    EXPECT_TRUE(SameBytes(Raster(noise), noise));
}

// Storage on disk is never reused, so it is the reference.
TEST(ReusedPixelMemory, ResampledAndDecodedPicturesHoldOnlyTheirOwnPixels) {
    Raster source = testing::NoiseImage(2 * kWidth, 2 * kHeight);
    Raster onDisk = source;
    onDisk.MoveTo(Location::ieFile);
    for (const TResampleFilter filter : {TResampleFilter::rfLanczos3, TResampleFilter::rfBilinear}) {
        LeaveDirtyMemory(kWidth, kHeight);
        const Raster inMemory = Resampled(source, kWidth, kHeight, filter);
        EXPECT_TRUE(SameBytes(inMemory, Resampled(onDisk, kWidth, kHeight, filter)));
    }

    testing::TempFolder tmp;
    const std::string path = tmp.Path("camera.jpg");
    testing::Save(path, testing::NoiseImage(kWidth, kHeight));
    LeaveDirtyMemory(kWidth, kHeight);
    const WorkImage inMemory = testing::Load(path, Location::ieMemory);
    EXPECT_TRUE(SameBytes(inMemory.raster(), testing::Load(path, Location::ieFile).raster()));
}

}  // namespace
}  // namespace mirovane
