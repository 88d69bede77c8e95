/*
 * Colour adjustments on a Raster: inversion for every pixel format, and grey conversion,
 * per-channel brightness offsets and contrast for 8-bit RGB. The RGB operations first convert with
 * EnsureFormat and build a 256-entry lookup table per channel. They then apply the tables through
 * ParallelFor, which splits the height into bands of whole rows, so bands never write the same
 * bytes.
 */
#include "core/imageops/color/color_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/common/color.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"

namespace mirovane {

namespace {

using Table = std::array<uint8_t, 256>;

// Clamps before narrowing, so 300 becomes 255 and -20 becomes 0 instead of wrapping.
uint8_t Clamp255(long long v) {
    return static_cast<uint8_t>(std::clamp<long long>(v, 0, 255));
}

// Maps the blue, green and red bytes of every ie24RGB / ie32RGB pixel
// through their channel's table; the spare byte of ie32RGB is kept.
void MapChannels(Raster& raster, const Table& red, const Table& green, const Table& blue) {
    // Callers pass only ie24RGB or ie32RGB, so any format other than ie32RGB is stepped as 3
    // bytes.
    const int step = raster.Format() == PixelFormat::ie32RGB ? 4 : 3;
    const int width = raster.Width();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = raster.Row(y);
            for (int x = 0; x < width; ++x, p += step) {
                p[0] = blue[p[0]];
                p[1] = green[p[1]];
                p[2] = red[p[2]];
            }
        }
    });
}

template <typename T, typename F>
void ForEachSample(Raster& raster, size_t samplesPerRow, F f) {
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            T* p = reinterpret_cast<T*>(raster.Row(y));
            for (size_t i = 0; i < samplesPerRow; ++i) p[i] = f(p[i]);
        }
    });
}

}  // namespace

void Negative(Raster& raster) {
    if (raster.Empty()) return;
    const size_t w = static_cast<size_t>(raster.Width());
    switch (raster.Format()) {
        case PixelFormat::ie8p:
            // Palette images invert only their palette entries; the index bytes stay unchanged,
            // yet every displayed colour flips.
            for (RGB& c : raster.palette) c = {uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
            break;
        case PixelFormat::ie16g:
        case PixelFormat::ie48RGB:
            ForEachSample<uint16_t>(raster, raster.RowBytes() / 2, [](uint16_t v) { return uint16_t(65535 - v); });
            break;
        case PixelFormat::ie32f:
            // Inverted around 1.0: 0.25 becomes 0.75, and a value above 1 becomes negative.
            ForEachSample<float>(raster, w, [](float v) { return 1.0f - v; });
            break;
        case PixelFormat::ie32RGB: {
            const Table inv = [] {
                Table t{};
                for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(255 - i);
                return t;
            }();
            MapChannels(raster, inv, inv, inv);
            break;
        }
        case PixelFormat::ieNull:
            break;
        default:  // every byte is one 8-bit sample, or 8 bits of ie1g
            // For a byte, bitwise NOT equals 255 - v. For ie1g it flips every packed bit at once.
            ForEachSample<uint8_t>(raster, raster.RowBytes(), [](uint8_t v) { return uint8_t(~v); });
            break;
    }
}

void ConvertToGray(Raster& raster) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB});
    const int width = raster.Width();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = raster.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                // GreyLevel takes red, green, blue, while the bytes are stored blue, green, red,
                // hence the reversed offsets.
                const uint8_t g = static_cast<uint8_t>(GreyLevel(p[2], p[1], p[0]));
                p[0] = p[1] = p[2] = g;
            }
        }
    });
}

void IntensityRGBAll(Raster& raster, int red, int green, int blue) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB, PixelFormat::ie32RGB});
    Table r, g, b;
    for (int i = 0; i < 256; ++i) {
        // The offset is applied once per table entry, not per pixel. With red = 40, input 230 maps
        // to 255 and 10 maps to 50.
        r[i] = Clamp255(static_cast<long long>(i) + red);
        g[i] = Clamp255(static_cast<long long>(i) + green);
        b[i] = Clamp255(static_cast<long long>(i) + blue);
    }
    MapChannels(raster, r, g, b);
}

void Contrast(Raster& raster, double amount) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB, PixelFormat::ie32RGB});
    const int width = raster.Width(), height = raster.Height();
    const int step = raster.Format() == PixelFormat::ie32RGB ? 4 : 3;

    // Mean of each channel: row sums divided by the width, then their sum by
    // the height, both in integers (byte order blue, green, red).
    long long mean[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = raster.Row(y);
        long long row[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x, p += step) {
            row[0] += p[0];
            row[1] += p[1];
            row[2] += p[2];
        }
        // Integer division truncates per row: a row of width 4 with bytes 1, 1, 1, 2 adds 1 to the
        // sum, not 1.25.
        for (int c = 0; c < 3; ++c) mean[c] += row[c] / width;
    }
    for (long long& m : mean) m /= height;

    // Amount 0 gives k = 1, which leaves the image unchanged; 10 gives 2; -25 gives 1 - 5/10 =
    // 0.5; -100 gives 0, flattening each channel to its mean.
    const double k = amount >= 0 ? amount / 10 + 1 : 1 - std::sqrt(-amount) / 10;
    Table t[3];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const double m = static_cast<double>(mean[c]);
            // Each channel stretches around its own mean. With m = 100 and k = 2, input 150 maps
            // to 200, and 30 maps to -40, which is clamped to 0.
            t[c][i] = Clamp255(Round(m + (i - m) * k));
        }
    // t is indexed in byte order blue, green, red, while MapChannels takes red first, hence the
    // reversed arguments.
    MapChannels(raster, t[2], t[1], t[0]);
}

}  // namespace mirovane
