// Grid thumbnails of 500 camera-sized JPEG photographs (4000 x 3000) without
// EXIF thumbnails: the time to fill a screenful of rows (13) and the whole
// list. BM_GridFill fills them as the grid's filler does, on every core with
// each picture handed to its row in the list by id; BM_Thumbnails makes them
// one after another on one thread, with the reduced decode the grid uses
// and, for comparison, with a full decode. The list is eight distinct
// photographs under 500 names (hard links), so the files are read from the
// page cache as on a second look at a folder. The fill's CPU time is the
// whole process's, every thread together.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/codecs/image_io.h"
#include "core/imagelist/image_list.h"
#include "core/imagelist/thumbnail.h"
#include "core/imageops/geometry/resample.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr int kDistinct = 8;
constexpr int kScreenfulRows = 13;

class Folder {
public:
    Folder() : dir_(fs::temp_directory_path() / ("mirovane-thumb-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        for (int i = 0; i < kDistinct; ++i) {
            WorkImage photo;
            photo.raster() = SyntheticPhoto(4000, 3000, 500u + i);
            photo.params.jpegQuality = 92;
            SaveImage(Path(i), photo, FileFormat::JPEG);
        }
        for (int i = kDistinct; i < kFiles; ++i) fs::create_hard_link(Path(i % kDistinct), Path(i));
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(int i) const { return (dir_ / ("IMG_" + std::to_string(1000 + i) + ".JPG")).string(); }

private:
    fs::path dir_;
};

const Folder& TheFolder() {
    static const Folder folder;
    return folder;
}

// A thumbnail from the picture decoded at full size.
bool FullDecodeThumbnail(const std::string& path) {
    WorkImage image;
    LoadImage(path, image);
    Resample(image.raster(), kThumbnailSize, kThumbnailSize, TResampleFilter::rfLanczos3, true);
    return !image.Empty();
}

// Arguments: the rows, 1 for the grid's reduced decode, 0 for a full decode.
void BM_Thumbnails(benchmark::State& state) {
    const Folder& folder = TheFolder();
    const int rows = static_cast<int>(state.range(0));
    const bool reduced = state.range(1) != 0;
    for (auto _ : state)
        for (int i = 0; i < rows; ++i)
            if (!(reduced ? MakeThumbnail(folder.Path(i)).has_value() : FullDecodeThumbnail(folder.Path(i))))
                state.SkipWithError("a thumbnail was not made");
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_Thumbnails)
    ->ArgNames({"rows", "reduced"})
    ->Args({kScreenfulRows, 1})
    ->Args({kScreenfulRows, 0})
    ->Args({kFiles, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Argument: the rows filled, from the top of a list of all the files.
void BM_GridFill(benchmark::State& state) {
    const Folder& folder = TheFolder();
    const int rows = static_cast<int>(state.range(0));
    ImageList list;
    std::vector<RowId> ids;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path path = folder.Path(i);
        ImageEntry entry;
        entry.Col_Filename = path.filename().string();
        entry.Col_FilePath = path.parent_path().string() + "/";
        ids.push_back(list.Row(list.Append(std::move(entry))).id);
        if (i < rows) paths.push_back(path.string());
    }
    std::atomic<int> missing{0};
    for (auto _ : state) {
        MakeThumbnails(paths, [&](size_t i, std::optional<Raster> picture) {
            if (!picture) ++missing;
            list.SetThumbOf(ids[i], picture ? std::make_shared<const Raster>(std::move(*picture)) : nullptr);
        });
        if (missing > 0) {
            state.SkipWithError("a thumbnail was not made");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GridFill)
    ->ArgNames({"rows"})
    ->Arg(kScreenfulRows)
    ->Arg(kFiles)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
