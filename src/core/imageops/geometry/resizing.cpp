#include "core/imageops/geometry/resizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/common/color.h"
#include "core/common/numbers.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/raster/dct_scale.h"
#include "core/imageops/raster/limits.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

// The reduced decodes a resize may start from, each with how much larger
// than the result it must stay, measured against the full decode's result
// (see ShrinkOnLoadMinimum). 1/8 is a plain block mean, 34 to 36 dB from the
// full decode's result however far it is reduced afterwards, so it is never
// taken.
struct ReducedDecode {
    int eighths;
    double margin;
};
constexpr ReducedDecode kReducedDecodes[] = {{2, 2.0}, {4, 1.25}};

struct Target {
    long long w, h;
};

// Shrinks (W0, H0) with its own ratio until it fits maxW x maxH; never enlarges.
Target FitWithin(long long W0, long long H0, long long maxW, long long maxH) {
    Target t{W0, H0};
    // Two rounds settle any positive limits; the bound only guards odd ones.
    for (int round = 0; round < 4 && (t.w > maxW || t.h > maxH); ++round) {
        if (t.w > maxW) t.w = maxW, t.h = RoundScaled(t.w, static_cast<double>(H0) / W0);
        if (t.h > maxH) t.h = maxH, t.w = RoundScaled(t.h, static_cast<double>(W0) / H0);
    }
    return t;
}

// Enlarges (W0, H0) with its own ratio until it covers minW x minH; never shrinks.
Target GrowTo(long long W0, long long H0, long long minW, long long minH) {
    Target t{W0, H0};
    for (int round = 0; round < 4 && (t.w < minW || t.h < minH); ++round) {
        if (t.w < minW) t.w = minW, t.h = RoundScaled(t.w, static_cast<double>(H0) / W0);
        if (t.h < minH) t.h = minH, t.w = RoundScaled(t.h, static_cast<double>(W0) / H0);
    }
    return t;
}

int ToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// The fixed scale factors; "2x" doubles exactly.
bool FixedFactor(const std::string& method, int W0, int H0, long long& w, long long& h) {
    // Quotients and products in extended precision, rounded ties to even.
    auto round = [](long double v) { return static_cast<long long>(std::nearbyint(v)); };
    const long double w0 = W0, h0 = H0;
    if (method == "1/4x")
        w = round(w0 / 4), h = round(h0 / 4);
    else if (method == "1/3x")
        w = round(w0 / 3), h = round(h0 / 3);
    else if (method == "1/2x")
        w = round(w0 / 2), h = round(h0 / 2);
    else if (method == "2/3x")
        w = round(w0 * (2.0L / 3.0L)), h = round(h0 * (2.0L / 3.0L));
    else if (method == "3/4x")
        w = round(w0 * 0.75L), h = round(h0 * 0.75L);
    else if (method == "1 1/2x")
        w = round(w0 * 1.5L), h = round(h0 * 1.5L);
    else if (method == "2x")
        w = 2LL * W0, h = 2LL * H0;
    else
        return false;
    return true;
}

// The box and aspect rule of the modes that resample the whole picture (the
// pixel modes, "By Percentage", the fixed factors); nothing for the others.
struct ResampleBox {
    int w, h;
    bool keepAspect;
};

std::optional<ResampleBox> WholeImageBox(const Settings& settings, const std::string& method, int W0, int H0, int rw,
                                         int rh) {
    long long w = 0, h = 0;
    if (method == "Downsize By Pixels") {
        if (!settings.SettingChecked("keepratioaspect")) return ResampleBox{rw, rh, false};
        // A portrait image fits the exchanged limits: 800 x 600 becomes 600 x 800.
        if (settings.SettingChecked("swapportrait") && W0 <= H0) std::swap(rw, rh);
        const Target t = FitWithin(W0, H0, rw != 0 ? rw : W0, rh != 0 ? rh : H0);
        return ResampleBox{ToInt(t.w), ToInt(t.h), false};
    }
    if (method == "By Percentage") {
        const long long p = settings.SettingInteger("percentage");
        return ResampleBox{ToInt(W0 * p / 100), ToInt(H0 * p / 100), true};
    }
    if (FixedFactor(method, W0, H0, w, h)) return ResampleBox{ToInt(w), ToInt(h), true};
    if (method == "Upsize By Pixels") {
        if (!settings.SettingChecked("keepratioaspect")) return ResampleBox{rw, rh, false};
        const long long minW = std::max<long long>(rw != 0 ? rw : W0, W0);
        const long long minH = std::max<long long>(rh != 0 ? rh : H0, H0);
        const Target t = GrowTo(W0, H0, minW, minH);
        return ResampleBox{ToInt(t.w), ToInt(t.h), false};
    }
    return std::nullopt;
}

