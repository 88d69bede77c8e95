#pragma once
// The copy of a picture that the contact sheet keeps: reduced to fit
// 1920 x 1080. The run makes it on the row's own thread, from the processed
// picture itself, so that a large picture is never held twice.

#include "core/imageops/raster/raster.h"

namespace mirovane {

inline constexpr int kContactSheetMaxWidth = 1920, kContactSheetMaxHeight = 1080;

// Scales `width` x `height` to fit `maxWidth` x `maxHeight`, keeping the
// aspect ratio; a size within the box is enlarged only with `enlarge`.
void FitSizeInto(int& width, int& height, int maxWidth, int maxHeight, bool enlarge);

// True when `image` is within 1920 x 1080 and is kept as it is.
bool FitsContactSheet(const Raster& image);

// `image` reduced to fit 1920 x 1080 (never enlarged) without a full-size
// copy of it; an image within the limit comes back as it is.
Raster ReducedForContactSheet(const Raster& image);

}  // namespace mirovane
