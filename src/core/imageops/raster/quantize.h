#pragma once
// Colour reduction of a 24-bit raster to a palette, without dithering:
// an exact palette when the colours fit, the grey ramp for grey images,
// NeuQuant for 128 colours or more, variance-based box splitting on a
// 32 x 32 x 32 histogram below 128.

#include <cstdint>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

struct PaletteImage {
    std::vector<RGB> palette;      // at most `colors` entries
    std::vector<uint8_t> indices;  // width x height, row by row
};

// `rgb` must be ie24RGB (or ie32RGB).
PaletteImage QuantizeColors(const Raster& rgb, int colors);

}  // namespace mirovane

namespace mirovane {

// Black and white by the 8 x 8 ordered dither of the colour-depth stage
// (levels from GreyLevel >> 2, pixels above 250 in all channels white);
// the raster becomes ie1g. Used by "1 Bit"/"2 Bits" and by CCITT TIFF output.
void DitherToBlackAndWhite(Raster& raster);

}  // namespace mirovane
