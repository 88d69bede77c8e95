/*
 * Builds the per-axis contributor lists that the resampler reads: each destination's source
 * indices and integer weights are appended in order, and start[i]..start[i+1] marks destination
 * i's taps. Every builder begins with Empty, calls Add once per non-zero tap of a destination,
 * then calls Finish once for that destination. The filtered lists sample the resize filter at 256
 * per unit, and the reduced variant only moves their centres onto the full picture's grid. The
 * interpolation lists use 4096 per unit and centre-aligned positions.
 */
#include "core/imageops/geometry/resample_contributors.h"

#include <algorithm>
#include <cmath>

#include "core/common/numbers.h"
#include "core/imageops/geometry/resize_filters.h"

namespace mirovane {

namespace {

// Reflects indices just past an edge back inside; with length 5, -1 gives 1, 5 gives 4 and 6 gives
// 3. The clamp catches indices too far out for one reflection, such as any index other than 0 when
// length is 1.
int MirrorIndex(long long j, int length) {
    if (j < 0) j = -j;
    if (j >= length) j = 2LL * length - j - 1;
    return static_cast<int>(std::clamp<long long>(j, 0, length - 1));
}

void Add(Contributors& c, int index, long long weight) {
    c.index.push_back(index);
    c.weight.push_back(static_cast<int16_t>(weight));
}

// Closes the list of the destination just filled.
void Finish(Contributors& c) {
    // start.back() still marks this destination's first tap until the push below. A zero sum,
    // where weights cancel, takes 256 so the later division never divides by zero.
    const int begin = c.start.back();
    const int end = static_cast<int>(c.index.size());
    int32_t sum = 0;
    for (int t = begin; t < end; ++t) sum += c.weight[t];
    c.divisor.push_back(sum == 0 ? 256 : sum);
    c.start.push_back(end);
}

Contributors Empty(int srcLength, int dstLength) {
    Contributors c;
    c.srcLength = srcLength;
    c.dstLength = dstLength;
    c.start.reserve(dstLength + 1);
    c.divisor.reserve(dstLength);
    // The leading 0 makes start.back() the first tap of destination 0.
    c.start.push_back(0);
    return c;
}

}  // namespace

namespace {

// The filtered lists around the source position `centre(i)` of each
// destination, `s` destination pixels per source pixel.
template <class Centre>
Contributors FilterLists(int srcLength, int dstLength, TResampleFilter filter, double s, Centre centre) {
    Contributors c = Empty(srcLength, dstLength);
    const double support = FilterSupport(filter);
    // When reducing, the kernel is stretched by 1/s, and its argument and value are scaled by s so
    // the weights still sum to about 256. Halving with support 3 reads about 6 source pixels on
    // each side.
    const double width = s >= 1 ? support : support / s;
    for (int i = 0; i < dstLength; ++i) {
        const double at = centre(i);
        const long long first = static_cast<long long>(std::floor(at - width));
        const long long last = static_cast<long long>(std::ceil(at + width));
        for (long long j = first; j <= last; ++j) {
            const double k = s >= 1 ? FilterKernel(filter, at - j) : FilterKernel(filter, (at - j) * s) * s;
            const long long w = Round(256 * k);
            if (w != 0) Add(c, MirrorIndex(j, srcLength), w);
        }
        // If every weight rounded to zero, the nearest source pixel is read with weight 1.
        if (static_cast<int>(c.index.size()) == c.start.back()) Add(c, MirrorIndex(Round(at), srcLength), 1);
        Finish(c);
    }
    return c;
}

// Destination pixels per source pixel: the end pixels of both sides meet.
double EndAlignedScale(int srcLength, int dstLength) {
    // Going from 5 to 9 gives s = 8 / 4 = 2, so destination 8 sits on source 4. A side of 1 takes
    // the plain ratio, which avoids dividing by zero.
    return (srcLength == 1 || dstLength == 1) ? static_cast<double>(dstLength) / srcLength
                                              : static_cast<double>(dstLength - 1) / (srcLength - 1);
}

}  // namespace

Contributors BuildFilterContributors(int srcLength, int dstLength, TResampleFilter filter) {
    const double s = EndAlignedScale(srcLength, dstLength);
    return FilterLists(srcLength, dstLength, filter, s, [s](int i) { return i / s; });
}

Contributors BuildReducedFilterContributors(int srcLength, int fullLength, double reduction, int dstLength,
                                            TResampleFilter filter) {
    const double sFull = EndAlignedScale(fullLength, dstLength);
    // Reduced pixel k covers full pixels k * reduction .. (k + 1) * reduction,
    // so its centre is at (k + 0.5) * reduction - 0.5.
    const double offset = (reduction - 1) / 2.0;
    // With reduction 2, offset is 0.5, so full position 3 maps to reduced (3 - 0.5) / 2 = 1.25.
    return FilterLists(srcLength, dstLength, filter, sFull * reduction,
                       [=](int i) { return (i / sFull - offset) / reduction; });
}

Contributors BuildInterpolationContributors(int srcLength, int dstLength, bool cubic) {
    constexpr double kOne = 4096;
    Contributors c = Empty(srcLength, dstLength);
    const double ratio = static_cast<double>(srcLength) / dstLength;
    for (int i = 0; i < dstLength; ++i) {
        if (dstLength < srcLength) {
            // Each source pixel weighs with the part of it the destination pixel covers.
            const double from = i * ratio, to = (i + 1) * ratio;
            const int first = static_cast<int>(std::floor(from));
            const int last = std::min(srcLength - 1, static_cast<int>(std::ceil(to)) - 1);
            for (int j = first; j <= last; ++j) {
                const double covered = std::min<double>(to, j + 1) - std::max<double>(from, j);
                const long long w = Round(kOne * covered / ratio);
                if (w != 0) Add(c, j, w);
            }
            if (static_cast<int>(c.index.size()) == c.start.back()) Add(c, std::min(first, srcLength - 1), 1);
        } else {
            // The position is clamped to the edges; when doubling, i = 0 gives -0.25, which
            // becomes 0.
            const double p = std::clamp((i + 0.5) * ratio - 0.5, 0.0, srcLength - 1.0);
            const int base = static_cast<int>(std::floor(p));
            const double f = p - base;
            if (!cubic) {
                Add(c, base, Round(kOne * (1 - f)));
                // An exact hit (f = 0) needs only one tap.
                if (f > 0) Add(c, std::min(base + 1, srcLength - 1), Round(kOne * f));
            } else {
                for (int k = -1; k <= 2; ++k) {
                    const double t = std::fabs(f - k);
                    const double w =
                        t < 1 ? t * t * t - 2 * t * t + 1 : (t < 2 ? -t * t * t + 5 * t * t - 8 * t + 4 : 0);
                    const long long iw = Round(kOne * w);
                    if (iw != 0) Add(c, std::clamp(base + k, 0, srcLength - 1), iw);
                }
            }
        }
        Finish(c);
    }
    return c;
}

}  // namespace mirovane
