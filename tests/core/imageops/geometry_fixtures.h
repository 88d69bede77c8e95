#pragma once
// Small synthetic rasters for the geometry tests.

#include <cstdint>
#include <random>

#include "core/imageops/raster/raster.h"

namespace mirovane::testing {

// Every pixel tells where it came from: red = x, green = y, blue = x + y.
inline Raster CoordinateImage(int w, int h, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetPixelRGB(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y)});
    return r;
}

// Deterministic noise, the hardest case for a filter.
inline Raster NoiseImage(int w, int h, PixelFormat format = PixelFormat::ie24RGB, unsigned seed = 7) {
    Raster r(w, h, format);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < r.RowBytes(); ++i) r.Row(y)[i] = static_cast<uint8_t>(gen());
    return r;
}

inline Raster SolidImage(int w, int h, RGB c, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.SetPixelRGB(x, y, c);
    return r;
}

}  // namespace mirovane::testing
