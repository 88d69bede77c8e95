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

}  // namespace mirovane::app
