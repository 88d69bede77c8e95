/*
 * Tests Resample and its helpers: FilterFromText, FilterKernel, the settlement of the requested
 * size, the pixel format each route produces, and the behaviour of the nearest, fast-linear,
 * bilinear, bicubic and projection routes. The kernel-based resampler is compared byte for byte
 * with ReferenceResample, which builds the weight lists in floating point with ReferenceWeights,
 * rounds them to 256ths and sums one sample at a time. Other tests cover constant images in 8 and
 * 16 bits, results not depending on the thread count, alpha being resampled alongside, errors for
 * absurd sizes, and a stop request ending every route while leaving the raster as it was.
 */
#include "core/imageops/geometry/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imageops/geometry/resample_contributors.h"
#include "core/imageops/geometry/resample_engine.h"
#include "core/imageops/geometry/resize_filters.h"
#include "core/imageops/geometry_fixtures.h"

namespace mirovane {
namespace {

using testing::CoordinateImage;
using testing::NoiseImage;
using testing::SolidImage;
using F = TResampleFilter;
using PF = PixelFormat;

// The filters that go through kernel weight tables, the only ones the plain reference reproduces.
const F kTableFilters[] = {F::rfTriangle, F::rfHermite,  F::rfBell,    F::rfBSpline,
                           F::rfLanczos3, F::rfMitchell, F::rfNearest, F::rfLinear};
// Every filter, used where a property must hold on every route.
const F kAllFilters[] = {F::rfNone,     F::rfTriangle, F::rfHermite,   F::rfBell,     F::rfBSpline,
                         F::rfLanczos3, F::rfMitchell, F::rfNearest,   F::rfLinear,   F::rfFastLinear,
                         F::rfBilinear, F::rfBicubic,  F::rfProjectBW, F::rfProjectWB};

TEST(FilterFromText, NamesAndFallback) {
    // Names must match exactly except for the two spellings of bilinear; any other text, including
    // "bicubic", "BILINEAR" and the empty string, falls back to Lanczos3.
    const std::pair<const char*, F> cases[] = {
        {"None", F::rfNone},
        {"Lanczos3", F::rfLanczos3},
        {"Bell", F::rfBell},
        {"Triangle", F::rfTriangle},
        {"Hermite", F::rfHermite},
        {"BSpline", F::rfBSpline},
        {"Mitchell", F::rfMitchell},
        {"Nearest", F::rfNearest},
        {"BiLinear", F::rfBilinear},
        {"Bilinear", F::rfBilinear},
        {"Bicubic", F::rfBicubic},
        {"Linear", F::rfLinear},
        {"FastLinear", F::rfFastLinear},
        {"ProjectWB", F::rfProjectWB},
        {"ProjectBW", F::rfProjectBW},
        {"lanczos3", F::rfLanczos3},
        {"bicubic", F::rfLanczos3},
        {"", F::rfLanczos3},
        {"BILINEAR", F::rfLanczos3},
    };
    for (const auto& [text, filter] : cases) EXPECT_EQ(FilterFromText(text), filter) << text;
}

TEST(FilterKernel, ValuesAtKnownPoints) {
    struct Case {
        F filter;
        double x, k;
    } cases[] = {
        {F::rfTriangle, 0.25, 0.75},
        {F::rfLinear, -0.25, 0.75},
        {F::rfHermite, 0.5, 0.5},
        {F::rfBell, 0, 0.75},
        {F::rfBell, 1, 0.125},
        {F::rfBell, 1.5, 0},
        {F::rfBSpline, 0, 2.0 / 3},
        {F::rfBSpline, 1, 1.0 / 6},
        {F::rfMitchell, 0, 16.0 / 18},
        {F::rfMitchell, 1, 1.0 / 18},
        {F::rfMitchell, 2, 0},
        {F::rfLanczos3, 0, 1},
        {F::rfLanczos3, 1, 0},
        {F::rfLanczos3, 3, 0},
        {F::rfNearest, 0.5, 1},
        {F::rfNearest, -0.5, 0},
        {F::rfLanczos3, 0.5, 0.6079271018540267},
    };
    // For example, the triangle kernel is 1 - |x|, so 0.75 at 0.25, and Mitchell at 0 is (6 - 2B)
    // / 6 = 16/18 with B = 1/3.
    for (const auto& c : cases) EXPECT_NEAR(FilterKernel(c.filter, c.x), c.k, 1e-9) << int(c.filter) << " " << c.x;
}

// The size settlement and the aspect fit.
TEST(Resample, SettlesTheSize) {
    struct Case {
        int sw, sh, nw, nh;
        bool keep;
        int w, h;
    } cases[] = {
        {12, 7, 4, 2, true, 3, 2},  // fitted into the box
        {400, 200, -1, 100, false, 200, 100},
        {400, 200, 0, 100, false, 400, 100},  // 0 keeps that side
        {400, 200, 100, 0, false, 100, 200},
        {400, 200, 100, -1, false, 100, 50},
        {400, 200, -30, 50, false, 30, 50},  // other negatives by magnitude
        {400, 200, -5, -7, false, 5, 7},     // both negative: magnitudes
        {400, 200, 0, 100, true, 400, 100},  // a side below 1 ignores the ratio
        {100, 1, 50, 1, false, 50, 1},
        {1000, 10, 20, 20, true, 20, 1},  // at least 1
        {100, 50, 33, 17, true, 33, 17},
    };
    for (const auto& c : cases) {
        // The size must come out the same on the table, nearest and fast-linear routes.
        for (F f : {F::rfLanczos3, F::rfNone, F::rfFastLinear}) {
            Raster r = NoiseImage(c.sw, c.sh);
            Resample(r, c.nw, c.nh, f, c.keep);
            EXPECT_EQ(r.Width(), c.w) << c.sw << "x" << c.sh << " -> " << c.nw << "x" << c.nh;
            EXPECT_EQ(r.Height(), c.h) << c.sw << "x" << c.sh << " -> " << c.nw << "x" << c.nh;
        }
    }
}

TEST(Resample, CurrentSizeChangesNothing) {
    // At the current size every route, projections included, must return the data and the format
    // untouched, even though a projection would otherwise make a 1-bit image.
    for (F f : kAllFilters) {
        Raster r = NoiseImage(9, 5, PF::ie8g);
        const Raster before = r;
        Resample(r, 9, 5, f, false);
        EXPECT_EQ(r.Format(), PF::ie8g);
        EXPECT_EQ(std::memcmp(r.Data(), before.Data(), before.RowBytes() * 5), 0);
    }
}

TEST(Resample, ResultingPixelFormat) {
    struct Case {
        PF source;
        F filter;
        PF result;
    } cases[] = {
        {PF::ie32RGB, F::rfLanczos3, PF::ie24RGB}, {PF::ie8g, F::rfLanczos3, PF::ie8g},
        {PF::ie16g, F::rfMitchell, PF::ie16g},     {PF::ie8g, F::rfFastLinear, PF::ie8g},
        {PF::ie24RGB, F::rfBilinear, PF::ie24RGB}, {PF::ie32RGB, F::rfBicubic, PF::ie32RGB},
        {PF::ie48RGB, F::rfBilinear, PF::ie48RGB}, {PF::ie48RGB, F::rfLanczos3, PF::ie24RGB},
        {PF::ie8p, F::rfNone, PF::ie8p},           {PF::ie8p, F::rfLanczos3, PF::ie24RGB},
        {PF::ie8p, F::rfBicubic, PF::ie24RGB},     {PF::ie1g, F::rfTriangle, PF::ie24RGB},
        {PF::ie1g, F::rfFastLinear, PF::ie24RGB},  {PF::ie1g, F::rfBicubic, PF::ie24RGB},
        {PF::ie1g, F::rfProjectBW, PF::ie1g},      {PF::ie24RGB, F::rfProjectWB, PF::ie1g},
        {PF::ie16g, F::rfNone, PF::ie16g},         {PF::ie32f, F::rfLanczos3, PF::ie24RGB},
    };
    // A filter route may change the format: 8-bit palette and 1-bit sources turn into 24-bit RGB
    // on most routes, 32-bit RGB drops to 24 on table filters, projections always give 1-bit, and
    // rfNone keeps the source format.
    for (const auto& c : cases) {
        Raster r = NoiseImage(13, 11, c.source);
        // A full palette lets the indexed pixels be read whatever their index bytes are.
        if (c.source == PF::ie8p) r.palette.assign(256, RGB{10, 20, 30});
        // Noise bytes read as floats could be non-finite, so the float image is filled with 0.5.
        if (c.source == PF::ie32f)
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13; ++x) {
                    const float v = 0.5f;
                    std::memcpy(r.Row(y) + 4 * x, &v, 4);
                }
        Resample(r, 6, 20, c.filter, false);
        EXPECT_EQ(r.Format(), c.result) << int(c.source) << " " << int(c.filter);
        EXPECT_EQ(r.Width(), 6);
        EXPECT_EQ(r.Height(), 20);
    }
}

// A flat image stays flat through every filter and format, reducing and enlarging.
TEST(Resample, ConstantImageStaysConstant) {
    const RGB colour{200, 37, 90};
    for (PF format : {PF::ie24RGB, PF::ie32RGB, PF::ie8g})
        for (F f : kAllFilters) {
            // Projections are skipped here since they reduce the image to 1 bit.
            if (f == F::rfProjectBW || f == F::rfProjectWB) continue;
            for (auto [w, h] : {std::pair{7, 3}, std::pair{40, 25}, std::pair{1, 1}}) {
                Raster r = SolidImage(17, 13, colour, format);
                // The expected colour is read back from the source raster, so a grey format is
                // compared with its own grey level rather than with the RGB triple.
                const RGB expected = r.PixelRGB(0, 0);
                Resample(r, w, h, f, false);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(r.PixelRGB(x, y), expected)
                            << "format " << int(format) << " filter " << int(f) << " at " << x << "," << y;
            }
        }
}

// 16-bit samples keep their precision: grey through every kernel route, RGB
// through the dedicated interpolator.
TEST(Resample, ConstantSixteenBitImageStaysConstant) {
    struct Case {
        PF format;
        F filter;
    } cases[] = {{PF::ie16g, F::rfLanczos3}, {PF::ie16g, F::rfBicubic},    {PF::ie16g, F::rfFastLinear},
                 {PF::ie16g, F::rfMitchell}, {PF::ie48RGB, F::rfBilinear}, {PF::ie48RGB, F::rfBicubic}};
    for (const auto& c : cases) {
        const int channels = c.format == PF::ie16g ? 1 : 3;
        // 65535 checks that the top of the range doesn't wrap, and 7 that small values keep their
        // precision.
        const uint16_t values[3] = {51234, 7, 65535};
        Raster r(15, 9, c.format);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 15; ++x)
                for (int k = 0; k < channels; ++k) std::memcpy(r.Row(y) + 2 * (x * channels + k), &values[k], 2);
        Resample(r, 4, 20, c.filter, false);
        ASSERT_EQ(r.Format(), c.format);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = 0; k < channels; ++k) {
                    uint16_t v;
                    std::memcpy(&v, r.Row(y) + 2 * (x * channels + k), 2);
                    ASSERT_EQ(v, values[k]) << int(c.format) << " " << int(c.filter);
                }
    }
}

