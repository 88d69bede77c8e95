#pragma once
// The picture of a row's file for the grid's first column: the embedded EXIF
// thumbnail of a JPEG when there is one, else the cheapest decode the reader
// offers, fitted into 40 x 40 with the Lanczos3 filter keeping the aspect
// ratio (a smaller image is enlarged until one side reaches 40).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

inline constexpr int kThumbnailSize = 40;

// No picture when the file is missing or cannot be read; never throws for
// a bad file. A stop requested through the thread's stop token
// (core/common/cancel.h) ends it with CancelledError.
std::optional<Raster> MakeThumbnail(const std::string& path);

// Told of each picture as soon as it is made: the index of its path and the
// picture, or none when the file has none.
using ThumbnailMade = std::function<void(size_t index, std::optional<Raster> picture)>;

// The pictures of `paths` made on every thread of the worker pool. Each
// thread takes the next path in order, so the first paths (the rows at the
// top of the screen) come first. `made` is called once per path from the
// thread that made the picture, possibly on several threads at once. A bad
// file gives no picture and the others go on. A stop requested through the
// calling thread's stop token reaches every thread, even inside a decode:
// no path is started after it, and the call ends with CancelledError once
// every thread has returned.
void MakeThumbnails(const std::vector<std::string>& paths, const ThumbnailMade& made);

}  // namespace mirovane
