#pragma once
// Resample: the one resampler every size change uses (resizing, tiling,
// watermark scaling, thumbnails, preview copies).

#include <string>

#include "core/imageops/raster/raster.h"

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

// Round(n x ratio) the way sizes are scaled: the ratio held as a double, the
// product in extended precision, ties to even. 50 x 0.33 gives 17 (the
// product lies just above 16.5), where a double product would give 16.
long long RoundScaled(long long n, double ratio);

// Replaces `raster` by a resampled copy of the settled size (size
// normalisation, aspect fit, route by filter and format, alpha alongside).
void Resample(Raster& raster, int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio = false);

}  // namespace mirovane
