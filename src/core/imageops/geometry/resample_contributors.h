#pragma once
// Contributor lists of one axis: for every destination index, the source
// indices it reads and their integer weights. Built once per axis and shared
// by every row or column of that axis.

#include <cstdint>
#include <vector>

#include "core/imageops/geometry/resample.h"

namespace mirovane {

struct Contributors {
    int srcLength = 0;
    int dstLength = 0;
    std::vector<int> start;        // dstLength + 1 offsets into index/weight
    std::vector<int> index;        // source index, already inside 0..srcLength-1
    std::vector<int16_t> weight;   // fixed point, may be negative
    std::vector<int32_t> divisor;  // per destination: the weight sum, or 256 when it is 0
};

// The general filtered resampler's lists: weights Round(256 * K), edges
// mirrored, zero weights dropped. A destination whose weights all round to
// zero (reductions by several hundred times) reads its nearest source sample
// instead of coming out black.
Contributors BuildFilterContributors(int srcLength, int dstLength, TResampleFilter filter);

// The same lists for a source that was decoded reduced (DCT scaling): source
// pixel k is the mean of the full pixels from k * reduction to
// (k + 1) * reduction of a picture fullLength long. Each destination is centred where it would
// be on the full picture, so the result lines up with a resample of the
// full decode.
Contributors BuildReducedFilterContributors(int srcLength, int fullLength, double reduction, int dstLength,
                                            TResampleFilter filter);

// The dedicated bilinear / bicubic interpolator: centre-aligned positions;
// enlarging weighs 2 (linear) or 4 (cubic convolution, a = -1) neighbours,
// reducing averages the covered source pixels by their covered fraction.
// Weights in 1/4096.
Contributors BuildInterpolationContributors(int srcLength, int dstLength, bool cubic);

}  // namespace mirovane
