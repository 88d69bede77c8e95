// Colour reduction of a 12-megapixel photograph-like picture: the cost of
// "8 Bits" output and of GIF saving for a camera image.

#include <benchmark/benchmark.h>

#include "core/imageops/raster/quantize.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

const Raster& Photo() {
    static const Raster photo = SyntheticPhoto(4000, 3000);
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
