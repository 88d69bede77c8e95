#pragma once
// Shared pieces of the codec tests: small synthetic pictures and pixel
// comparisons.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/codecs/image_io.h"
#include "core/imageops/raster/workimage.h"
#include "support/temp_folder.h"

namespace mirovane::testing {

// Every pixel different from its neighbours: catches swapped channels,
// mirrored rows and shifted columns.
inline Raster Gradient(int w, int h, Location where = Location::ieMemory) {
    Raster r(w, h, PixelFormat::ie24RGB, where);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetPixelRGB(
                x, y,
                {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13 + 5), static_cast<uint8_t>((x ^ y) * 3)});
    return r;
}

// Slow ramps in three directions, for lossy codecs.
inline Raster Smooth(int w, int h) {
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetPixelRGB(
                x, y,
                {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 4 + 20), static_cast<uint8_t>(200 - x - y)});
    return r;
}

// A picture of `colors` flat colours in vertical bands with runs and single
// pixels, as the run-length and palette writers meet them.
inline Raster FewColours(int w, int h, int colors) {
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = ((x / 3) + (x % 7 == 0 ? y : 0)) % colors;
            r.SetPixelRGB(
                x, y, {static_cast<uint8_t>(k * 37), static_cast<uint8_t>(255 - k * 11), static_cast<uint8_t>(k * 5)});
        }
    return r;
}

inline void ExpectSamePixels(const Raster& a, const Raster& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.PixelRGB(x, y), b.PixelRGB(x, y)) << "at " << x << "," << y;
}

// Mean absolute difference per channel.
inline double MeanError(const Raster& a, const Raster& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const RGB p = a.PixelRGB(x, y), q = b.PixelRGB(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.Width() * a.Height());
}

inline WorkImage Load(const std::string& path, Location where = Location::ieMemory) {
    WorkImage image;
    image.location = where;
    LoadImage(path, image);
    return image;
}

inline void Save(const std::string& path, const Raster& raster, const IOParams& params = {}) {
    WorkImage image;
    image.raster() = raster;
    image.params = params;
    SaveImage(path, image, FileFormat::Unknown);
}

}  // namespace mirovane::testing
