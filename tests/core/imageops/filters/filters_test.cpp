#include "core/imageops/filters/filters.h"

#include <gtest/gtest.h>

#include "core/common/errors.h"
#include "core/imageops/filters/convolve.h"
#include "core/imageops/effects_fixtures.h"

namespace mirovane {
namespace {

using testing::Noise;
using testing::SamePixels;
using testing::Solid;

TEST(Blur, ConstantImageStaysConstantForAnyRadius) {
    // The fixed-point weights sum to 65536 give or take rounding, and samples
    // past the edges repeat the edge: nothing may drift, not even at borders.
    for (double radius : {0.3, 1.0, 4.0, 8.0, 50.0})
        for (PixelFormat f : {PixelFormat::ie8g, PixelFormat::ie24RGB}) {
            Raster r = Solid(23, 11, {255, 255, 255}, f);
            Blur(r, radius);
            EXPECT_TRUE(SamePixels(r, Solid(23, 11, {255, 255, 255}, f))) << radius;
        }
}

TEST(Blur, SpreadsASpotSymmetrically) {
    Raster r = Solid(41, 41, {0, 0, 0});
    r.SetPixelRGB(20, 20, {255, 255, 255});
    Blur(r, 4.0);
    ASSERT_EQ(r.Width(), 41);
    ASSERT_EQ(r.Height(), 41);
    const auto v = [&](int dx, int dy) { return r.PixelRGB(20 + dx, 20 + dy).g; };
    // One pass leaves 255 x 6536 / 65536 = 25 at the centre, the second 2.
    // (Rows are stored as bytes between the passes, so the spot is mirror
    // symmetric but not exactly the same along both diagonals.)
    EXPECT_EQ(v(0, 0), 2);
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx) {
            ASSERT_EQ(v(dx, dy), v(-dx, dy));
            ASSERT_EQ(v(dx, dy), v(dx, -dy));
            ASSERT_LE(v(dx, dy), v(0, 0));
        }
}

TEST(Blur, SoftensAnEdgeOverAboutTheRadius) {
    Raster r(40, 1, PixelFormat::ie8g);
    for (int x = 20; x < 40; ++x) r.Row(0)[x] = 200;
    Blur(r, 2.0);
    EXPECT_EQ(r.Row(0)[0], 0);
    EXPECT_EQ(r.Row(0)[39], 200);
    EXPECT_GT(r.Row(0)[19], 50);
    EXPECT_LT(r.Row(0)[19], 100);
    EXPECT_GT(r.Row(0)[20], 100);
    EXPECT_LT(r.Row(0)[20], 150);
    for (int x = 1; x < 40; ++x) EXPECT_LE(r.Row(0)[x - 1], r.Row(0)[x]);
}

TEST(Blur, NonPositiveRadiusOrEmptyImageDoNothing) {
    const Raster start = Noise(7, 5, 1, PixelFormat::ie1g);
    for (double radius : {0.0, -3.0}) {
        Raster r = start;
        Blur(r, radius);
        EXPECT_TRUE(SamePixels(r, start));
    }
    Raster empty;
    Blur(empty, 4);
    EXPECT_TRUE(empty.Empty());

    Raster bw = start;  // 1-bit becomes grey before blurring
    Blur(bw, 1);
    EXPECT_EQ(bw.Format(), PixelFormat::ie8g);
}

TEST(Sharpen, UniformImageIsUnchanged) {
    for (auto [w, h] : {std::pair{2, 2}, {5, 3}, {20, 20}})
        for (auto [intensity, size] : {std::pair{10, 4}, {20, 8}}) {
            Raster r = Solid(w, h, {90, 140, 201});
            Sharpen(r, intensity, size);
            EXPECT_TRUE(SamePixels(r, Solid(w, h, {90, 140, 201}))) << w << "x" << h << " " << size;
        }
}

TEST(Sharpen, MeanLeavesOutTheCentreRowAndColumn) {
    // 3 x 3 of 50 with 100 in the middle, radius 2, k = 1 (all windows clip
    // to the whole image).
    Raster r = Solid(3, 3, {50, 50, 50});
    r.SetPixelRGB(1, 1, {100, 100, 100});
    Sharpen(r, 10, 4);
    const uint8_t expected[3][3] = {{38, 50, 38}, {50, 150, 50}, {38, 50, 38}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.PixelRGB(x, y).r, expected[y][x]) << x << "," << y;

    // A single row has no pixels outside its centre row: the mean is 0.
    Raster line = Solid(4, 1, {60, 60, 60});
    Sharpen(line, 10, 4);
    EXPECT_EQ(line.PixelRGB(2, 0).r, 120);
}

TEST(Convolve, KernelOrientationEdgesAndRounding) {
    Raster row(3, 1, PixelFormat::ie24RGB);
    for (int x = 0; x < 3; ++x) row.SetPixelRGB(x, 0, {uint8_t(10 * (x + 1)), 0, 0});
    // Left weight of the middle row: every pixel takes its left neighbour,
    // the first one itself (edges repeat).
    Raster shifted = row;
    Convolve(shifted, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 3, 3, 1.0);
    EXPECT_EQ(shifted.PixelRGB(0, 0).r, 10);
    EXPECT_EQ(shifted.PixelRGB(1, 0).r, 10);
    EXPECT_EQ(shifted.PixelRGB(2, 0).r, 20);

    Raster column(1, 3, PixelFormat::ie24RGB);
    for (int y = 0; y < 3; ++y) column.SetPixelRGB(0, y, {uint8_t(10 * (y + 1)), 0, 0});
    Convolve(column, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 3, 3, 1.0);  // top row: the pixel above
    EXPECT_EQ(column.PixelRGB(0, 0).r, 10);
    EXPECT_EQ(column.PixelRGB(0, 2).r, 20);

    // The factor multiplies the sum, rounded half to even, then clamped.
    const struct {
        uint8_t in;
        double factor;
        uint8_t out;
    } cases[] = {{3, 0.5, 2}, {5, 0.5, 2}, {7, 0.5, 4}, {200, 2.0, 255}, {10, -1.0, 0}};
    for (const auto& c : cases) {
        Raster r = Solid(2, 2, {c.in, c.in, c.in});
        Convolve(r, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 3, c.factor);
        EXPECT_EQ(r.PixelRGB(1, 1).r, c.out) << int(c.in) << " x " << c.factor;
    }
}

TEST(Convolve, EmbossKernelKeepsUniformGreyAndZeroFactorDoesNothing) {
    const std::vector<double> emboss = {-2, -1, 0, -1, 1, 1, 0, 1, 2};
    Raster r = Solid(6, 4, {128, 128, 128});
    Convolve(r, emboss, 3, 3, 1.0);
    EXPECT_TRUE(SamePixels(r, Solid(6, 4, {128, 128, 128})));

    const Raster start = Noise(6, 4, 9);
    Raster unchanged = start;
    Convolve(unchanged, emboss, 3, 3, 0.0);
    EXPECT_TRUE(SamePixels(unchanged, start));
}

TEST(Convolve, FileBackedRasterGivesTheSameResult) {
    const std::vector<double> kernel = {0.1, -0.7, 0.3,  0.25, 1.5, -0.2, 0.05, 0.4,  -0.3, 0.9,   0.6,  -1.1, 0.2,
                                        0.3, 0.1,  -0.4, 0.5,  0.7, 0.8,  -0.9, 0.15, 0.35, -0.25, 0.45, 0.1};
    Raster inMemory = Noise(301, 97, 5);
    Raster onDisk = inMemory;
    onDisk.MoveTo(Location::ieFile);
    Convolve(inMemory, kernel, 5, 5, 0.8);
    Convolve(onDisk, kernel, 5, 5, 0.8);
    EXPECT_EQ(onDisk.Where(), Location::ieFile);
    EXPECT_TRUE(SamePixels(inMemory, onDisk));
}

TEST(Convolve, WholeNumberKernelsMatchTheGeneralPath) {
    // Halved weights are no longer whole numbers, so they take the general
    // path; the sums stay exact in both, and doubling the factor must give
    // the same bytes.
    const std::vector<double> whole = {-2, -1, 0, -1, 1, 1, 0, 1, 2};
    std::vector<double> halved;
    for (double w : whole) halved.push_back(w / 2);
    for (double factor : {1.0, 0.75, -0.5, 3.0}) {
        Raster a = Noise(37, 23, 12), b = a;
        Convolve(a, whole, 3, 3, factor);
        Convolve(b, halved, 3, 3, factor * 2);
        EXPECT_TRUE(SamePixels(a, b)) << factor;
    }
}

TEST(Convolve, RejectsMisshapenKernels) {
    Raster r = Solid(3, 3, {1, 2, 3});
    EXPECT_THROW(Convolve(r, {1, 1, 1, 1}, 2, 2, 1.0), ImageError);
    EXPECT_THROW(Convolve(r, {1, 1, 1}, 3, 3, 1.0), ImageError);
    EXPECT_THROW(Convolve(r, {}, 0, 1, 1.0), ImageError);
}

TEST(ApplyFilter, PresetsOnSmallImages) {
    // 3 x 3 black with 10 in the middle.
    const auto spot = [] {
        Raster r = Solid(3, 3, {0, 0, 0});
        r.SetPixelRGB(1, 1, {10, 10, 10});
        return r;
    };
    const struct {
        int preset;
        uint8_t centre, corner, edge;
    } cases[] = {
        {0, 10, 0, 0},    // "None"
        {1, 1, 1, 1},     // "Blur": 10 div 9
        {2, 80, 10, 10},  // "Edges": |-80|
        {4, 50, 0, 10},   // "High Pass 1": corner has no weight on the centre
        {8, 2, 0, 1},     // "Low Pass 2": 40 div 16, 10 div 16, 20 div 16
    };
    for (const auto& c : cases) {
        Raster r = spot();
        ApplyFilterPreset(r, c.preset);
        EXPECT_EQ(r.PixelRGB(1, 1).r, c.centre) << FilterPresets()[c.preset].name;
        EXPECT_EQ(r.PixelRGB(0, 0).r, c.corner) << FilterPresets()[c.preset].name;
        EXPECT_EQ(r.PixelRGB(1, 0).r, c.edge) << FilterPresets()[c.preset].name;
    }

    Raster grey = Solid(4, 4, {128, 128, 128});
    ApplyFilterPreset(grey, 3);  // "Emboss": weights sum to 1
    EXPECT_TRUE(SamePixels(grey, Solid(4, 4, {128, 128, 128})));
    Raster flat = Solid(4, 4, {77, 0, 255});
    ApplyFilterPreset(flat, 2);  // "Edges"
    EXPECT_TRUE(SamePixels(flat, Solid(4, 4, {0, 0, 0})));

    EXPECT_THROW(ApplyFilterPreset(flat, 9), ImageError);
    EXPECT_THROW(ApplyFilterPreset(flat, -1), ImageError);
}

}  // namespace
}  // namespace mirovane
