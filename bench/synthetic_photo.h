#pragma once
// A photograph-like test picture for the benchmarks: smooth gradients, a sky
// band, fine texture and sensor-like noise, so that codecs, quantisers and
// filters see the entropy and colour variety of a camera image.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/imageops/raster/raster.h"

namespace mirovane {

inline Raster SyntheticPhoto(int width, int height, uint32_t seed = 12345) {
    Raster r(width, height, PixelFormat::ie24RGB);
    const auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.Row(y);
        const double fy = static_cast<double>(y) / height;
        const double sky = fy < 0.4 ? 1.0 : 0.0;
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double fx = static_cast<double>(x) / width;
            const double texture = 25 * std::sin(x * 0.21) * std::cos(y * 0.17) * (1 - sky);
            p[2] = clamp(90 + 120 * fx * (1 - sky) + 60 * sky + texture + noise);
            p[1] = clamp(110 + 90 * std::sin(5 * fy + 2 * fx) * (1 - sky) + 100 * sky + texture + noise);
            p[0] = clamp(60 + 40 * fy + 170 * sky + noise);
        }
    }
    return r;
}

}  // namespace mirovane
