#pragma once
// The picture of a row's file for the grid's first column: the embedded EXIF
// thumbnail of a JPEG when there is one, else the cheapest decode the reader
// offers, fitted into 40 x 40 with the Lanczos3 filter keeping the aspect
// ratio (a smaller image is enlarged until one side reaches 40).

#include <optional>
#include <string>

#include "core/imageops/raster/raster.h"

namespace mirovane {

inline constexpr int kThumbnailSize = 40;

// No picture when the file is missing or cannot be read; never throws for
// a bad file. A stop requested through the thread's stop token
// (core/common/cancel.h) ends it with CancelledError.
std::optional<Raster> MakeThumbnail(const std::string& path);

}  // namespace mirovane
