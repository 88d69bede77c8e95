#include "core/imageops/filters/filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/common/numbers.h"
#include "core/common/parallel.h"

namespace mirovane {

namespace {

constexpr int kTaps = 201;
constexpr int kCentre = 100;

// Fixed-point Gaussian weights (sum about 65536) and the effective radius:
// the outermost offset whose pair of weights is not both 0 (at least 1).
struct BlurKernel {
    int weight[kTaps];
    int radius;
};

BlurKernel MakeKernel(double sigma) {
    double k[kTaps];
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double d = (i - kCentre) / sigma;
        k[i] = std::exp(-d * d / 2);
        sum += k[i];
    }
    BlurKernel kernel;
    for (int i = 0; i < kTaps; ++i) kernel.weight[i] = static_cast<int>(Round(k[i] * 65536 / sum));
    kernel.radius = kCentre;
    while (kernel.radius > 1 && kernel.weight[kCentre + kernel.radius] == 0 &&
           kernel.weight[kCentre - kernel.radius] == 0)
        --kernel.radius;
    return kernel;
}

// The one loop the blur spends its time in. 32-bit multiplies vectorise far
// better with AVX2, so on x86-64 it is also built for that and picked at run
// time (not under ThreadSanitizer, whose instrumented ifunc resolver would
// run before the sanitizer is up); integer results are the same either way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void AddWeighted(int* acc, const uint8_t* a, const uint8_t* b, int weight, size_t count) {
    for (size_t i = 0; i < count; ++i) acc[i] += weight * (a[i] + b[i]);
}

// acc[i] = sum over offsets d of weight[d] * at(d)[i], the kernel being
// symmetric so each pair of samples shares one multiplication.
template <typename Sample>
void Accumulate(const BlurKernel& kernel, int* acc, size_t count, Sample at) {
    const int* w = kernel.weight + kCentre;
    const uint8_t* centre = at(0);
    for (size_t i = 0; i < count; ++i) acc[i] = w[0] * centre[i];
    for (int d = 1; d <= kernel.radius; ++d)
        if (w[d] != 0) AddWeighted(acc, at(-d), at(d), w[d], count);
}

void Store(const int* acc, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((acc[i] + 32768) >> 16);
}

}  // namespace

void BlurBytes(uint8_t* data, int width, int height, int channels, size_t stride, double radius) {
    if (!(radius > 0) || width <= 0 || height <= 0) return;  // also refuses NaN
    const BlurKernel kernel = MakeKernel(radius);
    const int r = kernel.radius;
    const size_t rowBytes = static_cast<size_t>(width) * channels;

    // Rows: each row is extended by r repeated end pixels on both sides.
    std::vector<uint8_t> across(rowBytes * height);
    ParallelFor(height, [&](int begin, int end) {
        std::vector<uint8_t> padded((static_cast<size_t>(width) + 2 * r) * channels);
        std::vector<int> acc(rowBytes);
        for (int y = begin; y < end; ++y) {
            const uint8_t* src = data + stride * y;
            uint8_t* p = padded.data();
            for (int i = 0; i < r; ++i, p += channels) std::copy_n(src, channels, p);
            p = std::copy_n(src, rowBytes, p);
            for (int i = 0; i < r; ++i, p += channels) std::copy_n(src + rowBytes - channels, channels, p);
            const uint8_t* origin = padded.data() + static_cast<size_t>(r) * channels;
            Accumulate(kernel, acc.data(), rowBytes,
                       [&](int d) { return origin + static_cast<ptrdiff_t>(d) * channels; });
            Store(acc.data(), rowBytes, across.data() + rowBytes * y);
        }
    });
    // Columns: whole rows at a time, rows past the top or bottom repeated.
    ParallelFor(height, [&](int begin, int end) {
        std::vector<int> acc(rowBytes);
        for (int y = begin; y < end; ++y) {
            Accumulate(kernel, acc.data(), rowBytes,
                       [&](int d) { return across.data() + rowBytes * std::clamp(y + d, 0, height - 1); });
            Store(acc.data(), rowBytes, data + stride * y);
        }
    });
}

void Blur(Raster& raster, double radius) {
    if (!(radius > 0) || raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie8g, PixelFormat::ie24RGB});
    const int channels = raster.Format() == PixelFormat::ie8g ? 1 : 3;
    BlurBytes(raster.Data(), raster.Width(), raster.Height(), channels, raster.RowBytes(), radius);
}

}  // namespace mirovane
