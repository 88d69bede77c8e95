/*
 * Resizes a raster three ways without a kernel: nearest neighbour, a separable fast linear
 * interpolator, and a 1-bit projection that marks a destination pixel when any source pixel it
 * covers is inked. The fast linear route builds one LinearAxis per axis with MakeLinearAxis. It
 * then runs LinearLine along each source row into an int32 intermediate image DW*channels wide and
 * SH tall. A second pass combines whole intermediate rows vertically and clamps into the
 * destination. Both passes stop early on a stop request and raise it through ThrowIfStopped.
 */
#include "core/imageops/geometry/resample_simple.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"

namespace mirovane {

namespace {

// Destination i reads Trunc(i x src / dst), the product taken first: a
// precomputed src / dst ratio can land a hair below an exact position and
// take the pixel before it.
std::vector<int> NearestMap(int src, int dst) {
    // Example src=3, dst=5: i*3/5 gives 0, 0, 1, 1, 2.
    std::vector<int> map(dst);
    for (int i = 0; i < dst; ++i)
        map[i] = static_cast<int>(std::min<long long>(static_cast<long long>(i) * src / dst, src - 1));
    return map;
}

// One axis of the fast linear interpolator: the source samples each
// destination reads and how it combines them.
struct LinearAxis {
    enum class Mode { Copy, Enlarge, Reduce } mode = Mode::Copy;
    std::vector<int> a, b;         // Enlarge: the two samples; Reduce: first and last sample
    std::vector<double> fraction;  // Enlarge only
};

// Copy mode leaves all vectors empty, so LinearLine reads sample i directly. Enlarge maps
// destination i to p = i*S/D. Example S=3, D=4, i=1, p=0.75: the horizontal axis rounds to base 1
// (a=1, b=2, fraction -0.25, so the mix reaches outside a..b), while the vertical axis truncates
// to base 0 (a=0, b=1, fraction 0.75).
LinearAxis MakeLinearAxis(int S, int D, bool horizontal) {
    LinearAxis axis;
    if (S == D) return axis;
    const double scale = static_cast<double>(D) / S;
    axis.a.resize(D);
    axis.b.resize(D);
    if (D > S) {
        axis.mode = LinearAxis::Mode::Enlarge;
        axis.fraction.resize(D);
        for (int i = 0; i < D; ++i) {
            const double p = i / scale;
            const int base = horizontal ? static_cast<int>(std::min<long long>(Round(p), S - 1))
                                        : std::min(static_cast<int>(Trunc(p)), S - 1);
            axis.a[i] = base;
            axis.b[i] = std::min(base + 1, S - 1);
            axis.fraction[i] = p - base;
        }
    } else {
        // Reduce averages samples a..b. Example S=9, D=4: i/scale is i*2.25, so i=0 spans 0..2.
        // For the last i=3, min(i+1, D-1)=3 gives b=Round(6.75)=7=a, a single sample.
        axis.mode = LinearAxis::Mode::Reduce;
        const double epsilon = horizontal ? 1e-10 : 0;
        for (int i = 0; i < D; ++i) {
            axis.a[i] = std::min(static_cast<int>(Round(i / scale)), S - 1);
            // Clamping to at least a keeps b-a+1 >= 1 for the division in the Reduce step. The
            // horizontal epsilon pushes an exact half such as 2.5 upward before rounding.
            axis.b[i] = std::clamp(static_cast<int>(Round(std::min(i + 1, D - 1) / scale + epsilon)), axis.a[i], S - 1);
        }
    }
    return axis;
}

// One line along an axis.
// `get(i)` reads source sample i of the line, `put(i, v)` writes destination i.
template <typename Get, typename Put>
void LinearLine(const LinearAxis& axis, int D, Get get, Put put) {
    switch (axis.mode) {
        case LinearAxis::Mode::Copy:
            for (int i = 0; i < D; ++i) put(i, get(i));
            break;
        case LinearAxis::Mode::Enlarge:
            for (int i = 0; i < D; ++i) {
                const long long a = get(axis.a[i]), b = get(axis.b[i]);
                // With a negative fraction the result can leave the range of a and b, for example
                // below 0. This is why the first pass keeps int32 values and clamps only when
                // writing the destination.
                put(i, Round(a + axis.fraction[i] * static_cast<double>(b - a)));
            }
            break;
        case LinearAxis::Mode::Reduce:
            for (int i = 0; i < D; ++i) {
                long long sum = 0;
                for (int j = axis.a[i]; j <= axis.b[i]; ++j) sum += get(j);
                // Integer division truncates the box mean.
                put(i, sum / (axis.b[i] - axis.a[i] + 1));
            }
            break;
    }
}

template <typename T>
void FastLinearSamples(const Raster& src, Raster& dst, int channels) {
    const int SW = src.Width(), SH = src.Height(), DW = dst.Width(), DH = dst.Height();
    const LinearAxis ax = MakeLinearAxis(SW, DW, true);
    const LinearAxis ay = MakeLinearAxis(SH, DH, false);
    // Upper clamp bound of the sample type: 255 for 8-bit samples, 65535 for 16-bit.
    const long long maxValue = sizeof(T) == 1 ? 255 : 65535;
    // Horizontal pass into 32-bit intermediates, clamped only at the end.
    std::vector<int32_t> mid(static_cast<size_t>(DW) * channels * SH);
    // One intermediate row holds DW pixels of interleaved channels, the same layout as the
    // destination row.
    const size_t midStride = static_cast<size_t>(DW) * channels;
    const std::stop_token stop = CurrentStopToken();
    ParallelFor(SH, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Checked every 64 rows. The return only ends this chunk, and ThrowIfStopped after the
            // pass raises the stop for the whole call.
            if (y % 64 == 0 && stop.stop_requested()) return;
            const T* s = reinterpret_cast<const T*>(src.Row(y));
            int32_t* m = mid.data() + y * midStride;
            for (int c = 0; c < channels; ++c)
                LinearLine(
                    ax, DW, [&](int i) -> long long { return s[i * channels + c]; },
                    [&](int i, long long v) { m[i * channels + c] = static_cast<int32_t>(v); });
        }
    });
    ThrowIfStopped();
    // Vertical pass a whole row at a time.
    ParallelFor(DH, [&](int y0, int y1) {
        // Accumulator per worker chunk, reset for each destination row.
        std::vector<long long> sum(midStride);
        for (int i = y0; i < y1; ++i) {
            if (i % 64 == 0 && stop.stop_requested()) return;
            T* d = reinterpret_cast<T*>(dst.Row(i));
            auto put = [&](size_t x, long long v) { d[x] = static_cast<T>(std::clamp<long long>(v, 0, maxValue)); };
            // The same three modes as LinearLine, applied to whole intermediate rows so each row
            // is read contiguously.
            if (ay.mode == LinearAxis::Mode::Copy) {
                const int32_t* m = mid.data() + i * midStride;
                for (size_t x = 0; x < midStride; ++x) put(x, m[x]);
            } else if (ay.mode == LinearAxis::Mode::Enlarge) {
                const int32_t* a = mid.data() + ay.a[i] * midStride;
                const int32_t* b = mid.data() + ay.b[i] * midStride;
                const double f = ay.fraction[i];
                for (size_t x = 0; x < midStride; ++x) put(x, Round(a[x] + f * static_cast<double>(b[x] - a[x])));
            } else {
                std::fill(sum.begin(), sum.end(), 0);
                for (int j = ay.a[i]; j <= ay.b[i]; ++j) {
                    const int32_t* m = mid.data() + j * midStride;
                    for (size_t x = 0; x < midStride; ++x) sum[x] += m[x];
                }
                const long long n = ay.b[i] - ay.a[i] + 1;
                for (size_t x = 0; x < midStride; ++x) put(x, sum[x] / n);
            }
        }
    });
    ThrowIfStopped();
}

}  // namespace