// A plain transcription of the general filtered resampler, one sample at a
// time, with 64-bit sums and a true division.
std::vector<std::vector<std::pair<int, int>>> ReferenceWeights(int S, int D, F f) {
    // The scale maps the first and last samples onto each other, (D - 1) / (S - 1), unless a side
    // has length 1, where D / S is used; 40 to 20 gives 19 / 39.
    const double s = (S == 1 || D == 1) ? double(D) / S : double(D - 1) / (S - 1);
    const double support = FilterSupport(f);
    // When reducing, the kernel is widened by 1 / s and its values scaled by s, so each
    // destination covers more source samples.
    const double width = s >= 1 ? support : support / s;
    std::vector<std::vector<std::pair<int, int>>> lists(D);
    for (int i = 0; i < D; ++i) {
        // c is the source position of destination i; source samples from floor(c - width) to
        // ceil(c + width) are weighed.
        const double c = i / s;
        for (long j = long(std::floor(c - width)); j <= long(std::ceil(c + width)); ++j) {
            const double k = s >= 1 ? FilterKernel(f, c - j) : FilterKernel(f, (c - j) * s) * s;
            // Weights are rounded to 256ths; zero weights are left out of the list entirely.
            const int w = int(std::nearbyint(256 * k));
            if (w == 0) continue;
            // Positions outside the row are mirrored at the edges: with S = 5, j = -2 reads sample
            // 2 and j = 6 reads 2 x 5 - 6 - 1 = 3; the clamp catches anything still out of range.
            long idx = j < 0 ? -j : j;
            if (idx >= S) idx = 2L * S - idx - 1;
            idx = std::max(0L, std::min(long(S - 1), idx));
            lists[i].push_back({int(idx), w});
        }
    }
    return lists;
}