// A frame side: the setting read leniently, 0 (or no number) giving the
// image's side. Wide, so that the most negative integer has a magnitude.
long long FrameSide(const std::string& text, int imageSide) {
    int v = 0;
    if (!TryStrToInt(text, v) || v == 0) return imageSide;
    return std::llabs(static_cast<long long>(v));
}

void ResizeByFrame(WorkImage& image, WorkImage& borderpic, const Settings& settings, TResampleFilter filter) {
    Raster& raster = image.raster();
    const int W0 = raster.Width(), H0 = raster.Height();
    const long long frameWidth = FrameSide(settings.SettingText("resizewidth"), W0);
    const long long frameHeight = FrameSide(settings.SettingText("resizeheight"), H0);
    // The frame canvas, and the resampled image drawn onto it.
    CheckCanvasSize(frameWidth, frameHeight, 2 * RowBytesFor(PixelFormat::ie24RGB, 1));
    const int fw = static_cast<int>(frameWidth), fh = static_cast<int>(frameHeight);
    const TColor color = HexToColor(settings.SettingText("framecolor"));
    const Location location = settings.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;

    borderpic.location = location;
    borderpic.layers.assign(1, Layer{});
    borderpic.currentLayer = 0;
    borderpic.layers[0].bitmap = Raster(fw, fh, PixelFormat::ie24RGB, location);
    Fill(borderpic.layers[0].bitmap, color);

    long long w = W0, h = H0;
    if (!(fw > W0 && fh > H0)) {
        if (fw < w) {
            const double r = static_cast<double>(fw) / w;
            w = fw, h = RoundScaled(h, r);
        }
        if (fh < h) {
            const double r = static_cast<double>(fh) / h;
            h = fh, w = RoundScaled(w, r);
        }
    }
    // A sliver of an image still keeps one pixel (0 would mean "keep the side").
    w = std::max(1LL, w), h = std::max(1LL, h);
    const int x = static_cast<int>((fw - w) / 2), y = static_cast<int>((fh - h) / 2);
    Resample(raster, static_cast<int>(w), static_cast<int>(h), filter, false);

    LayersAddImage(borderpic, std::move(raster), x, y);
    LayersMergeAll(borderpic);
    raster = std::move(borderpic.layers[0].bitmap);
    borderpic.layers[0] = Layer{};
    image.layers[0].posX = image.layers[0].posY = 0;
}

}  // namespace

void Crop(Raster& raster, int x, int y, int width, int height) {
    if (raster.Empty() || width <= 0 || height <= 0) return;
    const long long x1 = std::max(0, x), y1 = std::max(0, y);
    const long long x2 = std::min<long long>(static_cast<long long>(x) + width, raster.Width()) - 1;
    const long long y2 = std::min<long long>(static_cast<long long>(y) + height, raster.Height()) - 1;
    if (x2 < x1 || y2 < y1) return;
    if (x1 == 0 && y1 == 0 && x2 == raster.Width() - 1 && y2 == raster.Height() - 1) return;
    const int w = static_cast<int>(x2 - x1 + 1), h = static_cast<int>(y2 - y1 + 1);
    Raster out(w, h, raster.Format(), raster.Where());
    out.palette = raster.palette;
    if (raster.Format() == PixelFormat::ie1g) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const long long sx = x1 + c;
                if (raster.Row(static_cast<int>(y1) + r)[sx >> 3] & (0x80 >> (sx & 7)))
                    out.Row(r)[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
            }
    } else {
        const size_t bpp = RowBytesFor(raster.Format(), 1);
        for (int r = 0; r < h; ++r) std::memcpy(out.Row(r), raster.Row(static_cast<int>(y1) + r) + x1 * bpp, w * bpp);
    }
    if (raster.HasAlpha()) {
        out.CreateAlpha(0);
        for (int r = 0; r < h; ++r) std::memcpy(out.AlphaRow(r), raster.AlphaRow(static_cast<int>(y1) + r) + x1, w);
        out.UpdateAlphaOpaqueFlag();
    }
    raster = std::move(out);
}

