// A full batch run over 16 camera-sized JPEG photographs (12 to 24
// megapixels): "By Percentage" 50 with Lanczos3, saved as JPEG quality 75,
// with one row and with two rows in flight, with and without shrink-on-load.
// Beside it the floor: a bare libjpeg-turbo decode and full-size encode of
// the same files, one after another.
// The web export (fit 1600 x 1600, quality 80, EXIF kept, every core) with
// and without shrink-on-load, each run against the floor at quality 80
// measured just before it (x_floor: the runs' wall-clock time over the
// floors'; x_floor_cpu: the same for processor time).
// Reports images per second and the peak resident memory of the process so
// far (the runs go from the least to the most memory), next to the decoded
// size of the largest photograph.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    image.params.exif.present = true;
    image.params.exif.dateTimeOriginal = "2026:06:14 09:30:05";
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

const Photos& TestPhotos() {
    static const Photos photos;
    return photos;
}

void AddPhotos(ImageList& list, const Photos& photos) {
    for (int i = 0; i < kPhotos; ++i) {
        ImageEntry e;
        e.Col_Filename = PhotoName(i);
        e.Col_NewFilename = e.Col_Filename;
        e.Col_FilePath = photos.In();
        e.Col_ActualPath = photos.In();
        list.Append(e);
    }
}

// A JPEG run into the photographs' output folder, with or without shrink-on-load.
Settings JpegRun(const Photos& photos, bool fastShrink) {
    Settings settings;
    settings.SetSettingChecked("fastshrink", fastShrink);
    settings.SetSettingText("savefolder", photos.Out());
    settings.SetSettingText("imageformat", "JPEG");
    return settings;
}

// Arguments: 1 with shrink-on-load ("fastshrink"), 0 without; the rows in flight.
void BM_BatchRun16Photos(benchmark::State& state) {
    const Photos& photos = TestPhotos();
    Settings settings = JpegRun(photos, state.range(0) != 0);
    settings.SetSettingText("ResizingMethod", "By Percentage");
    settings.SetSettingText("percentage", "50");
    settings.SetSettingText("SamplingMethod", "Lanczos3");
    settings.SetSettingText("jpgquality", "75");
    ImageList list;
    AddPhotos(list, photos);
    RunObserver quiet;
    BatchRunner runner(settings, list, quiet);
    runner.SetJobs(static_cast<int>(state.range(1)));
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
BENCHMARK(BM_BatchRun16Photos)
    ->ArgNames({"fastshrink", "jobs"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 2})
    ->Args({0, 2})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

// One photograph through libjpeg-turbo alone: decode to BGR, encode at
// `quality` at full size into memory.
void DecodeEncode(const std::string& path, int quality = 75) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return;
    jpeg_decompress_struct d{};
    jpeg_error_mgr derr{};
    d.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t stride = static_cast<size_t>(d.output_width) * 3;
    std::vector<uint8_t> pixels(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    std::fclose(in);

    jpeg_compress_struct c{};
    jpeg_error_mgr cerr{};
    c.err = jpeg_std_error(&cerr);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels.data() + stride * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    std::free(out);
}

// The floor the runs are measured against.
void BM_Floor16PhotosDecodeEncode(benchmark::State& state) {
    const Photos& photos = TestPhotos();
    for (auto _ : state)
        for (int i = 0; i < kPhotos; ++i) DecodeEncode(photos.In() + PhotoName(i));
    state.SetItemsProcessed(state.iterations() * kPhotos);
    state.counters["images_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPhotos), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor16PhotosDecodeEncode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// Seconds of wall-clock time and of processor time (every thread of the
// process) since `start`: on a shared machine the second is what the work
// itself cost.
struct Spent {
    double wall = 0, cpu = 0;
};
struct Clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    Spent Since() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
    }
};

// The floor of the web export: the 16 photographs decoded and encoded at
// quality 80, one after another.
Spent WebExportFloor() {
    const Photos& photos = TestPhotos();
    const Clock start;
    for (int i = 0; i < kPhotos; ++i) DecodeEncode(photos.In() + PhotoName(i), 80);
    return start.Since();
}

// Argument: 1 with shrink-on-load ("fastshrink"), 0 without; one row in
// flight per core. The floor is measured again just before each run: this
// machine's speed drifts over a minute, and a floor taken long before the
// runs would compare them with a different machine.
void BM_WebExport16Photos(benchmark::State& state) {
    const Photos& photos = TestPhotos();
    Settings settings = JpegRun(photos, state.range(0) != 0);
    settings.SetSettingText("ResizingMethod", "Downsize By Pixels");
    settings.SetSettingText("resizewidth", "1600");
    settings.SetSettingText("resizeheight", "1600");
    settings.SetSettingChecked("keepratioaspect", true);
    settings.SetSettingText("jpgquality", "80");
    settings.SetSettingChecked("exifheader", true);
    ImageList list;
    AddPhotos(list, photos);
    RunObserver quiet;
    BatchRunner runner(settings, list, quiet);
    runner.SetJobs(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    Spent spent, floor;
    for (auto _ : state) {
        state.PauseTiming();
        const Spent bare = WebExportFloor();
        floor.wall += bare.wall;
        floor.cpu += bare.cpu;
        state.ResumeTiming();
        const Clock start;
        runner.StartBatch();
        const Spent run = start.Since();
        spent.wall += run.wall;
        spent.cpu += run.cpu;
        if (runner.LastRun().written != kPhotos) state.SkipWithError("not every photograph was written");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["floor_s"] = floor.wall / runs;
    state.counters["floor_cpu_s"] = floor.cpu / runs;
    state.counters["x_floor"] = spent.wall / floor.wall;
    state.counters["x_floor_cpu"] = spent.cpu / floor.cpu;
}
BENCHMARK(BM_WebExport16Photos)
    ->ArgName("fastshrink")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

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
