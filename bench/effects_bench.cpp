// Each effect of the effects stage on a 12-megapixel colour picture, with the
// arguments the stage uses. The copy each operation works on is made outside
// the timed part.

#include <benchmark/benchmark.h>

#include <functional>

#include "core/imageops/geometry/canvas.h"
#include "core/imageops/color/color_ops.h"
#include "core/imageops/filters/convolve.h"
#include "core/imageops/filters/filters.h"
#include "core/imageops/color/hsv.h"
#include "core/imageops/filters/shadow.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

// Drawn once, on first use, and shared by every benchmark: 4000 x 3000 = 12 000 000 pixels, the
// count each iteration reports as items.
const Raster& Photo() {
    static const Raster photo = SyntheticPhoto(4000, 3000, 777);
    return photo;
}

// Each iteration copies the shared photo with timing paused, so every effect starts from the same
// unaltered picture and only the effect itself is timed; DoNotOptimize keeps its result alive.
void Time(benchmark::State& state, const std::function<void(Raster&)>& effect) {
    for (auto _ : state) {
        state.PauseTiming();
        Raster r = Photo();
        state.ResumeTiming();
        effect(r);
        benchmark::DoNotOptimize(r.Data());
    }
    state.SetItemsProcessed(state.iterations() * 12000000LL);
}

// The body becomes the block of a capture-free lambda on the copy r, so every argument is a
// constant; the semicolon at each use closes the BENCHMARK statement.
#define EFFECT_BENCHMARK(name, body)          \
    void BM_##name(benchmark::State& state) { \
        Time(state, [](Raster & r) body);     \
    }                                         \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

EFFECT_BENCHMARK(Blur4, { Blur(r, 4.0); });
EFFECT_BENCHMARK(Blur8, { Blur(r, 8.0); });
EFFECT_BENCHMARK(Sharpen10x4, { Sharpen(r, 10, 4); });
EFFECT_BENCHMARK(Sharpen20x8, { Sharpen(r, 20, 8); });
EFFECT_BENCHMARK(Negative, { Negative(r); });
EFFECT_BENCHMARK(ColorizeSepia, { Colorize(r, 40, 54, 1.1); });
// The two steps run on the same copy and are timed as one effect.
EFFECT_BENCHMARK(OldPhoto, {
    IntensityRGBAll(r, 1, 40, 30);
    HSVvar(r, 0, 0, -10);
});
EFFECT_BENCHMARK(ConvolveEmboss, { Convolve(r, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 3, 3, 1.0); });
EFFECT_BENCHMARK(FilterPresetEmboss, { ApplyFilterPreset(r, 3); });
EFFECT_BENCHMARK(ConvertToGray, { ConvertToGray(r); });
EFFECT_BENCHMARK(HistAutoEqualize, { HistAutoEqualize(r); });
EFFECT_BENCHMARK(RemoveRedEyes, { RemoveRedEyes(r); });
EFFECT_BENCHMARK(HSVvarBrightness, { HSVvar(r, 0, 0, 8); });
EFFECT_BENCHMARK(Contrast, { Contrast(r, 8); });
EFFECT_BENCHMARK(RoundImage, { RoundImage(r, 200, 200); });
// The shadow and the flattening onto white are timed together.
EFFECT_BENCHMARK(DropShadow, {
    AddSoftShadow(r, 5, 5, 5, true, kBlack, 50, 128);
    RemoveAlphaChannel(r, true, kWhite);
});
EFFECT_BENCHMARK(MakeTile3x3, { MakeTile(r, 3, 3); });

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
