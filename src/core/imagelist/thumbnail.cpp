#include "core/imagelist/thumbnail.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <system_error>

#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imageops/geometry/resample.h"

namespace mirovane {

std::optional<Raster> MakeThumbnail(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    try {
        Raster picture = LoadThumbnail(path, kThumbnailSize, kThumbnailSize);
        if (picture.Empty()) return std::nullopt;
        Resample(picture, kThumbnailSize, kThumbnailSize, TResampleFilter::rfLanczos3, true);
        return picture;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void MakeThumbnails(const std::vector<std::string>& paths, const ThumbnailMade& made) {
    // Pool threads have no stop token of their own: each band installs the
    // caller's, so the decoders deep inside see the stop too.
    const std::stop_token stop = CurrentStopToken();
    std::atomic<size_t> next{0};
    const int threads = static_cast<int>(std::min<size_t>(paths.size(), static_cast<size_t>(WorkerCount())));
    // One band per thread; the bands share one queue of paths rather than a
    // block each, so the rows are made from the top down whatever the split.
    ParallelFor(threads, [&](int, int) {
        const StopScope scope(stop);
        for (size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < paths.size();)
            made(i, MakeThumbnail(paths[i]));
    });
    ThrowIfStopped();
}

}  // namespace mirovane
