#include "core/imageops/geometry/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/imageops/geometry/resample_contributors.h"
#include "core/imageops/geometry/resample_engine.h"
#include "core/imageops/geometry/resample_simple.h"
#include "core/imageops/geometry/resize_filters.h"
#include "core/imageops/raster/dct_scale.h"
#include "core/imageops/raster/limits.h"

namespace mirovane {

namespace {

// Far beyond any real photograph; a request above it is a mistake, not a size
// (the filter tables of one side grow with it).
constexpr long long kMaxSide = 1 << 20;

using Size = ResampleSize;

// NewWidth/NewHeight against the source size: -1 derives the side from the
// other, 0 keeps it, other values count by their magnitude, at least 1.
Size SettleSize(long long w, long long h, long long SW, long long SH, bool& keepAspect) {
    if (w < 1 || h < 1) keepAspect = false;
    if (w < 0 && h < 0) return {-w, -h};
    if (w == -1)
        w = h * SW / SH;
    else if (w == 0)
        w = SW;
    else
        w = std::llabs(w);
    if (w < 1) w = 1;
    if (h == -1)
        h = w * SH / SW;
    else if (h == 0)
        h = SH;
    else
        h = std::llabs(h);
    if (h < 1) h = 1;
    return {w, h};
}

Size FitInto(Size box, long long SW, long long SH) {
    const double s = static_cast<double>(SW) / box.width > static_cast<double>(SH) / box.height
                         ? static_cast<double>(box.width) / SW
                         : static_cast<double>(box.height) / SH;
    return {std::max(1LL, RoundScaled(SW, s)), std::max(1LL, RoundScaled(SH, s))};
}

Raster Filtered8(const Raster& src, int width, int height, int channels, const Contributors& cx,
                 const Contributors& cy) {
    Raster dst = Raster::ForOverwrite(width, height, src.Format(), src.Where());
    SeparableFilter8(src, dst, channels, cx, cy);
    return dst;
}

Raster Filtered16(const Raster& src, int width, int height, int channels, const Contributors& cx,
                  const Contributors& cy) {
    Raster dst = Raster::ForOverwrite(width, height, src.Format(), src.Where());
    SeparableFilter16(src, dst, channels, cx, cy);
    return dst;
}

Raster TableFilter(const Raster& src, int width, int height, const Contributors& cx, const Contributors& cy) {
    switch (src.Format()) {
        case PixelFormat::ie8g:
            return Filtered8(src, width, height, 1, cx, cy);
        case PixelFormat::ie16g:
            return Filtered16(src, width, height, 1, cx, cy);
        default:
            return Filtered8(src, width, height, 3, cx, cy);  // ie24RGB
    }
}

Raster Interpolate(const Raster& src, int width, int height, bool cubic) {
    const Contributors cx = BuildInterpolationContributors(src.Width(), width, cubic);
    const Contributors cy = BuildInterpolationContributors(src.Height(), height, cubic);
    switch (src.Format()) {
        case PixelFormat::ie8g:
            return Filtered8(src, width, height, 1, cx, cy);
        case PixelFormat::ie24RGB:
            return Filtered8(src, width, height, 3, cx, cy);
        case PixelFormat::ie32RGB:
            return Filtered8(src, width, height, 4, cx, cy);
        case PixelFormat::ie16g:
            return Filtered16(src, width, height, 1, cx, cy);
        default:
            return Filtered16(src, width, height, 3, cx, cy);  // ie48RGB
    }
}

bool HasDedicatedInterpolator(PixelFormat f) {
    return f == PixelFormat::ie8g || f == PixelFormat::ie24RGB || f == PixelFormat::ie32RGB ||
           f == PixelFormat::ie16g || f == PixelFormat::ie48RGB;
}

// Grey and 24-bit sources go straight to the kernel routes; `src` is
// already in one of ie8g, ie16g, ie24RGB and keeps that format.
Raster KernelRoute(const Raster& src, int width, int height, TResampleFilter f) {
    switch (f) {
        case TResampleFilter::rfFastLinear:
            return FastLinear(src, width, height);
        case TResampleFilter::rfBilinear:
            return Interpolate(src, width, height, false);
        case TResampleFilter::rfBicubic:
            return Interpolate(src, width, height, true);
        default:
            return TableFilter(src, width, height, BuildFilterContributors(src.Width(), width, f),
                               BuildFilterContributors(src.Height(), height, f));
    }
}

Raster Converted(const Raster& src, PixelFormat format) {
    Raster copy = src;
    copy.RemoveAlpha();  // the alpha plane takes its own route
    ConvertToFormat(copy, format);
    return copy;
}

// The colour pixels: route by filter and pixel format.
Raster ResamplePixels(const Raster& src, int width, int height, TResampleFilter f) {
    const PixelFormat format = src.Format();
    if (f == TResampleFilter::rfNone) return NearestNeighbour(src, width, height);
    if (f == TResampleFilter::rfProjectBW || f == TResampleFilter::rfProjectWB)
        return Project(src, width, height, f == TResampleFilter::rfProjectBW);
    if (format == PixelFormat::ie1g) {
        // Bits read as 0 and 255; the result is 24-bit with equal channels.
        Raster grey = KernelRoute(Converted(src, PixelFormat::ie8g), width, height, f);
        ConvertToFormat(grey, PixelFormat::ie24RGB);
        return grey;
    }
    if (f == TResampleFilter::rfBilinear || f == TResampleFilter::rfBicubic) {
        if (HasDedicatedInterpolator(format)) return KernelRoute(src, width, height, f);
        f = TResampleFilter::rfFastLinear;
    }
    if (format == PixelFormat::ie8g || format == PixelFormat::ie16g || format == PixelFormat::ie24RGB)
        return KernelRoute(src, width, height, f);
    return KernelRoute(Converted(src, PixelFormat::ie24RGB), width, height, f);
}

// The alpha plane as an 8-bit grey raster through the same filter (the
// projections, which make no sense for coverage, take nearest neighbour).
void ResampleAlpha(const Raster& src, Raster& dst, TResampleFilter f) {
    Raster plane(src.Width(), src.Height(), PixelFormat::ie8g);
    for (int y = 0; y < src.Height(); ++y) std::memcpy(plane.Row(y), src.AlphaRow(y), src.Width());
    if (f == TResampleFilter::rfProjectBW || f == TResampleFilter::rfProjectWB) f = TResampleFilter::rfNone;
    const Raster scaled = ResamplePixels(plane, dst.Width(), dst.Height(), f);
    dst.CreateAlpha(0);
    for (int y = 0; y < dst.Height(); ++y) std::memcpy(dst.AlphaRow(y), scaled.Row(y), dst.Width());
    dst.SetAlphaFullyOpaque(src.AlphaFullyOpaque());
}

}  // namespace

long long RoundScaled(long long n, double ratio) {
    return static_cast<long long>(std::nearbyint(static_cast<long double>(n) * ratio));
}

ResampleSize SettledResampleSize(long long newWidth, long long newHeight, long long SW, long long SH,
                                 bool maintainAspectRatio) {
    bool keepAspect = maintainAspectRatio;
    Size size = SettleSize(newWidth, newHeight, SW, SH, keepAspect);
    if (keepAspect) size = FitInto(size, SW, SH);
    return size;
}

namespace {

// The settled size of a resample of `raster`, refused when the result would
// not fit the memory budget; the source's own size when nothing changes.
Size CheckedResampleSize(const Raster& raster, int newWidth, int newHeight, bool maintainAspectRatio) {
    const int SW = raster.Width(), SH = raster.Height();
    if (newWidth == SW && newHeight == SH) return {SW, SH};
    const Size size = SettledResampleSize(newWidth, newHeight, SW, SH, maintainAspectRatio);
    if (size.width > kMaxSide || size.height > kMaxSide)
        throw ImageError("Cannot resample to " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                         " pixels: the size is too large");
    // The result is 24-bit or wider (palette and 1-bit sources come out as
    // colour), with its alpha plane.
    const size_t resultBytes = std::max(RowBytesFor(raster.Format(), 1), RowBytesFor(PixelFormat::ie24RGB, 1));
    CheckCanvasSize(size.width, size.height, static_cast<double>(resultBytes) + (raster.HasAlpha() ? 1 : 0));
    return size;
}

Raster ResampledPixelsAndAlpha(const Raster& source, int width, int height, TResampleFilter filter) {
    Raster out = ResamplePixels(source, width, height, filter);
    if (source.HasAlpha()) ResampleAlpha(source, out, filter);
    return out;
}

}  // namespace

void Resample(Raster& raster, int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio) {
    if (raster.Empty()) return;
    const Size size = CheckedResampleSize(raster, newWidth, newHeight, maintainAspectRatio);
    if (size.width == raster.Width() && size.height == raster.Height()) return;
    Raster out = ResampledPixelsAndAlpha(raster, static_cast<int>(size.width), static_cast<int>(size.height), filter);
    if (out.Where() != raster.Where()) out.MoveTo(raster.Where());
    raster = std::move(out);
}

Raster Resampled(const Raster& source, int newWidth, int newHeight, TResampleFilter filter) {
    if (source.Empty()) return {};
    const Size size = CheckedResampleSize(source, newWidth, newHeight, false);
    if (size.width == source.Width() && size.height == source.Height()) return source;
    return ResampledPixelsAndAlpha(source, static_cast<int>(size.width), static_cast<int>(size.height), filter);
}

}  // namespace mirovane

namespace mirovane {

void ResampleReduced(Raster& raster, int newWidth, int newHeight, TResampleFilter filter, int fullWidth,
                     int fullHeight) {
    const int n = DctScaleOf(fullWidth, fullHeight, raster.Width(), raster.Height());
    const PixelFormat format = raster.Format();
    const bool direct = format == PixelFormat::ie8g || format == PixelFormat::ie16g || format == PixelFormat::ie24RGB;
    // The dedicated interpolators are centre-aligned, as DCT scaling is; the
    // other routes take the reduced picture as it is.
    if (!n || !direct || raster.HasAlpha() || !IsTableFilter(filter) || newWidth < 1 || newHeight < 1)
        return Resample(raster, newWidth, newHeight, filter, false);
    const double reduction = static_cast<double>(kDctScaleDenominator) / n;
    const Contributors cx = BuildReducedFilterContributors(raster.Width(), fullWidth, reduction, newWidth, filter);
    const Contributors cy = BuildReducedFilterContributors(raster.Height(), fullHeight, reduction, newHeight, filter);
    Raster out = TableFilter(raster, newWidth, newHeight, cx, cy);
    if (out.Where() != raster.Where()) out.MoveTo(raster.Where());
    raster = std::move(out);
}

}  // namespace mirovane
