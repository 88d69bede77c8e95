/*
 * Lowers red on pixels whose red outweighs green plus blue, weighted by a blue-to-green table.
 * Blue loses half, and green a quarter, of the fraction red loses.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/common/numbers.h"
#include "core/common/parallel.h"
#include "core/imageops/color/color_ops.h"

namespace mirovane {

void RemoveRedEyes(Raster& raster) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB});

    // The blue/green balance term depends on green and blue only: one table.
    std::vector<double> balance(256 * 256);
    for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; ++b) {
            // For g below 2 the blue value is used instead of the ratio, so g = 0 never divides.
            const double o = g >= 2 ? static_cast<double>(b) / g : b;
            balance[g * 256 + b] = std::clamp(std::sqrt(o), 0.5, 1.5);
        }

    const int width = raster.Width();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = raster.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                const double v = static_cast<double>(r) / std::max(g + b, 1) * balance[g * 256 + b];
                if (v <= 0.7) continue;
                // At v = 0.7, s is 1 and nothing changes. From v of about 2.03, s is 0. For 200,
                // 50, 50: balance 1, v 2, s 0.000625, which gives red 0, green 38, blue 25.
                const double a = std::max(0.0, 1.775 - (0.75 * v + 0.25));
                const double s = a * a;
                p[2] = static_cast<uint8_t>(Round(r * s));
                p[1] = static_cast<uint8_t>(Round(g * (1 - (1 - s) / 4)));
                p[0] = static_cast<uint8_t>(Round(b * (1 - (1 - s) / 2)));
            }
        }
    });
}

}  // namespace mirovane
