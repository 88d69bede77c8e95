#include "core/imageops/text/caption_layer.h"

#include <algorithm>

#include "core/imageops/filters/shadow.h"
#include "core/imageops/layers/layers.h"

namespace mirovane {
namespace {

// Text positions far outside any raster are pinned here so that pixel
// arithmetic stays within int; nothing of the text shows either way.
constexpr long long kFarAway = 1LL << 30;

int Pin(long long v) {
    return static_cast<int>(std::clamp(v, -kFarAway, kFarAway));
}

}  // namespace

void MergeCaptionLayer(WorkImage& image, const CaptionDrawing& d, bool wholeImageLayer) {
    const int W = image.Width(), H = image.Height();
    long long left = 0, top = 0, right = W, bottom = H;
    // A single row or column is cheap whole, and a neighbourhood cut from it
    // could not tell "the text misses the image" from "the text crosses it".
    if (!wholeImageLayer && !d.diagonal && W >= 2 && H >= 2) {
        // The untouched white of the layer is keyed out, so only the cell, the
        // glyphs' overhang and the shadow's reach (blur plus offset) matter.
        const TextMeasure m = MeasureText(d.font, d.text);
        const long long margin = d.font.height + 40;
        left = std::max(0LL, d.x - margin);
        top = std::max(0LL, d.y - margin);
        right = std::min<long long>(W, d.x + m.width + margin);
        bottom = std::min<long long>(H, d.y + m.height + margin);
        if (right - left < 2 || bottom - top < 2) {
            // Nothing of the text reaches the image: a small blank layer still
            // merges, so the image ends opaque as with any caption.
            left = top = 0;
            right = std::min(W, 2);
            bottom = std::min(H, 2);
        }
    }
    Raster bitmap(static_cast<int>(right - left), static_cast<int>(bottom - top), PixelFormat::ie24RGB, image.location);
    Fill(bitmap, kWhite);
    Layer& layer =
        image.layers[LayersAddImage(image, std::move(bitmap), static_cast<int>(left), static_cast<int>(top))];
    if (d.diagonal) SetLayerRotate(layer, 45);
    layer.opacity = d.opacity;
    DrawText(layer.bitmap, d.font, d.color, Pin(d.x - left), Pin(d.y - top), d.text, d.background);
    SetTransparentColors(layer.bitmap, kWhite, kWhite, 0);
    if (d.shadow) AddSoftShadow(layer.bitmap, 5.0, 4, 4, false, kBlack, 100, 128);
    MergeOnWhite(image);
}

void MergeOnWhite(WorkImage& image) {
    const TColor ground = image.background;
    image.background = kWhite;
    try {
        LayersMergeAll(image);
    } catch (...) {
        image.background = ground;
        throw;
    }
    image.background = ground;
}

}  // namespace mirovane