uint8_t ReferenceSample(const std::vector<std::pair<int, int>>& list, auto value) {
    long long sum = 0, weights = 0;
    for (auto [j, w] : list) sum += (long long)w * value(j), weights += w;
    // A list whose weights sum to zero is divided by 256 instead of by that sum.
    const long long q = weights == 0 ? sum / 256 : sum / weights;
    return uint8_t(std::max(0LL, std::min(255LL, q)));
}

Raster ReferenceResample(const Raster& src, int DW, int DH, F f, int channels) {
    const auto lx = ReferenceWeights(src.Width(), DW, f), ly = ReferenceWeights(src.Height(), DH, f);
    // The horizontal results are settled to 8 bits before the vertical pass, as in the engine.
    std::vector<uint8_t> mid(size_t(DW) * channels * src.Height());
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < DW; ++x)
            for (int c = 0; c < channels; ++c)
                mid[(size_t(y) * DW + x) * channels + c] =
                    ReferenceSample(lx[x], [&](int j) { return src.Row(y)[j * channels + c]; });
    Raster dst(DW, DH, src.Format());
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x)
            for (int c = 0; c < channels; ++c)
                dst.Row(y)[x * channels + c] =
                    ReferenceSample(ly[y], [&](int j) { return mid[(size_t(j) * DW + x) * channels + c]; });
    return dst;
}

