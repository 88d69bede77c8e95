#include "core/imageops/geometry/canvas.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imageops/layers/layers.h"

namespace mirovane {

namespace {

// The palette entry closest to `c`; added to the palette when it is missing
// and there is room.
uint8_t PaletteIndex(Raster& raster, RGB c) {
    auto& palette = raster.palette;
    int best = 0;
    long long bestDistance = LLONG_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const long long dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const long long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    if (bestDistance != 0 && palette.size() < 256) {
        palette.push_back(c);
        best = static_cast<int>(palette.size()) - 1;
    }
    return static_cast<uint8_t>(best);
}

// Fill would re-quantise a palette image's palette; new area of an ie8p
// canvas takes the nearest existing entry instead, so old indices stay valid.
void FillCanvas(Raster& raster, TColor color) {
    if (raster.Format() != PixelFormat::ie8p) {
        Fill(raster, color);
        return;
    }
    const uint8_t index = PaletteIndex(raster, {ColorRed(color), ColorGreen(color), ColorBlue(color)});
    std::memset(raster.Data(), index, raster.RowBytes() * raster.Height());
}

// Copies a w x h block (and its alpha, when both have a plane) from (sx, sy)
// of `src` to (dx, dy) of `dst`; same pixel format, block inside both.
void CopyBlock(const Raster& src, int sx, int sy, int w, int h, Raster& dst, int dx, int dy) {
    const bool alpha = src.HasAlpha() && dst.HasAlpha();
    const size_t bpp = RowBytesFor(src.Format(), 1);
    ParallelFor(h, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const uint8_t* s = src.Row(sy + j);
            uint8_t* d = dst.Row(dy + j);
            if (src.Format() == PixelFormat::ie1g) {
                for (int i = 0; i < w; ++i) {
                    const int from = sx + i, to = dx + i;
                    const uint8_t bit = static_cast<uint8_t>(0x80 >> (to & 7));
                    if (s[from >> 3] & (0x80 >> (from & 7)))
                        d[to >> 3] |= bit;
                    else
                        d[to >> 3] &= static_cast<uint8_t>(~bit);
                }
            } else {
                std::memcpy(d + bpp * dx, s + bpp * sx, bpp * w);
            }
            if (alpha) std::memcpy(dst.AlphaRow(dy + j) + dx, src.AlphaRow(sy + j) + sx, w);
        }
    });
}

}  // namespace

void PlaceOnCanvas(Raster& raster, int newWidth, int newHeight, int x, int y, TColor fill, int fillAlpha) {
    Raster canvas(newWidth, newHeight, raster.Format(), raster.Where());
    canvas.palette = raster.palette;
    FillCanvas(canvas, fill);
    const bool alpha = raster.HasAlpha() || fillAlpha < 255;
    if (alpha) canvas.CreateAlpha(static_cast<uint8_t>(std::clamp(fillAlpha, 0, 255)));
    if (alpha && !raster.HasAlpha()) raster.CreateAlpha(255);

    // The part of the old image that lands on the new canvas.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + raster.Width(), newWidth);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + raster.Height(), newHeight);
    if (right > left && bottom > top)
        CopyBlock(raster, left - x, top - y, static_cast<int>(right - left), static_cast<int>(bottom - top), canvas,
                  left, top);
    canvas.UpdateAlphaOpaqueFlag();
    raster = std::move(canvas);
}

void RemoveAlphaChannel(Raster& raster, bool merge, TColor background) {
    if (!raster.HasAlpha()) return;
    if (merge && raster.Format() == PixelFormat::ie24RGB) {
        const int bg[3] = {ColorBlue(background), ColorGreen(background), ColorRed(background)};
        const int width = raster.Width();
        ParallelFor(raster.Height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                uint8_t* p = raster.Row(y);
                const uint8_t* a = raster.AlphaRow(y);
                for (int x = 0; x < width; ++x, p += 3)
                    for (int c = 0; c < 3; ++c)  // >> 8 floors negative products too
                        p[c] = static_cast<uint8_t>(bg[c] + (((p[c] - bg[c]) * a[x]) >> 8));
            }
        });
    }
    raster.RemoveAlpha();
}

void ImageResize(Raster& raster, int newWidth, int newHeight, HAlign horizontal, VAlign vertical, int fillAlpha,
                 TColor background) {
    if (newWidth <= 0 || newHeight <= 0 || (newWidth == raster.Width() && newHeight == raster.Height())) return;
    if (raster.Width() < 2 && raster.Height() < 2) {
        // Too small to keep: a plain canvas of the background.
        const PixelFormat format = raster.Empty() ? PixelFormat::ie24RGB : raster.Format();
        Raster canvas(newWidth, newHeight, format, raster.Where());
        canvas.palette = raster.palette;
        FillCanvas(canvas, background);
        if (raster.HasAlpha() || fillAlpha < 255)
            canvas.CreateAlpha(static_cast<uint8_t>(std::clamp(fillAlpha, 0, 255)));
        raster = std::move(canvas);
        return;
    }
    const auto offset = [](int room, int align) { return align == 0 ? 0 : align == 1 ? room / 2 : room; };
    const int x = offset(newWidth - raster.Width(), static_cast<int>(horizontal));
    const int y = offset(newHeight - raster.Height(), static_cast<int>(vertical));
    PlaceOnCanvas(raster, newWidth, newHeight, x, y, background, fillAlpha);
}

void MakeTile(Raster& raster, int columns, int rows) {
    if (raster.Empty() || columns < 1 || rows < 1) return;
    const int w = raster.Width(), h = raster.Height();
    if (static_cast<long long>(w) * columns > INT_MAX || static_cast<long long>(h) * rows > INT_MAX)
        throw ImageError("Tiled image would be too large");
    // Every cell is covered by a copy, so the canvas needs no fill first.
    Raster canvas(w * columns, h * rows, raster.Format(), raster.Where());
    canvas.palette = raster.palette;
    if (raster.HasAlpha()) canvas.CreateAlpha(255);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) CopyBlock(raster, 0, 0, w, h, canvas, i * w, j * h);
    canvas.SetAlphaFullyOpaque(raster.AlphaFullyOpaque());
    raster = std::move(canvas);
}

}  // namespace mirovane
