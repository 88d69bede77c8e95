/*
 * Tests the canvas stages: RoundImage cutting the corners through an alpha plane,
 * RemoveAlphaChannel merging onto a background or simply dropping the plane, ImageResize placing
 * the image on a new canvas by its alignment, and MakeTile repeating it in a grid. Rounded corners
 * are checked point by point against RoundedByEveryPoint, which walks the corner curve directly,
 * so any change to the curve in the stage must be matched there. Most tests build their rasters
 * from the Solid and Noise fixtures and check colours and alpha separately, since most stages here
 * change only one of them.
 */
#include "core/imageops/geometry/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/imageops/effects_fixtures.h"

namespace mirovane {
namespace {

using testing::Noise;
using testing::SamePixels;
using testing::Solid;

// A zero on either radius must leave the raster without any alpha plane at all, so the stage has
// to return before creating one.
TEST(RoundImage, ZeroRadiusChangesNothing) {
    for (auto [rx, ry] : {std::pair{0, 0}, {0, 20}, {20, 0}}) {
        Raster r = Solid(10, 10, {1, 2, 3});
        RoundImage(r, rx, ry);
        EXPECT_FALSE(r.HasAlpha());
    }
}

TEST(RoundImage, CornersBecomeTransparentColoursStay) {
    // Noise gives every pixel its own colour, so SamePixels below catches any colour change made
    // while rounding.
    const Raster start = Noise(100, 100, 4);
    Raster r = start;
    RoundImage(r, 20, 20);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_FALSE(r.AlphaFullyOpaque());
    EXPECT_TRUE(SamePixels(r, start));
    const auto a = [&](int x, int y) { return r.AlphaRow(y)[x]; };
    // The outer corners and the diagonal points (3, 3) and (96, 96) lie outside a 20-pixel curve;
    // the edge midpoints and (20, 20) and (79, 79) lie where the curve has already met the
    // straight edges.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {3, 3}, {96, 96}})
        EXPECT_EQ(a(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{50, 50}, {50, 0}, {0, 50}, {99, 50}, {50, 99}, {20, 20}, {79, 79}})
        EXPECT_EQ(a(x, y), 255) << x << "," << y;
    // Left and right corners mirror each other; the curve is monotonic.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // Each alpha must equal the one in column 99 - x, so the left and right corners are
            // cut identically.
            ASSERT_EQ(a(x, y), a(99 - x, y)) << x << "," << y;
            // In the top-left quarter a transparent pixel must have a transparent pixel to its
            // left, so the cleared area is a staircase with no holes.
            if (x > 0 && x < 50 && y < 50 && a(x, y) == 0) {
                ASSERT_EQ(a(x - 1, y), 0);
            }
            // The same staircase rule upward: a cleared pixel never has an opaque pixel above it.
            if (x < 50 && y > 0 && y < 50 && a(x, y) == 0) {
                ASSERT_EQ(a(x, y - 1), 0);
            }
        }
}

TEST(RoundImage, RadiusLargerThanTheImageStaysInside) {
    Raster r = Solid(30, 20, {5, 5, 5});
    // Radii far beyond a 30 x 20 image: the stage must keep its writes inside the canvas, keep the
    // size and still clear the far corner (29, 19).
    RoundImage(r, 200, 200);
    EXPECT_EQ(r.Width(), 30);
    EXPECT_EQ(r.AlphaRow(0)[0], 0);
    EXPECT_EQ(r.AlphaRow(19)[29], 0);
}

// The corners point by point, as the curve is defined: every one of the
// rx + ry points clears its rectangle. The stage must match it at any radius.
Raster RoundedByEveryPoint(Raster r, int rx, int ry) {
    const int w = r.Width(), h = r.Height();
    // The curve is sampled at n = rx + ry points; the sum is taken in long long so radii near
    // INT_MAX cannot overflow.
    const long long n = static_cast<long long>(rx) + ry;
    // Every pixel starts opaque; only clear() lowers alpha, and only to 0.
    r.CreateAlpha(255);
    // Each cleared point is mirrored to column w - 1 - x, so the right-hand corners follow from
    // the left-hand ones.
    const auto clear = [&](long long x, long long y) {
        r.AlphaRow(static_cast<int>(y))[x] = 0;
        r.AlphaRow(static_cast<int>(y))[w - 1 - x] = 0;
    };
    for (long long k = 1; k <= n; ++k) {
        // t runs from 1/n to 1; a, b, c and d are the cubic Bernstein weights of the curve's four
        // control points.
        const double t = static_cast<double>(k) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
        // The top curve runs from (0, ry) to (rx, 0): x control values 0, 0, rx, rx and y values
        // ry, 0, 0, 0. With rx = ry = 20 and k = 1, t = 0.025, so ty = Round(0.927 x 20) = 19 and
        // tx = Round(0.037) = 0, and column 0 is cleared from row 0 to row 19.
        const long long tx = Round(c * rx + d * rx), ty = Round(a * ry);
        // The min with h - 1 and w - 1 keeps the rectangle inside the raster when a radius exceeds
        // a side.
        for (long long y = 0; y <= std::min<long long>(ty, h - 1); ++y)
            for (long long x = 0; x <= std::min<long long>(tx, w - 1); ++x) clear(x, y);
        // The bottom curve runs from (w, h - ry) to (w - rx, h); its mirror covers the bottom-left
        // corner.
        const long long bx = Round(a * w + b * w + c * (double(w) - rx) + d * (double(w) - rx));
        const long long by = Round(a * (double(h) - ry) + b * h + c * h + d * h);
        // Everything from (bx - 1, by - 1) to the bottom-right corner is cleared; the max with 1
        // keeps the start at 0 or more when a radius is larger than the side.
        for (long long y = std::max<long long>(by, 1) - 1; y < h; ++y)
            for (long long x = std::max<long long>(bx, 1) - 1; x < w; ++x) clear(x, y);
    }
    return r;
}

TEST(RoundImage, MatchesTheCurvePointByPoint) {
    const struct {
        int w, h, rx, ry;
    } cases[] = {{100, 100, 20, 20}, {37, 23, 5, 11}, {30, 20, 200, 200}, {64, 48, 31, 3}, {9, 50, 40, 60}};
    for (const auto& c : cases) {
        Raster r = Solid(c.w, c.h, {1, 2, 3});
        const Raster expected = RoundedByEveryPoint(r, c.rx, c.ry);
        RoundImage(r, c.rx, c.ry);
        // Alpha rows must match byte for byte, so a single rounding difference along the curve
        // fails the test.
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(0, std::memcmp(r.AlphaRow(y), expected.AlphaRow(y), c.w))
                << c.w << "x" << c.h << " r " << c.rx << "," << c.ry << " row " << y;
    }
}

// Every row of the table fits (p x a + bg x (256 - a)) / 256, truncated: opaque 200 over black
// gives 200 x 255 / 256 = 199, and black at 128 over white gives 255 x 128 / 256 = 127.
TEST(RemoveAlphaChannel, MergesOverTheBackgroundWithDivisor256) {
    const struct {
        RGB pixel;
        uint8_t alpha;
        TColor background;
        RGB out;
    } cases[] = {
        {{10, 200, 30}, 0, kWhite, {255, 255, 255}},
        {{255, 255, 255}, 255, kWhite, {255, 255, 255}},
        {{0, 0, 0}, 255, kWhite, {0, 0, 0}},
        {{200, 100, 0}, 255, kBlack, {199, 99, 0}},  // an opaque channel moves one level
        {{0, 0, 0}, 128, kWhite, {127, 127, 127}},
        {{255, 0, 100}, 64, RGBToColor(0, 255, 100), {63, 191, 100}},
    };
    for (const auto& c : cases) {
        Raster r = Solid(1, 1, c.pixel);
        r.CreateAlpha(c.alpha);
        RemoveAlphaChannel(r, true, c.background);
        EXPECT_FALSE(r.HasAlpha());
        EXPECT_EQ(r.PixelRGB(0, 0), c.out);
    }

    // With false the plane is dropped without blending: the pixel stays black even though its
    // alpha was 0.
    Raster plain = Solid(1, 1, {0, 0, 0});
    plain.CreateAlpha(0);
    RemoveAlphaChannel(plain, false, kWhite);
    EXPECT_FALSE(plain.HasAlpha());
    EXPECT_EQ(plain.PixelRGB(0, 0), (RGB{0, 0, 0}));
}

// A 10 x 6 image on a 30 x 26 canvas: Left and Top place it at 0, Center at (30 - 10) / 2 = 10 and
// (26 - 6) / 2 = 10, and Right and Bottom at 20.
TEST(ImageResize, PlacesTheImageByItsAlignment) {
    const Raster start = Noise(10, 6, 2);
    const TColor bg = RGBToColor(1, 2, 3);
    const struct {
        HAlign h;
        VAlign v;
        int x, y;
    } cases[] = {{HAlign::Left, VAlign::Top, 0, 0},
                 {HAlign::Center, VAlign::Center, 10, 10},
                 {HAlign::Right, VAlign::Bottom, 20, 20}};
    for (const auto& c : cases) {
        Raster r = start;
        ImageResize(r, 30, 26, c.h, c.v, 255, bg);
        ASSERT_EQ(r.Width(), 30);
        ASSERT_EQ(r.Height(), 26);
        // A fill alpha of 255 must not create an alpha plane.
        EXPECT_FALSE(r.HasAlpha());
        EXPECT_EQ(r.PixelRGB(c.x, c.y), start.PixelRGB(0, 0));
        EXPECT_EQ(r.PixelRGB(c.x + 9, c.y + 5), start.PixelRGB(9, 5));
        // The corner of the canvas farthest from the image must show the background colour.
        EXPECT_EQ(r.PixelRGB(c.x == 0 ? 29 : 0, c.y == 0 ? 25 : 0), (RGB{1, 2, 3}));
    }
}

// Shrinking 10 x 10 to 4 x 6, centred and bottom-aligned, keeps the part at x = (10 - 4) / 2 = 3
// and y = 10 - 6 = 4, so (0, 0) reads source (3, 4) and (3, 5) reads (6, 9).
TEST(ImageResize, ShrinkingKeepsThePartAtTheOffset) {
    const Raster start = Noise(10, 10, 8);
    Raster r = start;
    ImageResize(r, 4, 6, HAlign::Center, VAlign::Bottom, 255, kWhite);
    ASSERT_EQ(r.Width(), 4);
    ASSERT_EQ(r.Height(), 6);
    EXPECT_EQ(r.PixelRGB(0, 0), start.PixelRGB(3, 4));
    EXPECT_EQ(r.PixelRGB(3, 5), start.PixelRGB(6, 9));
}

TEST(ImageResize, FillAlphaAndEdgeCases) {
    Raster r = Solid(4, 4, {9, 9, 9});
    // A fill alpha of 0 creates a plane: the old columns 0 to 3 stay opaque and the new column 4
    // is transparent.
    ImageResize(r, 6, 4, HAlign::Left, VAlign::Top, 0, kWhite);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_EQ(r.AlphaRow(0)[3], 255);
    EXPECT_EQ(r.AlphaRow(0)[4], 0);

    const Raster start = Noise(5, 5, 1);
    // The current size, or a side of zero or below, must leave the pixels as they were.
    for (auto [w, h] : {std::pair{5, 5}, {0, 8}, {8, -1}}) {
        Raster same = start;
        ImageResize(same, w, h, HAlign::Center, VAlign::Center, 255, kWhite);
        EXPECT_TRUE(SamePixels(same, start));
    }

    // A single pixel is dropped: the new canvas is plain background.
    Raster dot = Solid(1, 1, {0, 0, 0});
    ImageResize(dot, 3, 3, HAlign::Center, VAlign::Center, 255, kWhite);
    EXPECT_EQ(dot.PixelRGB(1, 1), (RGB{255, 255, 255}));

    // New area in the raster's own format.
    Raster grey = Solid(2, 2, {0, 0, 0}, PixelFormat::ie8g);
    // The grey raster stays ie8g, so the red background is stored as the single grey level 53.
    ImageResize(grey, 3, 2, HAlign::Left, VAlign::Top, 255, RGBToColor(255, 0, 0));
    EXPECT_EQ(grey.Format(), PixelFormat::ie8g);
    EXPECT_EQ(grey.PixelRGB(2, 1), (RGB{53, 53, 53}));

    // The palette holds only black, yet the new column must read back as pure blue.
    Raster indexed(2, 1, PixelFormat::ie8p);
    indexed.palette = {{0, 0, 0}};
    ImageResize(indexed, 3, 1, HAlign::Left, VAlign::Top, 255, RGBToColor(0, 0, 255));
    EXPECT_EQ(indexed.PixelRGB(0, 0), (RGB{0, 0, 0}));
    EXPECT_EQ(indexed.PixelRGB(2, 0), (RGB{0, 0, 255}));
}

TEST(MakeTile, CopiesTheImageIntoEveryCell) {
    for (PixelFormat f : {PixelFormat::ie24RGB, PixelFormat::ie1g, PixelFormat::ie8g}) {
        // The 1-bit case is 13 pixels wide, not a multiple of 8, so every cell after the first
        // starts in the middle of a byte.
        const int w = f == PixelFormat::ie1g ? 13 : 100, h = f == PixelFormat::ie1g ? 5 : 50;
        Raster start = Noise(w, h, 6, f);
        start.CreateAlpha(200);
        Raster r = start;
        MakeTile(r, 3, 2);
        ASSERT_EQ(r.Width(), 3 * w);
        ASSERT_EQ(r.Height(), 2 * h);
        ASSERT_TRUE(r.HasAlpha());
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Cell (i, j) starts at (i x w, j x h) and must match the source in colour
                        // and in alpha.
                        ASSERT_EQ(r.PixelRGB(i * w + x, j * h + y), start.PixelRGB(x, y)) << i << "," << j;
                        ASSERT_EQ(r.AlphaRow(j * h + y)[i * w + x], 200);
                    }
    }
}

TEST(MakeTile, OddCountsAndSizes) {
    const Raster start = Noise(4, 3, 3);
    // A zero or negative count in either direction leaves the raster unchanged.
    for (auto [c, rows] : {std::pair{0, 2}, {2, 0}, {-1, 1}}) {
        Raster r = start;
        MakeTile(r, c, rows);
        EXPECT_TRUE(SamePixels(r, start));
    }
    Raster one = start;
    MakeTile(one, 1, 1);
    EXPECT_TRUE(SamePixels(one, start));

    // 100000 x 25000 columns is 2.5 billion, past INT_MAX, so the width must be rejected with
    // ImageError.
    Raster wide = Solid(100000, 1, {0, 0, 0});
    EXPECT_THROW(MakeTile(wide, 25000, 1), ImageError);
}

}  // namespace
}  // namespace mirovane
