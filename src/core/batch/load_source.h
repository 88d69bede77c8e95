#pragma once
// Loading a row's source file the way the runs do.

#include <string>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

// Loads `path` into `image` by its extension first, then once more by its
// content. The error of the last attempt is raised when both fail.
void LoadSource(const std::string& path, WorkImage& image);

}  // namespace mirovane
