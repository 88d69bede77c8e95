#pragma once
// Loading a row's source file the way the runs and the contact sheet do.

#include <string>

#include "core/codecs/image_io.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

// Loads `path` into `image` by its extension first, then once more by its
// content when that names another format: the same reader never runs twice
// on a file. With `minimumSize` a JPEG is decoded no larger than the caller
// needs (shrink-on-load). The error of the last attempt is raised when both
// fail; a stop request (CancelledError) is raised at once.
void LoadSource(const std::string& path, WorkImage& image, const MinimumSize& minimumSize = {});

}  // namespace mirovane
