/*
 * Composites layers onto a 24-bit canvas and keeps a WorkImage's layer list. LayersMergeAll takes
 * the union rectangle of all layers and fills it with the background. It draws each visible layer
 * in list order through DrawLayer or DrawRotatedLayer, then collapses the list to one layer
 * holding the canvas. Each draw converts the layer to ie24RGB and picks a Coverage (plain copy,
 * one weight, or a weight per alpha value). Blend then mixes each channel toward the layer by
 * A/256. Fill, the add functions and FlattenOnWhite supply and consume those layers.
 */
#include "core/imageops/layers/layers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"
#include "core/imageops/layers/layers_rotate.h"

namespace mirovane {

namespace {

// A raster in ie24RGB for drawing; other formats are converted on a copy.
const Raster& AsRGB(const Raster& raster, Raster& scratch) {
    // The result refers either to raster or to scratch, so scratch must outlive every use of it.
    if (raster.Format() == PixelFormat::ie24RGB) return raster;
    scratch = raster;
    ConvertToFormat(scratch, PixelFormat::ie24RGB);
    return scratch;
}

// The weight A of the pixel rule for every possible source alpha, or -1
// entries when the layer is copied without arithmetic.
struct Coverage {
    bool copy = false;      // d = s
    bool perPixel = false;  // A depends on the pixel's alpha
    int table[256] = {};    // A for each alpha (or table[0] for all pixels)
};

// Example opacity 0.5, a=200, transparency 255: Trunc(0.5*200) = 100.
int Weight(double opacity, int a, int transparency) {
    const long long A = Trunc(opacity * std::min(a, transparency));
    return static_cast<int>(std::clamp<long long>(A, 0, 255));
}

// Per-pixel weights apply only when alpha is enabled and the plane has a non-opaque pixel.
// Otherwise one weight serves the whole layer, and a fully opaque layer is copied.
Coverage CoverageOf(const Layer& layer, const Raster& bitmap, bool enableAlpha) {
    Coverage c;
    if (enableAlpha && bitmap.HasAlpha() && !bitmap.AlphaFullyOpaque()) {
        c.perPixel = true;
        for (int a = 0; a < 256; ++a) c.table[a] = Weight(layer.opacity, a, layer.transparency);
    } else if (layer.transparency < 255 || layer.opacity < 1) {
        // Without alpha the opacity enters twice: once in a, once in A.
        const int a = static_cast<int>(Trunc(layer.transparency * layer.opacity));
        c.table[0] = Weight(layer.opacity, a, layer.transparency);
    } else {
        c.copy = true;
    }
    return c;
}

inline uint8_t Blend(int d, int s, int A) {
    // floor((s - d) * A / 256): an arithmetic shift rounds toward minus infinity.
    return static_cast<uint8_t>(d + (((s - d) * A) >> 8));
}

// Draws `count` pixels of a source run (with optional alpha) onto a canvas run.
void DrawRun(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int count, const Coverage& c) {
    if (c.copy) {
        // Both runs are ie24RGB, three bytes per pixel.
        std::memcpy(d, s, static_cast<size_t>(count) * 3);
    } else if (c.perPixel) {
        for (int i = 0; i < count; ++i) {
            const int A = c.table[alpha[i]];
            for (int k = 0; k < 3; ++k) d[3 * i + k] = Blend(d[3 * i + k], s[3 * i + k], A);
        }
    } else {
        const int A = c.table[0];
        // One weight for every channel, so the run is treated as 3*count bytes.
        for (int i = 0; i < 3 * count; ++i) d[i] = Blend(d[i], s[i], A);
    }
}

void DrawLayer(Raster& canvas, const Layer& layer, int left, int top, bool enableAlpha) {
    Raster scratch;
    const Raster& bitmap = AsRGB(layer.bitmap, scratch);
    const Coverage c = CoverageOf(layer, bitmap, enableAlpha);
    // The layer rectangle is clipped to the canvas, and x0-left is the matching column inside the
    // layer. Each chunk writes distinct canvas rows.
    const int x0 = std::max(0, left), x1 = std::min(canvas.Width(), left + bitmap.Width());
    const int y0 = std::max(0, top), y1 = std::min(canvas.Height(), top + bitmap.Height());
    if (x0 >= x1 || y0 >= y1) return;
    ParallelFor(y1 - y0, [&](int b, int e) {
        for (int y = y0 + b; y < y0 + e; ++y) {
            const int sy = y - top;
            const uint8_t* alpha = c.perPixel ? bitmap.AlphaRow(sy) + (x0 - left) : nullptr;
            DrawRun(canvas.Row(y) + 3 * x0, bitmap.Row(sy) + 3 * (x0 - left), alpha, x1 - x0, c);
        }
    });
}

void DrawRotatedLayer(Raster& canvas, const Layer& layer, int left, int top, bool enableAlpha) {
    Raster scratch;
    const Raster& bitmap = AsRGB(layer.bitmap, scratch);
    const RotatedView view(bitmap, layer.rotate, layer.rotateCenterX, layer.rotateCenterY);
    // The copy always carries an alpha plane that is not flagged opaque.
    Coverage c;
    if (enableAlpha) {
        c.perPixel = true;
        for (int a = 0; a < 256; ++a) c.table[a] = Weight(layer.opacity, a, layer.transparency);
    } else {
        // With alpha disabled, the empty Raster is never asked for alpha because enableAlpha is
        // false, so only transparency and opacity decide.
        c = CoverageOf(layer, Raster(), false);
    }
    // The rotated view is larger than the bitmap, and its offsets move its origin relative to the
    // layer position.
    left += view.OffsetX();
    top += view.OffsetY();
    const int x0 = std::max(0, left), x1 = std::min(canvas.Width(), left + view.Width());
    const int y0 = std::max(0, top), y1 = std::min(canvas.Height(), top + view.Height());
    if (x0 >= x1 || y0 >= y1) return;
    ParallelFor(y1 - y0, [&](int b, int e) {
        // Row buffers belong to each chunk, so workers do not share them.
        std::vector<uint8_t> pixels(3 * static_cast<size_t>(x1 - x0)), alpha(x1 - x0);
        for (int y = y0 + b; y < y0 + e; ++y) {
            view.ReadRow(y - top, x0 - left, x1 - x0, pixels.data(), alpha.data());
            DrawRun(canvas.Row(y) + 3 * x0, pixels.data(), alpha.data(), x1 - x0, c);
        }
    });
}

}  // namespace

void Fill(Raster& raster, TColor color) {
    if (raster.Empty()) return;
    const uint8_t r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
    switch (raster.Format()) {
        case PixelFormat::ie24RGB:
        case PixelFormat::ie32RGB: {
            const size_t bpp = RowBytesFor(raster.Format(), 1);
            uint8_t* row0 = raster.Row(0);
            // Bytes are stored blue, green, red. The first row is built once and copied down the
            // raster.
            for (int x = 0; x < raster.Width(); ++x) row0[x * bpp] = b, row0[x * bpp + 1] = g, row0[x * bpp + 2] = r;
            for (int y = 1; y < raster.Height(); ++y) std::memcpy(raster.Row(y), row0, raster.RowBytes());
            break;
        }
        case PixelFormat::ie8g:
        case PixelFormat::ie1g:
            for (int x = 0; x < raster.Width(); ++x) raster.SetPixelRGB(x, 0, {r, g, b});
            for (int y = 1; y < raster.Height(); ++y) std::memcpy(raster.Row(y), raster.Row(0), raster.RowBytes());
            break;
        // Other formats convert a 1x1 24-bit pixel, starting from the raster's palette, and repeat
        // its bytes. An ie8p raster takes the palette that conversion produced.
        default: {
            // Fill a one-pixel-high 24-bit row, convert it, and repeat its first pixel.
            Raster sample(1, 1, PixelFormat::ie24RGB);
            sample.SetPixelRGB(0, 0, {r, g, b});
            sample.palette = raster.palette;
            ConvertToFormat(sample, raster.Format());
            if (raster.Format() == PixelFormat::ie8p) raster.palette = sample.palette;
            const size_t bpp = RowBytesFor(raster.Format(), 1);
            for (int y = 0; y < raster.Height(); ++y)
                for (int x = 0; x < raster.Width(); ++x) std::memcpy(raster.Row(y) + x * bpp, sample.Row(0), bpp);
        }
    }
}

// The new layer matches the current raster's size, format and palette, filled with the background.
// An empty current raster gives an empty layer. The new layer becomes current and its index is
// returned.
int LayersAdd(WorkImage& holder) {
    const Raster& current = holder.current();
    Layer layer;
    if (!current.Empty()) {
        layer.bitmap = Raster(current.Width(), current.Height(), current.Format(), holder.location);
        layer.bitmap.palette = current.palette;
        Fill(layer.bitmap, holder.background);
    }
    holder.layers.push_back(std::move(layer));
    holder.currentLayer = static_cast<int>(holder.layers.size()) - 1;
    return holder.currentLayer;
}

// Appended on top of the stack and made current.
int LayersAddImage(WorkImage& holder, Raster bitmap, int posX, int posY) {
    Layer layer;
    layer.bitmap = std::move(bitmap);
    layer.posX = posX;
    layer.posY = posY;
    holder.layers.push_back(std::move(layer));
    holder.currentLayer = static_cast<int>(holder.layers.size()) - 1;
    return holder.currentLayer;
}

// Any multiple of 360, such as 720 or -360, becomes 0. Other values are folded into (-360, 360]:
// 370 becomes 10 and -370 becomes -10.
void SetLayerRotate(Layer& layer, double degrees) {
    if (std::fmod(degrees, 360.0) == 0) degrees = 0;
    while (degrees > 360) degrees -= 360;
    while (degrees < -360) degrees += 360;
    layer.rotate = degrees;
}

// A missing alpha plane is created opaque first. A pixel gets `alpha` when every channel lies
// inside its inclusive min..max range.
void SetTransparentColors(Raster& raster, TColor minColor, TColor maxColor, uint8_t alpha) {
    if (raster.Empty()) return;
    if (!raster.HasAlpha()) raster.CreateAlpha(255);
    const uint8_t lo[3] = {ColorRed(minColor), ColorGreen(minColor), ColorBlue(minColor)};
    const uint8_t hi[3] = {ColorRed(maxColor), ColorGreen(maxColor), ColorBlue(maxColor)};
    for (int y = 0; y < raster.Height(); ++y) {
        uint8_t* a = raster.AlphaRow(y);
        for (int x = 0; x < raster.Width(); ++x) {
            const RGB c = raster.PixelRGB(x, y);
            if (c.r >= lo[0] && c.r <= hi[0] && c.g >= lo[1] && c.g <= hi[1] && c.b >= lo[2] && c.b <= hi[2])
                a[x] = alpha;
        }
    }
    raster.UpdateAlphaOpaqueFlag();
}

void LayersMergeAll(WorkImage& holder) {
    if (holder.layers.size() < 2) return;
    holder.currentLayer = 0;
    // The union of the unrotated layer rectangles.
    long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
    // Empty layers still add their positions to the union.
    for (const Layer& l : holder.layers) {
        left = std::min<long long>(left, l.posX);
        top = std::min<long long>(top, l.posY);
        right = std::max<long long>(right, static_cast<long long>(l.posX) + l.bitmap.Width());
        bottom = std::max<long long>(bottom, static_cast<long long>(l.posY) + l.bitmap.Height());
    }
    if (right <= left || bottom <= top) {  // nothing but empty layers
        holder.layers.resize(1);
        return;
    }
    if (right - left > INT_MAX || bottom - top > INT_MAX)
        throw ImageError("Cannot merge layers: they span too large an area");
    // The canvas is always ie24RGB, whatever the layers' formats.
    Raster canvas(static_cast<int>(right - left), static_cast<int>(bottom - top), PixelFormat::ie24RGB,
                  holder.location);
    Fill(canvas, holder.background);
    for (const Layer& l : holder.layers) {
        // Invisible, empty and 1x1 layers are skipped. Later layers are drawn over earlier ones.
        if (!l.visible || l.bitmap.Empty() || (l.bitmap.Width() < 2 && l.bitmap.Height() < 2)) continue;
        const int x = static_cast<int>(l.posX - left), y = static_cast<int>(l.posY - top);
        if (l.rotate != 0)
            DrawRotatedLayer(canvas, l, x, y, holder.enableAlphaChannel);
        else
            DrawLayer(canvas, l, x, y, holder.enableAlphaChannel);
    }
    // Layer 0 keeps its other fields. Only its bitmap and position change, to the canvas and the
    // union's origin.
    holder.layers.resize(1);
    Layer& base = holder.layers[0];
    base.bitmap = std::move(canvas);
    base.posX = static_cast<int>(left);
    base.posY = static_cast<int>(top);
}

// Places the image over a ground the same size filled with borderpic.background, merges them, and
// moves the 24-bit result back into the image's raster.
void FlattenOnWhite(WorkImage& image, WorkImage& borderpic) {
    Raster& raster = image.raster();
    if (raster.Empty()) return;
    borderpic.layers.resize(1);
    borderpic.currentLayer = 0;
    Layer& ground = borderpic.layers[0];
    ground = Layer{};
    ground.bitmap = Raster(raster.Width(), raster.Height(), PixelFormat::ie24RGB, borderpic.location);
    Fill(ground.bitmap, borderpic.background);
    LayersAddImage(borderpic, std::move(raster));
    LayersMergeAll(borderpic);
    raster = std::move(borderpic.layers[0].bitmap);
    // Leaves borderpic's layer empty, so the canvas is held only by the image.
    borderpic.layers[0].bitmap = Raster();
    borderpic.layers[0].posX = borderpic.layers[0].posY = 0;
}

}  // namespace mirovane
