/*
 * Returns a holder to one empty layer and default parameters.
 */
#include "core/imageops/raster/workimage.h"

namespace mirovane {

void WorkImage::Clear() {
    layers.clear();
    // Layer 0 must exist, since raster() and Empty() index it unchecked.
    layers.resize(1);
    currentLayer = 0;
    params = IOParams{};
}

void WorkImage::Reset() {
    Clear();
    enableAlphaChannel = true;
}

}  // namespace mirovane
