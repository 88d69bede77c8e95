#pragma once
// Resample: the one resampler every size change uses (resizing, tiling,
// watermark scaling, thumbnails, preview copies).

#include <string>

#include "core/imageops/raster.h"

namespace mirovane {

// The numeric value is the position (the enumeration's order matters).
enum class TResampleFilter {
    rfNone,
    rfTriangle,
    rfHermite,
    rfBell,
    rfBSpline,
    rfLanczos3,
    rfMitchell,
    rfNearest,
    rfLinear,
    rfFastLinear,
    rfBilinear,
    rfBicubic,
    rfProjectBW,
    rfProjectWB,
};

// `SamplingMethod` text -> filter ("None" -> rfNone, "Lanczos3" -> rfLanczos3,
// "BiLinear" -> rfBilinear ...); an unknown text gives rfLanczos3.
TResampleFilter FilterFromText(const std::string& text);

// Replaces `raster` by a resampled copy of the settled size (size
// normalisation, aspect fit, route by filter and format, alpha alongside).
void Resample(Raster& raster, int newWidth, int newHeight, TResampleFilter filter,
              bool maintainAspectRatio = false);

}  // namespace mirovane