void ExpectSamePixels(const Raster& a, const Raster& b, const std::string& what) {
    ASSERT_EQ(a.Width(), b.Width()) << what;
    ASSERT_EQ(a.Height(), b.Height()) << what;
    ASSERT_EQ(a.Format(), b.Format()) << what;
    for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), a.RowBytes()), 0) << what << " row " << y;
}

TEST(Resample, FilteredResamplerMatchesPlainReference) {
    struct Case {
        int sw, sh, dw, dh;
    } sizes[] = {{40, 30, 20, 15}, {37, 23, 15, 40}, {9, 7, 31, 29}, {50, 3, 7, 1}, {1, 9, 5, 4}, {64, 48, 63, 47}};
    for (F f : kTableFilters)
        for (const auto& c : sizes)
            for (PF format : {PF::ie24RGB, PF::ie8g}) {
                // The seed comes from the sizes, so each pair gets its own noise.
                const Raster src = NoiseImage(c.sw, c.sh, format, c.sw * 31 + c.dh);
                Raster fast = src;
                Resample(fast, c.dw, c.dh, f, false);
                const Raster slow = ReferenceResample(src, c.dw, c.dh, f, format == PF::ie8g ? 1 : 3);
                ExpectSamePixels(fast, slow,
                                 "filter " + std::to_string(int(f)) + " " + std::to_string(c.sw) + "x" +
                                     std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
            }
}

// The bands the worker pool cuts never show in the result.
TEST(Resample, ResultDoesNotDependOnTheThreadCount) {
    const Raster src = NoiseImage(301, 203);
    for (F f : {F::rfLanczos3, F::rfBSpline}) {
        const Contributors cx = BuildFilterContributors(301, 150, f);
        const Contributors cy = BuildFilterContributors(203, 410, f);
        Raster one(150, 410, PF::ie24RGB), many(150, 410, PF::ie24RGB);
        // One thread against the default pool: the outputs must be identical.
        SeparableFilter8(src, one, 3, cx, cy, 1);
        SeparableFilter8(src, many, 3, cx, cy, 0);
        ExpectSamePixels(one, many, "threads");
    }
}

// Reductions by several hundred times round every weight to zero; such a
// destination takes its nearest source sample instead of turning black.
TEST(Resample, ExtremeReductionIsNotBlack) {
    Raster r = SolidImage(1200, 1, {180, 180, 180});
    Resample(r, 1, 1, F::rfLanczos3, false);
    EXPECT_EQ(r.PixelRGB(0, 0), (RGB{180, 180, 180}));
}

TEST(Resample, NearestNeighbourIsTopLeftAligned) {
    Raster r = CoordinateImage(8, 6);
    Resample(r, 3, 2, F::rfNone, false);
    // Column x reads Trunc(x * 8 / 3): 0, 2, 5; row y reads Trunc(y * 6 / 2): 0, 3.
    const int xs[] = {0, 2, 5}, ys[] = {0, 3};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.PixelRGB(x, y).r, xs[x]) << x << "," << y;
    for (int y = 0; y < 2; ++y) EXPECT_EQ(r.PixelRGB(0, y).g, ys[y]);

    // Positions that land exactly on a source pixel take that pixel, not the
    // one before it (44 x 45 / 66 is exactly 30; 44 x (45 / 66) in floating
    // point falls just short).
    for (auto [sw, dw] : {std::pair{45, 66}, std::pair{66, 45}, std::pair{30, 100}, std::pair{100, 70}}) {
        Raster line = CoordinateImage(sw, sw);
        Resample(line, dw, dw, F::rfNone, false);
        for (int i = 0; i < dw; ++i) {
            ASSERT_EQ(line.PixelRGB(i, 0).r, i * sw / dw) << sw << " -> " << dw << " column " << i;
            ASSERT_EQ(line.PixelRGB(0, i).g, i * sw / dw) << sw << " -> " << dw << " row " << i;
        }
    }

    Raster bits(10, 2, PF::ie1g);
    bits.Row(0)[0] = 0xA0;  // pixels 0 and 2 white
    Resample(bits, 20, 2, F::rfNone, false);
    EXPECT_EQ(bits.Format(), PF::ie1g);
    // 0xCC is 11001100: each source bit written twice.
    EXPECT_EQ(bits.Row(0)[0], 0xCC);  // each pixel doubled
}

