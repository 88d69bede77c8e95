#pragma once
// The soft shadow: a blurred, shifted copy of the alpha plane drawn under the
// image, optionally growing the canvas to hold it.

#include "core/common/color.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

void AddSoftShadow(Raster& raster, double radius, int offsetX, int offsetY, bool adaptSize, TColor shadowColor,
                   int intensity, int bgAlphaThreshold);

}  // namespace mirovane
