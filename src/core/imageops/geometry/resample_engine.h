#pragma once
// The separable two-pass filter behind the general filtered resampler and the
// dedicated bilinear/bicubic interpolator: a horizontal pass into an
// intermediate of the destination width and the source height, rounded to
// the channel type, then a vertical pass. Each output sample is
// (sum of weight x value) div divisor, clamped to the channel range.
//
// Both passes are split into bands of rows over the worker pool; every
// output sample is computed the same way whatever the split.

#include "core/imageops/geometry/resample_contributors.h"
#include "core/imageops/geometry/resample_kernels8.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

// `src` and `dst` hold `channels` interleaved 8-bit samples per pixel
// (1, 3 or 4) and already have their sizes: dst is cx.dstLength x cy.dstLength.
// `units` picks narrower vector code than the processor's best (the results
// are the same; tests compare them).
void SeparableFilter8(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                      int maxThreads = 0, VectorUnits units = VectorUnits::best);

// The same for 16-bit samples (1 or 3 channels).
void SeparableFilter16(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                       int maxThreads = 0);

}  // namespace mirovane
