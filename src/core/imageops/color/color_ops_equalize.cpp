/*
 * Equalizes the grey levels of a 24-bit image. MatchHistogram counts the grey levels and walks
 * them in order against an even share of pixels per output level, which gives each level a range
 * of output levels. HistAutoEqualize then maps every channel through those ranges, using the
 * pixel's 3 x 3 mean to choose the low end, the high end or the mean itself. Results go to a
 * separate buffer that is copied back after all rows are done.
 */
#include <algorithm>
#include <vector>

#include "core/common/color.h"
#include "core/common/parallel.h"
#include "core/imageops/color/color_ops.h"

namespace mirovane {

namespace {

// For each grey level, the range [left, right] of output levels its pixels
// are spread over when the histogram is matched against an even one.
struct LevelRanges {
    int left[256];
    int right[256];
};

LevelRanges MatchHistogram(const Raster& raster) {
    long long histogram[256] = {};
    const int width = raster.Width();
    for (int y = 0; y < raster.Height(); ++y) {
        const uint8_t* p = raster.Row(y);
        for (int x = 0; x < width; ++x, p += 3) ++histogram[GreyLevel(p[2], p[1], p[0])];
    }
    // Each output level should hold an equal share of pixels. acc carries the pixels not yet
    // placed, and z moves to the next output level whenever acc exceeds the share. With 512 pixels
    // the share is 2: a level 0 holding 5 pixels gets left 0 and right 2, leaving 1 over, and an
    // empty level 1 then gets 2..2. Because the test is strict, a level that exactly fills its
    // share does not advance z.
    const double target = static_cast<double>(width) * raster.Height() / 256;
    LevelRanges r;
    int z = 0;
    double acc = 0;
    for (int i = 0; i < 256; ++i) {
        r.left[i] = std::min(z, 255);
        acc += static_cast<double>(histogram[i]);
        while (acc > target) {
            acc -= target;
            ++z;
        }
        r.right[i] = std::min(z, 255);
    }
    return r;
}

}  // namespace

void HistAutoEqualize(Raster& raster) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB});
    const LevelRanges ranges = MatchHistogram(raster);
    const int width = raster.Width(), height = raster.Height();
    const size_t rowBytes = raster.RowBytes();

    // Neighbourhoods read the unchanged image, so the result goes to a copy
    // of the pixels first.
    std::vector<uint8_t> out(rowBytes * height);
    ParallelFor(height, [&](int begin, int end) {
        std::vector<int> columnSum(rowBytes);  // three rows summed, edges repeated
        for (int y = begin; y < end; ++y) {
            const uint8_t* above = raster.Row(std::max(y - 1, 0));
            const uint8_t* own = raster.Row(y);
            const uint8_t* below = raster.Row(std::min(y + 1, height - 1));
            // Summing three rows once per row lets each pixel's 3 x 3 sum take three additions per
            // channel.
            for (size_t i = 0; i < rowBytes; ++i) columnSum[i] = above[i] + own[i] + below[i];
            uint8_t* dst = out.data() + rowBytes * y;
            for (int x = 0; x < width; ++x) {
                const int xl = 3 * std::max(x - 1, 0), xc = 3 * x, xr = 3 * std::min(x + 1, width - 1);
                int mean[3];
                for (int c = 0; c < 3; ++c) mean[c] = (columnSum[xl + c] + columnSum[xc + c] + columnSum[xr + c]) / 9;
                const uint8_t* p = own + xc;
                uint8_t* q = dst + xc;
                const int g = GreyLevel(p[2], p[1], p[0]);
                const int n = GreyLevel(mean[2], mean[1], mean[0]);
                const int left = ranges.left[g], right = ranges.right[g];
                // A level mapped to a single output level, or a neighbourhood darker than the
                // range, takes the low end. The ranges are looked up by each channel's own value,
                // not by g.
                if (left == right || n < left) {
                    for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(ranges.left[p[c]]);
                } else if (n > right) {
                    for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(ranges.right[p[c]]);
                } else {
                    // Only a neighbourhood grey inside the pixel's range gives the pixel the 3 x 3
                    // mean.
                    for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(mean[c]);
                }
            }
        }
    });
    for (int y = 0; y < height; ++y) std::copy_n(out.data() + rowBytes * y, rowBytes, raster.Row(y));
}

}  // namespace mirovane
