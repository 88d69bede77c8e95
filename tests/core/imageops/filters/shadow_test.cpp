#include "core/imageops/filters/shadow.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/common/errors.h"
#include "core/imageops/effects_fixtures.h"

namespace mirovane {
namespace {

using testing::Solid;

TEST(AddSoftShadow, GrowsTheCanvasAroundTheCentredImage) {
    Raster r = Solid(400, 300, {200, 30, 60});
    AddSoftShadow(r, 5, 5, 5, true, kBlack, 50, 128);
    ASSERT_EQ(r.Width(), 435);  // 2 x 5 + 5 x 5 more in each direction
    ASSERT_EQ(r.Height(), 335);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_FALSE(r.AlphaFullyOpaque());

    // The image at (17, 17), opaque and unchanged.
    for (auto [x, y] : {std::pair{17, 17}, {416, 17}, {17, 316}, {416, 316}, {200, 150}}) {
        EXPECT_EQ(r.PixelRGB(x, y), (RGB{200, 30, 60})) << x << "," << y;
        EXPECT_EQ(r.AlphaRow(y)[x], 255) << x << "," << y;
    }
    // Around it: untouched corners stay transparent; the shadow lies 5 to
    // the right and down, soft and at about half strength.
    EXPECT_EQ(r.AlphaRow(0)[0], 0);
    EXPECT_EQ(r.AlphaRow(334)[434], 0);
    EXPECT_EQ(r.AlphaRow(5)[5], 0);
    const uint8_t right = r.AlphaRow(170)[419], below = r.AlphaRow(319)[220];
    EXPECT_EQ(r.PixelRGB(419, 170), (RGB{0, 0, 0}));
    EXPECT_GT(right, 60);
    EXPECT_LT(right, 128);
    EXPECT_EQ(right, below);           // same distance inside the shadow's edge
    EXPECT_EQ(r.AlphaRow(170)[5], 0);  // left of the image the shadow has faded
    EXPECT_GT(r.AlphaRow(170)[420], r.AlphaRow(170)[424]);
}

TEST(AddSoftShadow, IntensitySetsTheDivisorOfTheShadowAlpha) {
    // Offsets of 30 leave a band where the blurred alpha is full 255.
    const struct {
        int intensity;
        uint8_t alpha;
    } cases[] = {{100, 255}, {50, 127}, {0, 85}, {150, 255}, {-20, 85}};
    for (const auto& c : cases) {
        Raster r = Solid(100, 100, {255, 255, 255});
        AddSoftShadow(r, 5, 30, 30, true, RGBToColor(10, 20, 30), c.intensity, 128);
        ASSERT_EQ(r.Width(), 185);
        EXPECT_EQ(r.AlphaRow(100)[145], c.alpha) << c.intensity;
        EXPECT_EQ(r.PixelRGB(145, 100), (RGB{10, 20, 30}));
    }
}

TEST(AddSoftShadow, SemiTransparentPixelsAndTheThreshold) {
    // Radius 0 and no offset: the "blurred" alpha is the alpha itself, and
    // the canvas grows by 1 (to the right and down).
    const auto make = [] {
        Raster r = Solid(2, 1, {200, 100, 0});
        r.CreateAlpha(255);
        r.AlphaRow(0)[0] = 128;
        return r;
    };
    Raster kept = make();
    AddSoftShadow(kept, 0, 0, 0, true, kBlack, 50, 128);
    ASSERT_EQ(kept.Width(), 3);
    ASSERT_EQ(kept.Height(), 2);
    // Shadow under the pixel, the pixel over it by its alpha.
    EXPECT_EQ(kept.PixelRGB(0, 0), (RGB{149, 74, 0}));
    EXPECT_EQ(kept.AlphaRow(0)[0], 191);
    EXPECT_EQ(kept.PixelRGB(1, 0), (RGB{200, 100, 0}));
    EXPECT_EQ(kept.AlphaRow(0)[1], 255);
    EXPECT_EQ(kept.AlphaRow(0)[2], 0);
    EXPECT_EQ(kept.AlphaRow(1)[0], 0);

    // Below the threshold the pixel counts as background: it becomes shadow.
    Raster dropped = make();
    AddSoftShadow(dropped, 0, 0, 0, true, RGBToColor(0, 0, 255), 50, 129);
    EXPECT_EQ(dropped.PixelRGB(0, 0), (RGB{0, 0, 255}));
    EXPECT_EQ(dropped.AlphaRow(0)[0], 64);
}

TEST(AddSoftShadow, WithoutGrowthTheSizeStays) {
    Raster r = Solid(50, 40, {9, 9, 9});
    AddSoftShadow(r, 3, 4, 4, false, kBlack, 50, 128);
    EXPECT_EQ(r.Width(), 50);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.AlphaRow(20)[20], 255);
}

TEST(AddSoftShadow, OneBitAndOtherFormatsKeepTheirFormat) {
    Raster bw = Solid(20, 20, {255, 255, 255}, PixelFormat::ie1g);
    AddSoftShadow(bw, 2, 3, 3, true, kBlack, 100, 128);
    EXPECT_EQ(bw.Format(), PixelFormat::ie1g);
    ASSERT_EQ(bw.Width(), 36);
    EXPECT_EQ(bw.PixelRGB(8, 8), (RGB{255, 255, 255}));
    EXPECT_EQ(bw.AlphaRow(8)[8], 255);
    EXPECT_EQ(bw.PixelRGB(30, 18), (RGB{0, 0, 0}));
    EXPECT_GT(bw.AlphaRow(18)[30], 0);

    // Grey: the alpha plane is blurred and shifted, the pixels are not drawn on.
    Raster grey = Solid(20, 20, {100, 100, 100}, PixelFormat::ie8g);
    AddSoftShadow(grey, 2, 3, 3, true, kWhite, 100, 128);
    EXPECT_EQ(grey.Format(), PixelFormat::ie8g);
    EXPECT_EQ(grey.Width(), 36);
    EXPECT_EQ(grey.PixelRGB(30, 18), (RGB{0, 0, 0}));
    EXPECT_GT(grey.AlphaRow(18)[30], 0);
}

TEST(AddSoftShadow, ExtremeArgumentsGiveAnErrorOrASmallCanvas) {
    Raster huge = Solid(10, 10, {1, 1, 1});
    EXPECT_THROW(AddSoftShadow(huge, 1e12, 0, 0, true, kBlack, 50, 128), ImageError);
    EXPECT_THROW(AddSoftShadow(huge, 1, INT_MAX, 0, true, kBlack, 50, 128), ImageError);

    Raster negative = Solid(10, 10, {1, 1, 1});
    AddSoftShadow(negative, -1e12, 0, 0, true, kBlack, 50, 128);  // grows by the minimum of 1
    EXPECT_EQ(negative.Width(), 11);

    // Without growth, an offset past the canvas moves the whole shadow out.
    Raster far = Solid(10, 10, {1, 1, 1});
    far.CreateAlpha(255);
    far.AlphaRow(9)[9] = 0;
    AddSoftShadow(far, 1, INT_MIN, INT_MAX, false, kBlack, 50, 128);
    EXPECT_EQ(far.AlphaRow(9)[9], 0);
    EXPECT_EQ(far.AlphaRow(0)[0], 255);
}

}  // namespace
}  // namespace mirovane