Raster NearestNeighbour(const Raster& src, int width, int height) {
    // The palette is copied, so indexed formats keep their meaning.
    Raster dst(width, height, src.Format(), src.Where());
    dst.palette = src.palette;
    const std::vector<int> xs = NearestMap(src.Width(), width);
    const std::vector<int> ys = NearestMap(src.Height(), height);
    const bool bits = src.Format() == PixelFormat::ie1g;
    const size_t bpp = bits ? 0 : RowBytesFor(src.Format(), 1);
    ParallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = src.Row(ys[y]);
            uint8_t* d = dst.Row(y);
            // 1-bit rows are most-significant-bit first. Destination x=10 is byte 1, mask 0x80>>2
            // = 0x20. Only set source bits are ORed in.
            if (bits) {
                for (int x = 0; x < width; ++x)
                    if (s[xs[x] >> 3] & (0x80 >> (xs[x] & 7))) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                for (int x = 0; x < width; ++x) std::memcpy(d + x * bpp, s + xs[x] * bpp, bpp);
            }
        }
    });
    return dst;
}

Raster FastLinear(const Raster& src, int width, int height) {
    Raster dst(width, height, src.Format(), src.Where());
    // Channel count and sample type per format. Any other format throws before anything is
    // computed.
    switch (src.Format()) {
        case PixelFormat::ie8g:
            FastLinearSamples<uint8_t>(src, dst, 1);
            break;
        case PixelFormat::ie24RGB:
            FastLinearSamples<uint8_t>(src, dst, 3);
            break;
        case PixelFormat::ie16g:
            FastLinearSamples<uint16_t>(src, dst, 1);
            break;
        default:
            throw ImageError("Fast linear resampling needs a grey or 24-bit image");
    }
    return dst;
}

