// A full batch run over 16 camera-sized JPEG photographs (12 to 24
// megapixels): "By Percentage" 50 with Lanczos3, saved as JPEG quality 75.
// Reports images per second and the peak resident memory of the process,
// next to the decoded size of the largest photograph.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/batch/run_driver.h"
#include "core/codecs/image_io.h"
#include "core/imagelist/adding.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 16;

// Sizes from 4000 x 3000 (12 MP) up to 5656 x 4242 (24 MP).
int PhotoWidth(int i) {
    return 4000 + 1656 * i / (kPhotos - 1);
}
int PhotoHeight(int i) {
    return PhotoWidth(i) * 3 / 4;
}
std::string PhotoName(int i) {
    std::string name = "photo";
    name += std::to_string(i);
    name += ".jpg";
    return name;
}

// Photograph-like content, so that the JPEG files have the size and entropy
// of real photographs.
void WritePhoto(const std::string& path, int width, int height, uint32_t seed) {
    WorkImage image;
    image.raster() = SyntheticPhoto(width, height, seed);
    image.params.jpegQuality = 92;
    SaveImage(path, image, FileFormat::JPEG);
}

class Photos {
public:
    // The photographs are drawn in a child process, so that drawing them
    // does not count in this process's peak memory.
    Photos() : dir_(fs::temp_directory_path() / ("mirovane-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "in");
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0; i < kPhotos; ++i)
                WritePhoto((dir_ / "in" / PhotoName(i)).string(), PhotoWidth(i), PhotoHeight(i), 1234u + i);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ~Photos() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string In() const { return (dir_ / "in").string() + "/"; }
    std::string Out() const { return (dir_ / "out").string() + "/"; }

private:
    fs::path dir_;
};

double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_BatchRun16Photos(benchmark::State& state) {
    static const Photos photos;
    Settings settings;
    settings.SetSettingText("savefolder", photos.Out());
    settings.SetSettingText("ResizingMethod", "By Percentage");
    settings.SetSettingText("percentage", "50");
    settings.SetSettingText("SamplingMethod", "Lanczos3");
    settings.SetSettingText("imageformat", "JPEG");
    settings.SetSettingText("jpgquality", "75");
    ImageList list;
    for (int i = 0; i < kPhotos; ++i) {
        ImageEntry e;
        e.Col_Filename = PhotoName(i);
        e.Col_NewFilename = e.Col_Filename;
        e.Col_FilePath = photos.In();
        e.Col_ActualPath = photos.In();
        list.Append(e);
    }
    RunObserver quiet;
    BatchRunner runner(settings, list, quiet);
    const double beforeRun = PeakResidentMegabytes();
    for (auto _ : state) {
        runner.StartBatch();
        if (runner.LastRun().written != kPhotos) state.SkipWithError("not every photograph was written");
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
    state.counters["images_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPhotos), benchmark::Counter::kIsRate);
    const double largestDecodedMB = 3.0 * PhotoWidth(kPhotos - 1) * PhotoHeight(kPhotos - 1) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
    state.counters["peak_rss_before_run_MB"] = beforeRun;
    state.counters["largest_decoded_MB"] = largestDecodedMB;
}
BENCHMARK(BM_BatchRun16Photos)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// "Load Folders" over 10 000 files in 100 folders (with a few other files
// between them): the search and the rows, without the EXIF look-up.
void BM_AddFolder10000Files(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("mirovane-bench-tree-" + std::to_string(::getpid()));
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = root / ("day" + std::to_string(d)) / "raw";
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f) std::ofstream(folder / ("IMG_" + std::to_string(f) + ".JPG"));
        std::ofstream(folder / "notes.txt");
    }
    for (auto _ : state) {
        ImageList list;
        AddFolder(list, root.string(), true, false);
        if (list.Count() != 10000) state.SkipWithError("not every file was found");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_AddFolder10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
