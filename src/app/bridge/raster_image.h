#pragma once
// The core's rasters as Qt images, for the panes and the full-screen view.

#include <QImage>

namespace mirovane {
class Raster;
}

namespace mirovane::app {

// A deep copy in any pixel format; an alpha plane that is not fully opaque
// becomes the image's alpha channel. An empty raster gives a null image.
QImage ToQImage(const Raster& raster);

// A copy at most `width` pixels wide for painting, height following. A
// large raster is first thinned by sampling to twice that width, then
// smoothed: converting and smoothing all 24 megapixels of a photograph would
// take longer than processing it.
QImage DisplayImage(const Raster& raster, int width);

}  // namespace mirovane::app
