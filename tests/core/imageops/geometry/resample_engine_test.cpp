/*
 * Checks SeparableFilter8 against PlainFilter8, a scalar copy of its two passes: a horizontal pass
 * into an intermediate of H rows by DW columns, then a vertical pass into the destination. In both
 * passes each sum is divided by the destination's own divisor, truncated and clamped to 0..255.
 * ListsFor picks one of four Contributors builders, and every vector unit the machine has must
 * produce rows identical to the plain arithmetic on noise and on hard black-and-white edges.
 */
#include "core/imageops/geometry/resample_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/imageops/geometry/resample_contributors.h"
#include "core/imageops/geometry_fixtures.h"

namespace mirovane {
namespace {

using F = TResampleFilter;

// The 8-bit filter's arithmetic one sample at a time: 64-bit sums, a true
// division truncated toward zero, the intermediate settled to 8 bits.
uint8_t Settled(long long sum, int32_t divisor) {
    // Integer division truncates toward zero, so -300 / 256 gives -1 and is clamped to 0; sums
    // pushed past 255 by overshoot are clamped to 255.
    return static_cast<uint8_t>(std::clamp<long long>(sum / divisor, 0, 255));
}

// For destination x, entries start[x] up to start[x + 1] of index and weight list its source
// samples and their weights.
Raster PlainFilter8(const Raster& src, int C, const Contributors& cx, const Contributors& cy) {
    const int H = src.Height(), DW = cx.dstLength, DH = cy.dstLength;
    // The intermediate keeps every source row, so the vertical list's index values refer to source
    // rows.
    std::vector<uint8_t> mid(static_cast<size_t>(H) * DW * C);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < DW; ++x)
            for (int c = 0; c < C; ++c) {
                long long sum = 0;
                for (int t = cx.start[x]; t < cx.start[x + 1]; ++t)
                    sum += static_cast<long long>(cx.weight[t]) * src.Row(y)[cx.index[t] * C + c];
                // The intermediate is settled to 8 bits before the vertical pass, as the engine
                // does; summing unsettled values would give different bytes.
                mid[(static_cast<size_t>(y) * DW + x) * C + c] = Settled(sum, cx.divisor[x]);
            }
    Raster dst(DW, DH, src.Format());
    for (int y = 0; y < DH; ++y)
        for (int i = 0; i < DW * C; ++i) {
            long long sum = 0;
            for (int t = cy.start[y]; t < cy.start[y + 1]; ++t)
                sum += static_cast<long long>(cy.weight[t]) * mid[static_cast<size_t>(cy.index[t]) * DW * C + i];
            dst.Row(y)[i] = Settled(sum, cy.divisor[y]);
        }
    return dst;
}

enum class Lists { filter, reduced, bilinear, bicubic };

Contributors ListsFor(Lists kind, int src, int dst, F filter) {
    switch (kind) {
        case Lists::filter:
            return BuildFilterContributors(src, dst, filter);
        case Lists::reduced:  // a quarter-size decode of a picture 4 x src long
            return BuildReducedFilterContributors(src, 4 * src, 4.0, dst, filter);
        case Lists::bilinear:
            return BuildInterpolationContributors(src, dst, false);
        default:
            return BuildInterpolationContributors(src, dst, true);
    }
}

PixelFormat FormatFor(int channels) {
    // 1 channel means 8-bit grey, 3 means 24-bit RGB, and anything else 32-bit RGB.
    return channels == 1 ? PixelFormat::ie8g : channels == 3 ? PixelFormat::ie24RGB : PixelFormat::ie32RGB;
}

// Every vector path this processor has, on sizes around its vector widths
// and row blocks (odd widths leave a column pair half empty, short images a
// block of rows half full), with noise and with hard black-and-white edges
// that drive the sums past both ends of the range.
TEST(SeparableFilter8, EveryVectorPathMatchesThePlainArithmetic) {
    struct Case {
        int sw, sh, dw, dh;
        int channels;
        Lists lists;
        F filter;
    } cases[] = {
        {283, 61, 160, 35, 3, Lists::reduced, F::rfLanczos3}, {283, 61, 160, 35, 1, Lists::reduced, F::rfLanczos3},
        {283, 61, 160, 35, 4, Lists::filter, F::rfLanczos3},  {97, 33, 33, 17, 3, Lists::filter, F::rfMitchell},
        {64, 48, 131, 97, 3, Lists::filter, F::rfLanczos3},   {64, 48, 131, 97, 4, Lists::bicubic, F::rfLanczos3},
        {31, 17, 65, 49, 1, Lists::bilinear, F::rfLanczos3},  {500, 20, 7, 3, 3, Lists::filter, F::rfBSpline},
        {500, 20, 7, 3, 4, Lists::bilinear, F::rfLanczos3},   {1, 40, 1, 13, 3, Lists::filter, F::rfTriangle},
        {45, 1, 90, 1, 4, Lists::filter, F::rfHermite},       {70, 50, 70, 50, 3, Lists::filter, F::rfBell},
        {129, 47, 64, 100, 1, Lists::filter, F::rfNearest},   {66, 15, 33, 8, 3, Lists::reduced, F::rfLinear},
    };
    // Units the processor lacks are skipped below, so on some machines only the plain path runs.
    const VectorUnits units[] = {VectorUnits::avx512, VectorUnits::avx2, VectorUnits::plain};
    int seed = 1;
    for (const auto& c : cases)
        for (bool edges : {false, true}) {
            // Each case gets a fresh seed, so no two cases share their noise.
            Raster src = testing::NoiseImage(c.sw, c.sh, FormatFor(c.channels), ++seed);
            if (edges)
                for (int y = 0; y < c.sh; ++y)
                    for (size_t i = 0; i < src.RowBytes(); ++i) src.Row(y)[i] = src.Row(y)[i] < 128 ? 0 : 255;
            const Contributors cx = ListsFor(c.lists, c.sw, c.dw, c.filter);
            const Contributors cy = ListsFor(c.lists, c.sh, c.dh, c.filter);
            // The expected image is built once and every unit is compared with it.
            const Raster expected = PlainFilter8(src, c.channels, cx, cy);
            for (VectorUnits u : units) {
                if (!HaveVectorUnits(u)) continue;
                Raster dst(c.dw, c.dh, src.Format());
                SeparableFilter8(src, dst, c.channels, cx, cy, 0, u);
                const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " +
                                         std::to_string(c.dw) + "x" + std::to_string(c.dh) + " channels " +
                                         std::to_string(c.channels) + " lists " + std::to_string(int(c.lists)) +
                                         " units " + std::to_string(int(u)) + (edges ? " edges" : " noise");
                for (int y = 0; y < c.dh; ++y)
                    ASSERT_EQ(std::memcmp(dst.Row(y), expected.Row(y), dst.RowBytes()), 0) << what << " row " << y;
            }
        }
}

}  // namespace
}  // namespace mirovane
