/*
 * Builds deterministic test rasters and compares them byte for byte. Solid paints one colour
 * through SetPixelRGB in any format, Noise fills raw row bytes from a seeded Mersenne Twister, and
 * SamePixels checks size, format and every row byte. PrintTo lets gtest print RGB values as
 * (r,g,b) in failure messages.
 */
#pragma once
// Small synthetic rasters for the effects tests.

#include <cstdint>
#include <ostream>
#include <random>

#include "core/imageops/raster/raster.h"

namespace mirovane {
inline void PrintTo(const RGB& c, std::ostream* os) {
    *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}
}  // namespace mirovane

namespace mirovane::testing {

inline Raster Solid(int w, int h, RGB c, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.SetPixelRGB(x, y, c);
    return r;
}

// Reproducible noise, every byte of every pixel.
inline Raster Noise(int w, int h, unsigned seed, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(w, h, format);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < r.RowBytes(); ++i) r.Row(y)[i] = static_cast<uint8_t>(gen());
    return r;
}

inline bool SamePixels(const Raster& a, const Raster& b) {
    // Only size, format and row bytes are compared; the alpha plane and the palette are not.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i)
            if (a.Row(y)[i] != b.Row(y)[i]) return false;
    return true;
}

}  // namespace mirovane::testing
