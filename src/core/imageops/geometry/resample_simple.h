#pragma once
// The resampler's routes that need no kernel: nearest neighbour (rfNone),
// the fast linear interpolator (rfFastLinear) and the two 1-bit projections
// (rfProjectBW, rfProjectWB). Each returns a new raster of the given size.

#include "core/imageops/raster/raster.h"

namespace mirovane {

// Top-left aligned nearest neighbour; any pixel format, palette copied.
Raster NearestNeighbour(const Raster& src, int width, int height);

// rfFastLinear on ie8g, ie16g or ie24RGB (other formats: convert first).
// The result has the source's format.
Raster FastLinear(const Raster& src, int width, int height);

// rfProjectBW (`blackOnWhite`) or rfProjectWB: an ie1g result where a pixel
// takes the ink colour when any source pixel it covers is inked.
Raster Project(const Raster& src, int width, int height, bool blackOnWhite);

}  // namespace mirovane
