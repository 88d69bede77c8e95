/*
 * Turns and mirrors rasters in quarter-turn steps through an inverse pixel map, which gives for
 * each destination pixel the source pixel to read. Rotate and Flip choose the map and the output
 * size. Remap builds a new raster with the same format, palette and storage, fills it through
 * MapBits for 1-bit data or MapPixels otherwise, maps the alpha plane the same way and then
 * replaces the input. ApplyOrientationText drives these steps from orientation text.
 */
#include "core/imageops/geometry/orientation.h"

#include <algorithm>
#include <cstring>

#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

namespace {

// Destination pixel (x, y) reads source pixel (ax*x + bx*y + cx, ay*x + by*y + cy).
struct PixelMap {
    // The coefficients must send every destination pixel inside the source, because no bounds are
    // checked. Example, QuarterClockwise with W = 4 and H = 3: {0, 1, 0, -1, 0, 2} makes
    // destination (0, 0) read source (0, 2), the bottom-left pixel.
    int ax, bx, cx, ay, by, cy;
};

// Threads take whole rows of tiles, so no two of them write the same destination row.
constexpr int kTile = 64;

// Copies whole pixels of `bytes` bytes; tiles keep the column walks of the
// quarter turns inside the cache.
template <size_t Bytes>
void MapPlane(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int width, int height,
              const PixelMap& m) {
    const int tilesX = (width + kTile - 1) / kTile;
    ParallelFor((height + kTile - 1) / kTile, [&](int t0, int t1) {
        for (int ty = t0; ty < t1; ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const int yEnd = std::min(height, (ty + 1) * kTile), xEnd = std::min(width, (tx + 1) * kTile);
                for (int y = ty * kTile; y < yEnd; ++y) {
                    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
                    for (int x = tx * kTile; x < xEnd; ++x) {
                        const int sx = m.ax * x + m.bx * y + m.cx, sy = m.ay * x + m.by * y + m.cy;
                        std::memcpy(d + x * Bytes, src + static_cast<size_t>(sy) * srcStride + sx * Bytes, Bytes);
                    }
                }
            }
    });
}

void MapBits(const Raster& src, Raster& dst, const PixelMap& m) {
    ParallelFor(dst.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = dst.Row(y);
            // Clearing the row first means only set bits need writing; 0x80 is the leftmost pixel
            // of each byte.
            std::memset(d, 0, dst.RowBytes());
            for (int x = 0; x < dst.Width(); ++x) {
                const int sx = m.ax * x + m.bx * y + m.cx, sy = m.ay * x + m.by * y + m.cy;
                if (src.Row(sy)[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    });
}

void MapPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int width, int height,
               size_t bytes, const PixelMap& m) {
    // Only 1, 2, 3, 4 and 6 byte pixels are handled. Any other size throws ImageError before Remap
    // assigns the new raster, so the input is left as it was.
    switch (bytes) {
        case 1:
            return MapPlane<1>(src, srcStride, dst, dstStride, width, height, m);
        case 2:
            return MapPlane<2>(src, srcStride, dst, dstStride, width, height, m);
        case 3:
            return MapPlane<3>(src, srcStride, dst, dstStride, width, height, m);
        case 4:
            return MapPlane<4>(src, srcStride, dst, dstStride, width, height, m);
        case 6:
            return MapPlane<6>(src, srcStride, dst, dstStride, width, height, m);
        default:
            throw ImageError("Cannot turn an image in this pixel format");
    }
}

// Rearranges the pixels (and alpha) into a raster of the given size.
void Remap(Raster& raster, int width, int height, const PixelMap& m) {
    Raster out(width, height, raster.Format(), raster.Where());
    out.palette = raster.palette;
    if (raster.Format() == PixelFormat::ie1g) {
        MapBits(raster, out, m);
    } else {
        MapPixels(raster.Data(), raster.RowBytes(), out.Data(), out.RowBytes(), width, height,
                  RowBytesFor(raster.Format(), 1), m);
    }
    if (raster.HasAlpha()) {
        out.CreateAlpha(0);
        // The alpha plane is mapped as 1-byte pixels with rows Width() bytes apart, fully
        // overwriting the plane that CreateAlpha(0) made. The values are only moved, so the opaque
        // flag carries over unchanged.
        MapPixels(raster.AlphaRow(0), raster.Width(), out.AlphaRow(0), width, width, height, 1, m);
        out.SetAlphaFullyOpaque(raster.AlphaFullyOpaque());
    }
    raster = std::move(out);
}

void QuarterClockwise(Raster& r) {
    // Source (x, y) goes to (H - 1 - y, x).
    const int W = r.Width(), H = r.Height();
    Remap(r, H, W, {0, 1, 0, -1, 0, H - 1});
}

void QuarterCounterClockwise(Raster& r) {
    // Source (x, y) goes to (y, W - 1 - x).
    const int W = r.Width(), H = r.Height();
    Remap(r, H, W, {0, -1, W - 1, 1, 0, 0});
}

}  // namespace

void Rotate(Raster& raster, int degrees) {
    if (raster.Empty()) return;
    // % keeps the sign of degrees. The angle is then snapped to the nearest quarter turn, counted
    // counterclockwise, with ±45 left in place. Example: 270 steps to 180, 90 and 0, giving 3,
    // which is QuarterClockwise; -100 steps once to -10, giving -1, which the wrap below also
    // turns into 3.
    int angle = degrees % 360;
    int counterClockwise = 0;  // quarter turns
    while (angle > 45) angle -= 90, ++counterClockwise;
    while (angle < -45) angle += 90, --counterClockwise;
    counterClockwise = ((counterClockwise % 4) + 4) % 4;
    const int W = raster.Width(), H = raster.Height();
    switch (counterClockwise) {
        case 1:
            QuarterCounterClockwise(raster);
            break;
        case 2:
            Remap(raster, W, H, {-1, 0, W - 1, 0, -1, H - 1});
            break;
        case 3:
            QuarterClockwise(raster);
            break;
        default:
            break;
    }
}

void Flip(Raster& raster, FlipDirection direction) {
    if (raster.Empty()) return;
    const int W = raster.Width(), H = raster.Height();
    if (direction == FlipDirection::Horizontal)
        Remap(raster, W, H, {-1, 0, W - 1, 0, 1, 0});
    else
        Remap(raster, W, H, {1, 0, 0, 0, -1, H - 1});
}

void ApplyOrientationText(WorkImage& image, const std::string& orientation) {
    Raster& raster = image.raster();
    // Rotate counts positive degrees counterclockwise, so the clockwise text maps to -90.
    if (orientation == kOrientationRotate90CW)
        Rotate(raster, -90);
    else if (orientation == kOrientationRotate90CCW)
        Rotate(raster, 90);
    else if (orientation == kOrientationRotate180)
        Rotate(raster, 180);
    else if (orientation == kOrientationFlipLeft)
        Flip(raster, FlipDirection::Horizontal);
    else if (orientation == kOrientationFlipDown)
        Flip(raster, FlipDirection::Vertical);
    // Every text other than kOrientationAsIs records orientation 1, including text that matches
    // none of the branches above.
    if (orientation != kOrientationAsIs) {
        // The pixels now stand the way they should be shown.
        image.params.exif.present = true;
        image.params.exif.orientation = 1;
    }
}

void ApplyOrientation(WorkImage& image, const ImageList& list, int row) {
    ApplyOrientationText(image, list.Field(row, Column::Col_Orientation));
}

}  // namespace mirovane