void ApplyResizing(WorkImage& image, WorkImage& borderpic, const Settings& settings) {
    const TResampleFilter filter = FilterFromText(settings.SettingText("SamplingMethod"));
    // Converted strictly whatever the mode: a bad number fails even "As Is".
    const int cropX = std::max(0, settings.SettingInteger("CropX"));
    const int cropY = std::max(0, settings.SettingInteger("CropY"));
    int rw = settings.SettingInteger("resizewidth");
    int rh = settings.SettingInteger("resizeheight");
    const std::string method = settings.SettingText("ResizingMethod");

    Raster& raster = image.raster();
    if (raster.Empty()) return;
    // A picture decoded reduced (shrink-on-load) is sized from its full size,
    // so that the result has the size the full decode would give.
    const bool shrunk = image.params.shrunkFromWidth > 0 && image.params.shrunkFromHeight > 0;
    const int W0 = shrunk ? image.params.shrunkFromWidth : raster.Width();
    const int H0 = shrunk ? image.params.shrunkFromHeight : raster.Height();
    image.params.shrunkFromWidth = image.params.shrunkFromHeight = 0;

    if (const std::optional<ResampleBox> box = WholeImageBox(settings, method, W0, H0, rw, rh)) {
        if (!shrunk) return Resample(raster, box->w, box->h, filter, box->keepAspect);
        const ResampleSize size = SettledResampleSize(box->w, box->h, W0, H0, box->keepAspect);
        return ResampleReduced(raster, ToInt(size.width), ToInt(size.height), filter, W0, H0);
    }
    if (method == "By Cropping") {
        const long long right = std::min<long long>(static_cast<long long>(cropX) + rw, W0) - 1;
        const long long bottom = std::min<long long>(static_cast<long long>(cropY) + rh, H0) - 1;
        Crop(raster, cropX, cropY, ToInt(right - cropX + 1), ToInt(bottom - cropY + 1));
    } else if (method == "By Frame") {
        ResizeByFrame(image, borderpic, settings, filter);
    }
    // "As Is" and any other text leave the image as it is.
}

std::pair<int, int> ShrinkOnLoadMinimum(const Settings& settings, int width, int height) {
    try {
        const TResampleFilter filter = FilterFromText(settings.SettingText("SamplingMethod"));
        // Pixel-exact filters (nearest, the black-and-white projections) want the full picture.
        if (filter == TResampleFilter::rfNone || filter == TResampleFilter::rfNearest ||
            filter == TResampleFilter::rfProjectBW || filter == TResampleFilter::rfProjectWB)
            return {0, 0};
        const std::optional<ResampleBox> box =
            WholeImageBox(settings, settings.SettingText("ResizingMethod"), width, height,
                          settings.SettingInteger("resizewidth"), settings.SettingInteger("resizeheight"));
        if (!box) return {0, 0};
        const ResampleSize size = SettledResampleSize(box->w, box->h, width, height, box->keepAspect);
        // A decode at or just above the result would leave the reduction to
        // DCT scaling: 30 to 35 dB from the full decode's Lanczos3 on sharp
        // edges. From the margin on, the filter's last step decides and
        // photographs stay above 38 dB apart at any size (a fit of a 4000
        // pixel photo into 1600 still starts from the half decode).
        for (const ReducedDecode& r : kReducedDecodes) {
            const int w = DctScaledLength(width, r.eighths), h = DctScaledLength(height, r.eighths);
            if (w >= r.margin * static_cast<double>(size.width) && h >= r.margin * static_cast<double>(size.height))
                return {w, h};
        }
        return {0, 0};
    } catch (const std::exception&) {
        return {0, 0};  // the resizing stage reports a bad setting text itself
    }
}

}  // namespace mirovane