Raster Project(const Raster& src, int width, int height, bool blackOnWhite) {
    const int SW = src.Width(), SH = src.Height();
    // Inked source pixels: all three channels below 128 (black on white) or above 128.
    std::vector<uint8_t> ink(static_cast<size_t>(SW) * SH);
    ParallelFor(SH, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < SW; ++x) {
                const RGB c = src.PixelRGB(x, y);
                ink[static_cast<size_t>(y) * SW + x] =
                    blackOnWhite ? (c.r < 128 && c.g < 128 && c.b < 128) : (c.r > 128 && c.g > 128 && c.b > 128);
            }
    });
    // Destination k covers source c(k-1)..c(k), c(k) = Trunc(k * S / D); 0 covers 0 only.
    auto covered = [](int S, int D) {
        std::vector<int> edge(D);
        for (int k = 0; k < D; ++k) edge[k] = std::min(static_cast<int>(Trunc(static_cast<double>(k) * S / D)), S - 1);
        return edge;
    };
    const std::vector<int> cx = covered(SW, width), cy = covered(SH, height);
    Raster dst(width, height, PixelFormat::ie1g, src.Where());
    ParallelFor(height, [&](int y0, int y1) {
        // columns[x] becomes the OR of ink over the source rows of destination row j. Each
        // destination pixel then ORs its span of columns.
        std::vector<uint8_t> columns(SW);
        for (int j = y0; j < y1; ++j) {
            std::fill(columns.begin(), columns.end(), 0);
            for (int y = j == 0 ? 0 : cy[j - 1]; y <= cy[j]; ++y)
                for (int x = 0; x < SW; ++x) columns[x] |= ink[static_cast<size_t>(y) * SW + x];
            uint8_t* d = dst.Row(j);
            for (int k = 0; k < width; ++k) {
                uint8_t any = 0;
                for (int x = k == 0 ? 0 : cx[k - 1]; x <= cx[k]; ++x) any |= columns[x];
                // 1 is white: black-on-white starts white, white-on-black starts black.
                const bool white = blackOnWhite ? !any : any;
                if (white) d[k >> 3] |= static_cast<uint8_t>(0x80 >> (k & 7));
            }
        }
    });
    return dst;
}

}  // namespace mirovane
