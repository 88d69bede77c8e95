#pragma once
// The reconstruction kernels of the table filters (rfTriangle ... rfLinear)
// and their support radii, in source pixels at scale 1.

#include "core/imageops/geometry/resample.h"

namespace mirovane {

// True for the filters the general filtered resampler runs with a kernel.
constexpr bool IsTableFilter(TResampleFilter f) {
    return f >= TResampleFilter::rfTriangle && f <= TResampleFilter::rfLinear;
}

// Kernel value K(x) of a table filter (0 for the others).
double FilterKernel(TResampleFilter f, double x);

// Support radius of a table filter (the box of rfNearest counts as 1).
double FilterSupport(TResampleFilter f);

}  // namespace mirovane
