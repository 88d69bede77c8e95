// The caption and watermark stages on a 24-megapixel photograph: the cost a
// run adds per image for a shadowed caption and a scaled, faded watermark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/codecs/image_io.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/text/caption.h"
#include "core/imageops/text/font.h"
#include "core/imageops/text/watermark.h"
#include "core/settings/settings.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

// Calls SyntheticPhoto with its default seed, so every call of the same size returns the same
// pixels and both benchmarks work on the same picture.
Raster Photo(int w, int h) {
    return SyntheticPhoto(w, h);
}

// Argument 1 draws the caption with a drop shadow and 0 without; text transparency is on at 20 in
// both, so the two rows differ only in the shadow.
void BM_TextCaption(benchmark::State& state) {
    const bool shadow = state.range(0) != 0;
    Settings settings;
    settings.SetSettingText("textalignment", "Bottom Right");
    settings.SetSettingText("textcaption", "[OrgFilename] (c) Mirovane");
    settings.SetSettingText("fontsize", "60");
    settings.SetSettingChecked("textdropshadow", shadow);
    settings.SetSettingChecked("enabletexttransparency", true);
    settings.SetSettingText("texttransparency", "20");
    // The one-row list gives ApplyTextCaption row 0 to draw the caption for.
    ImageList list;
    ImageEntry e;
    e.Col_Filename = "IMG_0001.jpg";
    e.Col_NewFilename = "IMG_0001.jpg";
    list.Append(e);
    const Raster photo = Photo(6000, 4000);
    WorkImage image, borderpic;
    for (auto _ : state) {
        // Clear and the 24-megapixel copy fall outside the timing; they restore the unmarked
        // photo, so each iteration captions a clean picture rather than one already captioned.
        state.PauseTiming();
        image.Clear();
        image.raster() = photo;
        state.ResumeTiming();
        ApplyTextCaption(image, borderpic, settings, list, 0);
        benchmark::DoNotOptimize(image.raster().Data());
    }
}
BENCHMARK(BM_TextCaption)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Watermark(benchmark::State& state) {
    // The random suffix names a fresh folder, which also becomes MIROVANE_CONFIG_DIR for the rest
    // of the process; the folder is removed after the loop.
    const fs::path dir = fs::temp_directory_path() / ("mirovane_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    setenv("MIROVANE_CONFIG_DIR", dir.c_str(), 1);
    const std::string path = (dir / "logo.png").string();
    {
        WorkImage logo;
        logo.raster() = Photo(1200, 600);
        SaveImage(path, logo, FileFormat::PNG);
    }
    Settings settings;
    settings.SetSettingText("watermarkalignment", "Bottom Right");
    settings.SetSettingText("watermarkimage", path);
    settings.SetSettingText("watermarkwidth", "800");
    settings.SetSettingChecked("watermarkdropshadow", state.range(0) != 0);
    const Raster photo = Photo(6000, 4000);
    // The cache outlives the loop, so the time covers repeated application of one watermark file
    // with the same cache, not a single first application.
    WatermarkCache cache;
    WorkImage image, borderpic;
    for (auto _ : state) {
        state.PauseTiming();
        image.Clear();
        image.raster() = photo;
        state.ResumeTiming();
        ApplyWatermark(image, borderpic, settings, cache);
        benchmark::DoNotOptimize(image.raster().Data());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_Watermark)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The raster is never reset, so each iteration draws the same line over the last one; only the
// measure-and-draw cost of a single 48-point bold line is timed.
void BM_MeasureAndDraw(benchmark::State& state) {
    Raster r(1200, 100, PixelFormat::ie24RGB);
    const FontSpec font{"Arial", 48, true, false};
    for (auto _ : state) {
        DrawText(r, font, kBlack, 0, 0, "The quick brown fox jumps over the lazy dog", kWhite);
        benchmark::DoNotOptimize(r.Data());
    }
}
BENCHMARK(BM_MeasureAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
