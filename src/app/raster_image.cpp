/*
 * Makes a QImage from a core Raster by converting a local copy to ie24RGB, then writing each pixel
 * as a 32-bit QRgb, using ARGB32 only when the alpha is not fully opaque.
 */
#include "app/raster_image.h"

#include "core/imageops/raster/raster.h"

namespace mirovane::app {

QImage ToQImage(const Raster& raster) {
    if (raster.Empty()) return {};
    Raster rgb = raster;
    if (rgb.Format() != PixelFormat::ie24RGB) ConvertToFormat(rgb, PixelFormat::ie24RGB);
    const bool alpha = !rgb.AlphaFullyOpaque();
    QImage image(rgb.Width(), rgb.Height(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < rgb.Height(); ++y) {
        const uint8_t* bgr = rgb.Row(y);  // stored blue, green, red
        const uint8_t* a = alpha ? rgb.AlphaRow(y) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // bgr[2] goes to red and bgr[0] to blue; without an alpha row each pixel is written
        // opaque.
        for (int x = 0; x < rgb.Width(); ++x, bgr += 3) out[x] = qRgba(bgr[2], bgr[1], bgr[0], a ? a[x] : 255);
    }
    return image;
}

}  // namespace mirovane::app
