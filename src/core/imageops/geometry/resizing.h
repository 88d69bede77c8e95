#pragma once
// The resizing stage: every `ResizingMethod`, cropping and framing.

#include <utility>

#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;

// Stage: reads ResizingMethod and its nested settings; `borderpic` is scratch
// (the "By Frame" canvas). Raises ConversionError / ImageError on failure.
void ApplyResizing(WorkImage& image, WorkImage& borderpic, const Settings& settings);

// Keeps the rectangle (x, y, width, height), clipped to the raster, alpha
// alongside. Does nothing when the clipped rectangle is empty or is the
// whole raster.
void Crop(Raster& raster, int x, int y, int width, int height);

// Shrink-on-load: the size of the smallest reduced decode the resizing stage
// can start from and still give its filter's result (1/4 when that is twice
// the size it will produce, 1/2 at 1.25 times); 0 x 0
// when the mode does not resample the whole picture (cropping, frames, "As
// Is"), for pixel-exact filters, and for setting texts the stage will refuse.
std::pair<int, int> ShrinkOnLoadMinimum(const Settings& settings, int width, int height);

}  // namespace mirovane
