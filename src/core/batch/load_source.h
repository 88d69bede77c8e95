#pragma once
// Loading a row's source file the way the runs do.

#include <string>

#include "core/codecs/image_io.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

// Loads `path` into `image` by its extension first, then once more by its
// content. The error of the last attempt is raised when both fail.
// With `minimumSize`, a file the reader can decode reduced (shrink-on-load)
// is decoded no smaller than that asks for.
void LoadSource(const std::string& path, WorkImage& image, const MinimumSize& minimumSize = {});

}  // namespace mirovane
