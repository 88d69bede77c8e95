// Colour reduction of a 12-megapixel photograph-like picture: the cost of
// "8 Bits" output and of GIF saving for a camera image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "core/imageops/quantize.h"

namespace mirovane {
namespace {

// 4000 x 3000 with smooth gradients, a sky-like band and sensor-like noise:
// around a million distinct colours, as a photograph has.
const Raster& Photo() {
    static const Raster photo = [] {
        const int width = 4000, height = 3000;
        Raster r(width, height, PixelFormat::ie24RGB);
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            uint8_t* p = r.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28) - 8;
                const double fx = double(x) / width, fy = double(y) / height;
                auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
                const double sky = fy < 0.4 ? 1.0 : 0.0;
                p[2] = clamp(90 + 120 * fx * (1 - sky) + 60 * sky + noise);
                p[1] = clamp(110 + 90 * std::sin(5 * fy + 2 * fx) * (1 - sky) + 100 * sky + noise);
                p[0] = clamp(60 + 40 * fy + 170 * sky + noise);
            }
        }
        return r;
    }();
    return photo;
}

void BM_Quantize12MegapixelsTo(benchmark::State& state) {
    const Raster& photo = Photo();
    const int colors = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PaletteImage q = QuantizeColors(photo, colors);
        benchmark::DoNotOptimize(q.indices.data());
    }
}
BENCHMARK(BM_Quantize12MegapixelsTo)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dither12Megapixels(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Raster copy = Photo();
        state.ResumeTiming();
        DitherToBlackAndWhite(copy);
        benchmark::DoNotOptimize(copy.Data());
    }
}
BENCHMARK(BM_Dither12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
