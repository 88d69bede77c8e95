#pragma once
// The two adaptive quantisers behind QuantizeColors. Both take a raster of
// ie24RGB or ie32RGB (`bytesPerPixel` 3 or 4) with more distinct colours than
// `colors`, and fill a palette of at most `colors` entries and one index per
// pixel.

#include "core/imageops/raster/quantize.h"

namespace mirovane::quantize_detail {

// NeuQuant (Kohonen self-organising map), used for 128 colours or more;
// every pixel gets the nearest palette entry.
void NeuQuantColors(const Raster& rgb, int bytesPerPixel, int colors, PaletteImage& out);

// Variance-based box splitting on the 32 x 32 x 32 histogram of the top five
// bits per channel, used below 128 colours; every pixel gets its cell's box.
void BoxSplitColors(const Raster& rgb, int bytesPerPixel, int colors, PaletteImage& out);

}  // namespace mirovane::quantize_detail
