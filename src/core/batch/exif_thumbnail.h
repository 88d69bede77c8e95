#pragma once
// The EXIF thumbnail a processed image carries: the processed raster fitted
// into 160 x 160 pixels, aspect kept, triangle filter, as JPEG bytes.

#include <cstdint>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

inline constexpr int kExifThumbnailSize = 160;
inline constexpr int kExifThumbnailQuality = 75;

std::vector<uint8_t> MakeExifThumbnail(const Raster& raster);

}  // namespace mirovane
