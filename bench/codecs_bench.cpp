// Load and save of a 24-megapixel JPEG (6000 x 4000), the size of a typical
// camera file, plus the parameters-only read used for thousands of files.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <filesystem>
#include <string>

#include "core/codecs/color_management.h"
#include "core/codecs/image_io.h"
#include "synthetic_photo.h"

namespace {

using namespace mirovane;

// Every case in this file works on this one size, 24 000 000 pixels, so their times can be set
// side by side.
constexpr int kWidth = 6000, kHeight = 4000;

// Each call draws the picture anew, so every benchmark calls it before its timed loop; the quality
// and dpi set here travel with the image into SaveImage.
WorkImage Picture() {
    WorkImage image;
    image.raster() = SyntheticPhoto(kWidth, kHeight);
    image.params.jpegQuality = 85;
    image.params.dpiX = image.params.dpiY = 300;
    return image;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("mirovane-bench-") + name)).string();
}

// Only encoding and writing are timed: the picture is drawn before the loop, and each iteration
// overwrites the same file, so the MB counter is the size of the last write in decimal megabytes.
void BM_SaveJpeg24MP(benchmark::State& state) {
    const WorkImage image = Picture();
    const std::string path = TempPath("save.jpg");
    for (auto _ : state) SaveImage(path, image, FileFormat::JPEG);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadJpeg24MP(benchmark::State& state) {
    const std::string path = TempPath("load.jpg");
    SaveImage(path, Picture(), FileFormat::JPEG);
    // The file is written once, before the loop; argument 0 loads with ieMemory, 1 with ieFile,
    // and each iteration starts from a fresh WorkImage.
    const Location where = state.range(0) ? Location::ieFile : Location::ieMemory;
    for (auto _ : state) {
        WorkImage image;
        image.location = where;
        LoadImage(path, image);
        benchmark::DoNotOptimize(image.raster().Data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadJpeg24MP)->Arg(0)->Arg(1)->ArgName("on_disk")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file decoded reduced by DCT scaling at N/8 (shrink-on-load), in
// processor time: 1/8, 1/4 and 1/2 have vector code in libjpeg-turbo, the
// other scales plain C.
void BM_LoadJpeg24MPAtScale(benchmark::State& state) {
    const std::string path = TempPath("scaled.jpg");
    SaveImage(path, Picture(), FileFormat::JPEG);
    // No UseRealTime at registration, so processor time is reported. The callback rounds up: for n
    // = 3 a 6000 x 4000 file asks for at least (18000 + 7) / 8 = 2250 by (12000 + 7) / 8 = 1500,
    // and n = 8 asks for the full size.
    const int n = static_cast<int>(state.range(0));
    const MinimumSize minimum = [n](int width, int height) {
        return std::pair<int, int>{(width * n + 7) / 8, (height * n + 7) / 8};
    };
    for (auto _ : state) {
        WorkImage image;
        LoadImage(path, image, FileFormat::Unknown, minimum);
        benchmark::DoNotOptimize(image.raster().Data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadJpeg24MPAtScale)->DenseRange(1, 8)->ArgName("eighths")->Unit(benchmark::kMillisecond);

void BM_LoadParametersJpeg24MP(benchmark::State& state) {
    const std::string path = TempPath("params.jpg");
    SaveImage(path, Picture(), FileFormat::JPEG);
    // The result goes through DoNotOptimize so that the call cannot be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(LoadParameters(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadParametersJpeg24MP)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Embedded profiles are applied at load: the common sRGB one and a wide
// gamut one (Adobe RGB primaries, gamma 2.2).
std::vector<uint8_t> ProfileBytes(bool wide) {
    cmsHPROFILE p;
    cmsToneCurve* curve = nullptr;
    if (wide) {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        curve = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        p = cmsCreateRGBProfile(&white, &primaries, curves);
    } else {
        p = cmsCreate_sRGBProfile();
    }
    // Serialized in two calls: the first, with no buffer, only reports the size; the second fills
    // a vector of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    // The one tone curve shared by all three channels is freed after the profile is closed; for
    // sRGB it stays null and nothing is freed.
    cmsCloseProfile(p);
    if (curve) cmsFreeToneCurve(curve);
    return bytes;
}

void BM_ApplyIccProfile24MP(benchmark::State& state) {
    const std::vector<uint8_t> profile = ProfileBytes(state.range(0) != 0);
    // Argument 0 embeds the sRGB profile, 1 the wide-gamut one; the raster is made once, outside
    // the timed loop.
    Raster raster = Picture().raster();
    for (auto _ : state) codecs::ApplyIccProfile(raster, profile);
}
BENCHMARK(BM_ApplyIccProfile24MP)->Arg(0)->Arg(1)->ArgName("wide")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
