#pragma once
// Colour reduction of a 24-bit raster to a palette, without dithering:
// an exact palette when the colours fit, the grey ramp for grey images,
// NeuQuant for 128 colours or more, variance-based box splitting on a
// 32 x 32 x 32 histogram below 128.

#include <cstdint>
#include <vector>

#include "core/imageops/raster.h"

namespace mirovane {

struct PaletteImage {
    std::vector<RGB> palette;      // at most `colors` entries
    std::vector<uint8_t> indices;  // width x height, row by row
};

// `rgb` must be ie24RGB (or ie32RGB).
PaletteImage QuantizeColors(const Raster& rgb, int colors);

}  // namespace mirovane