TEST(Resample, FastLinearAlongOneRow) {
    Raster r(4, 1, PF::ie8g);
    const uint8_t ramp[] = {0, 30, 60, 90};
    std::memcpy(r.Row(0), ramp, 4);
    Resample(r, 2, 1, F::rfFastLinear, false);
    // 0 averages samples 0..2, the last takes sample 2 alone.
    EXPECT_EQ(r.Row(0)[0], 30);
    EXPECT_EQ(r.Row(0)[1], 60);

    Raster e(2, 1, PF::ie8g);
    e.Row(0)[0] = 0, e.Row(0)[1] = 100;
    Resample(e, 4, 1, F::rfFastLinear, false);
    // 0 and 100 with 50 between them, and the last source sample repeated at the end.
    const uint8_t enlarged[] = {0, 50, 100, 100};
    EXPECT_EQ(std::memcmp(e.Row(0), enlarged, 4), 0);
}

TEST(Resample, BilinearAndBicubicInterpolate) {
    Raster r(2, 1, PF::ie8g);
    r.Row(0)[0] = 0, r.Row(0)[1] = 200;
    Raster b = r;
    Resample(r, 4, 1, F::rfBilinear, false);
    // Enlarging 2 to 4 places 50 and 150 between the end values 0 and 200.
    const uint8_t linear[] = {0, 50, 150, 200};
    EXPECT_EQ(std::memcmp(r.Row(0), linear, 4), 0);
    // The cubic kernel with a = -1 overshoots on a step; the result is clamped.
    Resample(b, 8, 1, F::rfBicubic, false);
    EXPECT_EQ(b.Row(0)[0], 0);
    EXPECT_EQ(b.Row(0)[7], 200);
    for (int x = 1; x < 8; ++x) EXPECT_GE(b.Row(0)[x], b.Row(0)[x - 1]);

    // Reducing averages what each destination pixel covers.
    Raster wide(4, 1, PF::ie24RGB);
    const uint8_t px[] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40};
    std::memcpy(wide.Row(0), px, 12);
    Resample(wide, 2, 1, F::rfBilinear, false);
    // (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120.
    EXPECT_EQ(wide.PixelRGB(0, 0), (RGB{50, 50, 50}));
    EXPECT_EQ(wide.PixelRGB(1, 0), (RGB{120, 120, 120}));
}

