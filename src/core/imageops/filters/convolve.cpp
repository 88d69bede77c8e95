#include "core/imageops/filters/convolve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"

namespace mirovane {

namespace {

// One raster row widened by `reach` repeated edge pixels on each side, so a
// kernel column offset becomes a plain pointer offset.
class PaddedRow {
public:
    PaddedRow(int width, int reach)
        : width_(width), reach_(reach), bytes_((width + 2 * static_cast<size_t>(reach)) * 3) {}
    const uint8_t* Load(const uint8_t* row) {
        uint8_t* p = bytes_.data();
        for (int i = 0; i < reach_; ++i, p += 3) std::copy_n(row, 3, p);
        p = std::copy_n(row, static_cast<size_t>(width_) * 3, p);
        for (int i = 0; i < reach_; ++i, p += 3) std::copy_n(row + (static_cast<size_t>(width_) - 1) * 3, 3, p);
        return bytes_.data() + static_cast<size_t>(reach_) * 3;  // pixel 0
    }

private:
    int width_, reach_;
    std::vector<uint8_t> bytes_;
};

// Calls body(rows, acc, out, count) for every output row, with `rows[j]`
// pointing at pixel 0 of the padded source row y - reachY + j, `acc` a zeroed
// accumulator per byte and `out` the row's result, copied back once every row
// is done so that the source stays unchanged meanwhile.
template <typename Acc, typename Body>
void ForEachWindow(Raster& raster, int reachX, int reachY, int maxThreads, Body body) {
    const int width = raster.Width(), height = raster.Height();
    const size_t rowBytes = raster.RowBytes();
    std::vector<uint8_t> out(rowBytes * height);
    ParallelFor(
        height,
        [&](int begin, int end) {
            std::vector<PaddedRow> padded(2 * reachY + 1, PaddedRow(width, reachX));
            std::vector<const uint8_t*> rows(2 * reachY + 1);
            std::vector<Acc> acc(rowBytes);
            for (int y = begin; y < end; ++y) {
                for (int j = 0; j <= 2 * reachY; ++j)
                    rows[j] = padded[j].Load(raster.Row(std::clamp(y - reachY + j, 0, height - 1)));
                std::fill(acc.begin(), acc.end(), Acc{});
                body(rows.data(), acc.data(), out.data() + rowBytes * y, rowBytes);
            }
        },
        maxThreads);
    for (int y = 0; y < height; ++y) std::copy_n(out.data() + rowBytes * y, rowBytes, raster.Row(y));
}

}  // namespace

void Convolve(Raster& raster, const std::vector<double>& kernel, int width, int height, double factor) {
    if (width <= 0 || height <= 0 || width % 2 == 0 || height % 2 == 0 ||
        kernel.size() != static_cast<size_t>(width) * height)
        throw ImageError("Convolution kernel must have odd width and height matching its weights");
    if (factor == 0 || raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB});
    const int reachX = width / 2, reachY = height / 2;
    const int threads = raster.Where() == Location::ieFile ? 1 : 0;
    const auto store = [factor](double sum) {
        return static_cast<uint8_t>(std::clamp<long long>(Round(std::clamp(sum * factor, -1.0, 256.0)), 0, 255));
    };

    // Whole-number weights (the emboss kernel) sum exactly in integers, which
    // gives the same sums as doubles at a fraction of the cost, and the few
    // possible sums can be mapped through a table.
    int reach = 0;
    bool whole = true;
    for (double w : kernel) {
        whole = whole && w == std::trunc(w) && std::abs(w) <= 4096;
        if (whole) reach += static_cast<int>(std::abs(w)) * 255;
    }
    if (whole && reach <= 1 << 20) {
        const std::vector<int> weights(kernel.begin(), kernel.end());
        std::vector<uint8_t> result(2 * static_cast<size_t>(reach) + 1);
        for (int sum = -reach; sum <= reach; ++sum) result[sum + reach] = store(sum);
        const uint8_t* zero = result.data() + reach;
        ForEachWindow<int>(raster, reachX, reachY, threads,
                           [&](const uint8_t* const* rows, int* acc, uint8_t* dst, size_t count) {
                               for (int j = 0; j < height; ++j)
                                   for (int i = 0; i < width; ++i) {
                                       const int w = weights[static_cast<size_t>(j) * width + i];
                                       if (w == 0) continue;
                                       const uint8_t* src = rows[j] + static_cast<ptrdiff_t>(i - reachX) * 3;
                                       for (size_t n = 0; n < count; ++n) acc[n] += w * src[n];
                                   }
                               for (size_t n = 0; n < count; ++n) dst[n] = zero[acc[n]];
                           });
        return;
    }
    // Taps are summed in kernel order for every pixel, so each sum is the
    // same double whichever thread computes it.
    ForEachWindow<double>(raster, reachX, reachY, threads,
                          [&](const uint8_t* const* rows, double* acc, uint8_t* dst, size_t count) {
                              for (int j = 0; j < height; ++j)
                                  for (int i = 0; i < width; ++i) {
                                      const double w = kernel[static_cast<size_t>(j) * width + i];
                                      const uint8_t* src = rows[j] + static_cast<ptrdiff_t>(i - reachX) * 3;
                                      for (size_t n = 0; n < count; ++n) acc[n] += w * src[n];
                                  }
                              for (size_t n = 0; n < count; ++n) dst[n] = store(acc[n]);
                          });
}

const std::array<FilterPreset, 9>& FilterPresets() {
    static const std::array<FilterPreset, 9> presets = {{
        {"None", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
        {"Blur", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
        {"Edges", {1, 1, 1, 1, -8, 1, 1, 1, 1}, 1},
        {"Emboss", {-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},
        {"High Pass 1", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
        {"High Pass 2", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
        {"High Pass 3", {1, -2, 1, -2, 5, -2, 1, -2, 1}, 1},
        {"Low Pass 1", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 10},
        {"Low Pass 2", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
    }};
    return presets;
}

void ApplyFilter(Raster& raster, const FilterPreset& preset) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB});
    const int divisor = preset.divisor == 0 ? 1 : preset.divisor;
    // |sum| div divisor, clamped, for every possible sum.
    int reach = 0;
    for (int w : preset.kernel) reach += std::abs(w) * 255;
    std::vector<uint8_t> result(reach + 1);
    for (int s = 0; s <= reach; ++s) result[s] = static_cast<uint8_t>(std::clamp(s / divisor, 0, 255));
    ForEachWindow<int>(raster, 1, 1, 0, [&](const uint8_t* const* rows, int* acc, uint8_t* dst, size_t count) {
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const int w = preset.kernel[j * 3 + i];
                if (w == 0) continue;
                const uint8_t* src = rows[j] + (i - 1) * 3;
                for (size_t n = 0; n < count; ++n) acc[n] += w * src[n];
            }
        for (size_t n = 0; n < count; ++n) dst[n] = result[std::abs(acc[n])];
    });
}

void ApplyFilterPreset(Raster& raster, int index) {
    if (index < 0 || index >= static_cast<int>(FilterPresets().size()))
        throw ImageError("Unknown filter preset " + std::to_string(index));
    ApplyFilter(raster, FilterPresets()[index]);
}

}  // namespace mirovane
