/*
 * Makes a new QImage from a core raster, converting a copy to 24-bit RGB first when needed. A
 * fully opaque raster is copied into BGR888; otherwise each pixel is packed with its alpha into
 * ARGB32.
 */
#include "app/preview/raster_image.h"

#include <cstring>

#include "core/imageops/raster/raster.h"

namespace mirovane::app {

QImage ToQImage(const Raster& raster) {
    if (raster.Empty()) return {};
    const Raster* source = &raster;
    Raster converted;
    if (raster.Format() != PixelFormat::ie24RGB) {
        converted = raster;
        ConvertToFormat(converted, PixelFormat::ie24RGB);
        source = &converted;
    }
    const int width = source->Width(), height = source->Height();
    if (source->AlphaFullyOpaque()) {
        QImage image(width, height, QImage::Format_BGR888);
        // Row by row, because QImage pads each scanline to 4 bytes: width 5 gives 15 bytes of
        // pixels in a 16-byte line.
        for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), source->Row(y), size_t(width) * 3);
        return image;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const uint8_t* bgr = source->Row(y);
        const uint8_t* alpha = source->AlphaRow(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Bytes are stored blue, green, red, so red comes from offset 2.
        for (int x = 0; x < width; ++x) out[x] = qRgba(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], alpha[x]);
    }
    return image;
}

}  // namespace mirovane::app
