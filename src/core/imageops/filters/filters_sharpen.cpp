/*
 * Sharpens 3- and 4-byte RGB rasters by pushing each colour byte away from the mean of its window,
 * leaving out the centre row and column. Rows are split over threads. Each chunk builds its own
 * running column sums and writes into a separate buffer, and that buffer is copied back only after
 * all threads finish, so every window reads the unchanged image.
 */
#include <algorithm>
#include <vector>

#include "core/common/numbers.h"
#include "core/common/parallel.h"
#include "core/imageops/filters/filters.h"

namespace mirovane {

void Sharpen(Raster& raster, int intensity, int neighbourhood) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB, PixelFormat::ie32RGB});
    const int width = raster.Width(), height = raster.Height();
    const int step = raster.Format() == PixelFormat::ie32RGB ? 4 : 3;
    const size_t rowBytes = raster.RowBytes();
    const int r = std::max(neighbourhood / 2, 0);
    const double k = intensity / 10.0;

    // The window sum without its centre row and column is
    //   window - centre row - centre column + the pixel,
    // taken from running column sums over the window's rows and prefix sums
    // along x of those and of the pixel's own row.
    std::vector<uint8_t> out(rowBytes * height);
    ParallelFor(height, [&](int begin, int end) {
        std::vector<long long> column(rowBytes, 0);
        std::vector<long long> columnPrefix(rowBytes + step), rowPrefix(rowBytes + step);
        const auto addRow = [&](int y, int sign) {
            if (y < 0 || y >= height) return;
            const uint8_t* p = raster.Row(y);
            for (size_t i = 0; i < rowBytes; ++i) column[i] += sign * p[i];
        };
        // Seeds the column sums with the clipped window of the chunk's first row, so no chunk
        // depends on another's sums.
        for (int y = std::max(begin - r, 0); y <= std::min(begin + r, height - 1); ++y) addRow(y, 1);
        for (int y = begin; y < end; ++y) {
            if (y > begin) {
                // Slides the window down one row: row y + r enters and row y - r - 1 leaves.
                // addRow skips rows outside the image, which matches the clipping used for `rows`.
                addRow(y + r, 1);
                addRow(y - r - 1, -1);
            }
            const uint8_t* own = raster.Row(y);
            for (int c = 0; c < step; ++c) columnPrefix[c] = rowPrefix[c] = 0;
            for (size_t i = 0; i < rowBytes; ++i) {
                columnPrefix[i + step] = columnPrefix[i] + column[i];
                rowPrefix[i + step] = rowPrefix[i] + own[i];
            }
            const int rows = std::min(y + r, height - 1) - std::max(y - r, 0) + 1;
            uint8_t* dst = out.data() + rowBytes * y;
            // Copying the row first keeps the fourth byte of ie32RGB pixels, which the c < 3 loop
            // never writes.
            std::copy_n(own, rowBytes, dst);
            for (int x = 0; x < width; ++x) {
                const int x0 = std::max(x - r, 0), x1 = std::min(x + r, width - 1);
                // With r = 1 inside the image this is 2 x 2 = 4, the four diagonal neighbours.
                const long long count = static_cast<long long>(x1 - x0) * (rows - 1);
                const size_t lo = static_cast<size_t>(x0) * step, hi = static_cast<size_t>(x1 + 1) * step;
                const size_t at = static_cast<size_t>(x) * step;
                for (int c = 0; c < 3; ++c) {
                    // The prefixes hold each channel separately, step bytes apart, so this
                    // difference sums channel c over pixels x0..x1. For example, r = 1, 3-byte
                    // pixels and x = 0 give lo = 0 and hi = 6, which is column[c] + column[3 + c].
                    const long long window = columnPrefix[hi + c] - columnPrefix[lo + c];
                    const long long centreRow = rowPrefix[hi + c] - rowPrefix[lo + c];
                    const int v = own[at + c];
                    const long long mean = count ? (window - centreRow - column[at + c] + v) / count : 0;
                    dst[at + c] = static_cast<uint8_t>(std::clamp<long long>(Trunc(v + (v - mean) * k), 0, 255));
                }
            }
        }
    });
    for (int y = 0; y < height; ++y) std::copy_n(out.data() + rowBytes * y, rowBytes, raster.Row(y));
}

}  // namespace mirovane
