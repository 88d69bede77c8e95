#include "core/imagelist/thumbnail.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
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

}  // namespace mirovane
