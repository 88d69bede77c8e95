#pragma once
// Layer compositing on an image holder (WorkImage): add a layer, place it,
// fade or turn it, then merge the stack back into one opaque raster.

#include <cstdint>

#include "core/common/color.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

// Appends a layer the size and format of the current raster, filled with
// the holder's Background, no alpha; it becomes the current layer.
int LayersAdd(WorkImage& holder);

// Appends an image layer holding `bitmap` (alpha included) at (posX, posY),
// defaults otherwise; it becomes the current layer. The same as LayersAdd
// followed by assigning the layer's raster, without filling a raster that
// is replaced at once.
int LayersAddImage(WorkImage& holder, Raster bitmap, int posX = 0, int posY = 0);

// Stores the angle normalised (multiples of 360 -> 0, folded into -360..360).
void SetLayerRotate(Layer& layer, double degrees);

// Every pixel of `raster`.
void Fill(Raster& raster, TColor color);

// Pixels whose R, G and B each lie within [min, max] get alpha `alpha`.
void SetTransparentColors(Raster& raster, TColor minColor, TColor maxColor, uint8_t alpha);

// Flattens all layers into layer 0 (union rectangle, Background fill, the
// pixel rule with divisor 256, rotated layers by nearest neighbour).
void LayersMergeAll(WorkImage& holder);

// Composites `image` over opaque white on `borderpic` (honouring borderpic's
// EnableAlphaChannel) and puts the result back into `image`.
void FlattenOnWhite(WorkImage& image, WorkImage& borderpic);

}  // namespace mirovane
