#pragma once
// Neighbourhood filters: Gaussian blur and sharpening. Both change the raster
// in place, read only the unchanged image for every output pixel, leave the
// alpha plane alone and convert to an accepted format first (EnsureFormat).
// Results never depend on how rows are split over threads.

#include <cstddef>
#include <cstdint>

#include "core/imageops/raster/raster.h"

namespace mirovane {

// Gaussian blur with standard deviation `radius`: a 201-tap kernel in 16-bit
// fixed point, cut to the taps whose weight is not 0, applied to rows and
// then to columns; samples past an edge repeat the edge sample. Nothing
// happens when radius <= 0. Accepts ie8g, ie24RGB.
void Blur(Raster& raster, double radius);

// The same blur on `height` rows of `width` pixels of `channels` interleaved
// bytes, `stride` bytes apart (an alpha plane is 1 channel, stride = width).
void BlurBytes(uint8_t* data, int width, int height, int channels, size_t stride, double radius);

// Pushes every channel away from the mean of its neighbourhood: the window of
// `neighbourhood` div 2 pixels around the pixel, clipped to the image, minus
// its centre row and centre column. c' = clamp(Trunc(c + (c - mean) x
// intensity / 10)). Accepts ie24RGB, ie32RGB.
void Sharpen(Raster& raster, int intensity, int neighbourhood);

}  // namespace mirovane
