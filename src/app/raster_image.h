#pragma once
// Showing a core Raster in Qt: a QImage copy in 8-bit RGB (with alpha when
// the raster has a plane that is not fully opaque).

#include <QImage>

namespace mirovane {
class Raster;
}

namespace mirovane::app {

QImage ToQImage(const Raster& raster);

}  // namespace mirovane::app
