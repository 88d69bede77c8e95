#include "core/batch/exif_thumbnail.h"

#include <algorithm>

#include "core/codecs/image_io.h"
#include "core/imageops/geometry/resample.h"

namespace mirovane {

std::vector<uint8_t> MakeExifThumbnail(const Raster& raster) {
    if (raster.Empty()) return {};
    const double scale = std::min(1.0, std::min(static_cast<double>(kExifThumbnailSize) / raster.Width(),
                                                static_cast<double>(kExifThumbnailSize) / raster.Height()));
    const int width = std::max(1, static_cast<int>(raster.Width() * scale + 0.5));
    const int height = std::max(1, static_cast<int>(raster.Height() * scale + 0.5));
    // Resampled straight from the output, sparing a copy of it; the pixels do
    // not depend on the alpha channel, which the thumbnail drops.
    Raster thumb = Resampled(raster, width, height, TResampleFilter::rfTriangle);
    thumb.RemoveAlpha();
    ConvertToFormat(thumb, PixelFormat::ie24RGB);
    return EncodeJpegToMemory(thumb, kExifThumbnailQuality);
}

}  // namespace mirovane
