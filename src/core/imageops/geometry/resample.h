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

// The size Resample settles on for a SW x SH source: sides normalised (-1
// derives a side from the other, 0 keeps it, magnitudes, at least 1), then
// fitted into the box keeping the source's ratio when asked.
struct ResampleSize {
    long long width, height;
};
ResampleSize SettledResampleSize(long long newWidth, long long newHeight, long long SW, long long SH,
                                 bool maintainAspectRatio);

// Replaces `raster` by a resampled copy of the settled size (size
// normalisation, aspect fit, route by filter and format, alpha alongside).
void Resample(Raster& raster, int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio = false);

// A resampled copy of `source` at the settled size (no aspect fit), made
// without copying the source first; the source itself when the size stays.
Raster Resampled(const Raster& source, int newWidth, int newHeight, TResampleFilter filter);

// Resample for a raster that was decoded reduced from a picture of
// fullWidth x fullHeight (shrink-on-load): the filtered routes sample where a
// resample of the full picture would, so edges stay where they belong.
// `newWidth` x `newHeight` is the settled size.
void ResampleReduced(Raster& raster, int newWidth, int newHeight, TResampleFilter filter, int fullWidth,
                     int fullHeight);

}  // namespace mirovane
