#pragma once
// Canvas operations: corners, canvas size, tiling and flattening the alpha
// plane. They accept every pixel format and keep it; where new canvas area
// appears its colour is written in the raster's own format (for a palette
// image the nearest palette entry, added when missing and there is room).
// Pixels keep their storage (memory or file).

#include <cstdint>

#include "core/common/color.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Makes the four corners outside a rounded curve of radii rx, ry transparent
// (alpha 0), creating an opaque alpha plane first when there is none; pixel
// colours stay. Nothing happens when the image is empty or a radius is not
// positive.
void RoundImage(Raster& raster, int rx, int ry);

// Flattens the alpha plane and drops it. With `merge` an ie24RGB raster is
// blended over `background` by its alpha, with divisor 256 (so an opaque
// channel may move one level toward the background); other formats simply
// lose the plane.
void RemoveAlphaChannel(Raster& raster, bool merge, TColor background);

// Changes the canvas size without scaling: the old content is placed (or cut)
// at the left/top, centre ((new - old) div 2) or right/bottom, and new area
// takes `background` and, in the alpha plane, `fillAlpha`. A fillAlpha below
// 255 creates an alpha plane. An image smaller than 2 x 2 is dropped, leaving
// a plain canvas. Nothing happens for a size that is not positive or is the
// current size.
void ImageResize(Raster& raster, int newWidth, int newHeight, HAlign horizontal, VAlign vertical, int fillAlpha,
                 TColor background);

// Repeats the image in a grid of `columns` x `rows` cells (alpha too).
// Nothing happens when either count is below 1; ImageError when the result
// would be too large.
void MakeTile(Raster& raster, int columns, int rows);

// The canvas becomes newWidth x newHeight with the old pixels at (x, y)
// (negative offsets cut them); uncovered area takes `fill` and `fillAlpha`.
// Used by the operations above and by the soft shadow.
void PlaceOnCanvas(Raster& raster, int newWidth, int newHeight, int x, int y, TColor fill, int fillAlpha);

}  // namespace mirovane
