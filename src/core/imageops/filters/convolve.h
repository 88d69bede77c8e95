#pragma once
// Convolution with a free kernel and with the 3 x 3 filter presets. Both
// read the unchanged image for every output pixel, repeat the edge rows and
// columns past the border, work on ie24RGB (converting first) and leave the
// alpha plane alone. Results never depend on how rows are split.

#include <array>
#include <string>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

// `kernel` holds width x height weights row by row, top row first; both sizes
// are odd and the middle weight applies to the pixel itself. Each channel
// becomes clamp(Round(sum x factor), 0, 255). Nothing happens when the
// factor is 0. Rows are split over the worker pool, except for a file-backed
// raster, which is done on one thread. ImageError for a kernel whose sizes
// are not positive and odd or do not match its weights.
void Convolve(Raster& raster, const std::vector<double>& kernel, int width, int height, double factor);

// A 3 x 3 integer filter: rows above, own, below; a divisor of 0 counts as 1.
struct FilterPreset {
    std::string name;
    std::array<int, 9> kernel;
    int divisor;
};

// "None", "Blur", "Edges", "Emboss", "High Pass 1".."3", "Low Pass 1", "Low Pass 2".
const std::array<FilterPreset, 9>& FilterPresets();

// Each channel becomes clamp(|sum| div divisor, 0, 255).
void ApplyFilter(Raster& raster, const FilterPreset& preset);

// ApplyFilter with FilterPresets()[index]; ImageError for an unknown index.
void ApplyFilterPreset(Raster& raster, int index);

}  // namespace mirovane