TEST(Resample, ProjectionsMakeOneBitImages) {
    // One dark pixel in a light image: only the destination covering it is black.
    Raster r = SolidImage(8, 8, {220, 220, 220});
    r.SetPixelRGB(5, 6, {10, 20, 30});
    Raster bw = r;
    Resample(bw, 4, 4, F::rfProjectBW, false);
    ASSERT_EQ(bw.Format(), PF::ie1g);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Column 3 covers source columns 4..6, row 3 covers rows 4..6.
            const bool black = x == 3 && y == 3;
            EXPECT_EQ(bw.PixelRGB(x, y).r, black ? 0 : 255) << x << "," << y;
        }
    Raster wb = r;
    // The reverse projection doesn't let a single dark pixel make any destination black.
    Resample(wb, 4, 4, F::rfProjectWB, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(wb.PixelRGB(x, y).r, 255) << x << "," << y;
}

TEST(Resample, AlphaIsResampledAlongside) {
    Raster r = NoiseImage(20, 10, PF::ie32RGB);
    r.CreateAlpha(0);
    // Columns 0 to 9 opaque and 10 to 19 transparent.
    for (int y = 0; y < 10; ++y) std::memset(r.AlphaRow(y), 255, 10);  // left half opaque
    Resample(r, 10, 5, F::rfLanczos3, false);
    EXPECT_EQ(r.Format(), PF::ie24RGB);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_FALSE(r.AlphaFullyOpaque());
    // Destination column 0 lies well inside the opaque half and column 9 well inside the
    // transparent half.
    EXPECT_EQ(r.AlphaRow(2)[0], 255);
    EXPECT_EQ(r.AlphaRow(2)[9], 0);

    // A uniform alpha of 128 must come out unchanged on the nearest, bicubic, fast-linear and
    // projection routes as well.
    for (F f : {F::rfNone, F::rfBicubic, F::rfFastLinear, F::rfProjectBW}) {
        Raster half = NoiseImage(9, 9);
        half.CreateAlpha(128);
        Resample(half, 4, 13, f, false);
        ASSERT_TRUE(half.HasAlpha()) << int(f);
        EXPECT_EQ(half.AlphaRow(12)[3], 128) << int(f);
    }
}

TEST(Resample, OneBitImageWithTableFilterIsGreyIn24Bit) {
    Raster r(16, 16, PF::ie1g);
    // 0xFF in the first byte makes pixels 0 to 7 of every row white.
    for (int y = 0; y < 16; ++y) r.Row(y)[0] = 0xFF;  // left half white
    Resample(r, 8, 8, F::rfTriangle, false);
    ASSERT_EQ(r.Format(), PF::ie24RGB);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const RGB c = r.PixelRGB(x, y);
            // The 1-bit source is spread into three equal channels, so every result is a grey.
            EXPECT_TRUE(c.r == c.g && c.g == c.b);
        }
    EXPECT_EQ(r.PixelRGB(0, 0).r, 255);
    EXPECT_EQ(r.PixelRGB(7, 7).r, 0);
}

TEST(Resample, AbsurdSizeIsAnErrorNotACrash) {
    Raster r = NoiseImage(4, 4);
    // Two million by two million is 4 x 10^12 pixels; the error must come before the raster is
    // changed.
    EXPECT_THROW(Resample(r, 2000000, 2000000, F::rfLanczos3, false), ImageError);
    EXPECT_EQ(r.Width(), 4);
}

TEST(Resample, EmptyRasterIsLeftAlone) {
    Raster r;
    // An empty raster neither throws nor gains a size.
    Resample(r, 10, 10, F::rfLanczos3, false);
    EXPECT_TRUE(r.Empty());
}

// The bands run on pool threads; the caller's stop reaches them and the
// caller throws. The raster is left as it was.
TEST(Resample, AStopEndsEveryRouteAndLeavesTheRaster) {
    std::stop_source stop;
    // The stop is requested in advance, so every route must see it and throw.
    stop.request_stop();
    for (const F filter : {F::rfLanczos3, F::rfFastLinear, F::rfBicubic}) {
        Raster raster = NoiseImage(640, 480, PF::ie24RGB, 7);
        const Raster before = raster;
        // The scope carries the token into Resample, which takes no token argument.
        const StopScope scope(stop.get_token());
        EXPECT_THROW(Resample(raster, 320, 240, filter), CancelledError) << static_cast<int>(filter);
        EXPECT_EQ(raster.Width(), 640);
        // The first row is still the source's, so the raster is left as it was when the call
        // throws.
        EXPECT_EQ(std::memcmp(raster.Row(0), before.Row(0), raster.RowBytes()), 0);
    }
}

}  // namespace
}  // namespace mirovane
