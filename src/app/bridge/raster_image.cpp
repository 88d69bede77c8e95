/*
 * Turns core rasters into Qt images. ToQImage converts any pixel format to 24-bit colour and
 * copies it into a 32-bit QImage, with or without alpha. DisplayImage shrinks a large raster by
 * nearest-pixel sampling, then hands that smaller copy to ToQImage and to Qt's smooth scaling.
 */
#include "app/bridge/raster_image.h"

#include <algorithm>
#include <cstring>

#include "core/common/errors.h"
#include "core/imageops/raster/raster.h"

namespace mirovane::app {

namespace {

// Qt hands back a null image when it cannot allocate one.
void CheckAllocated(const QImage& image) {
    if (image.isNull()) throw ImageError("not enough memory to show an image of this size");
}

}  // namespace

QImage ToQImage(const Raster& raster) {
    if (raster.Empty()) return {};
    const Raster* source = &raster;
    Raster converted;
    // Only a raster in another format is copied and converted; a 24-bit raster is read in place
    // through source.
    if (raster.Format() != PixelFormat::ie24RGB) {
        converted = raster;
        ConvertToFormat(converted, PixelFormat::ie24RGB);
        source = &converted;
    }
    const int width = source->Width(), height = source->Height();
    // 32-bit pixels: the format Qt scales and paints without converting.
    if (source->AlphaFullyOpaque()) {
        QImage image(width, height, QImage::Format_RGB32);
        CheckAllocated(image);
        for (int y = 0; y < height; ++y) {
            const uint8_t* bgr = source->Row(y);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Rows hold three bytes a pixel in blue, green, red order, hence the reversed indices.
            for (int x = 0; x < width; ++x) out[x] = qRgb(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
        }
        return image;
    }
    // Some alpha is below full, so ARGB32 keeps it, one alpha byte per pixel from AlphaRow.
    QImage image(width, height, QImage::Format_ARGB32);
    CheckAllocated(image);
    for (int y = 0; y < height; ++y) {
        const uint8_t* bgr = source->Row(y);
        const uint8_t* alpha = source->AlphaRow(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = qRgba(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], alpha[x]);
    }
    return image;
}

QImage DisplayImage(const Raster& raster, int width) {
    // A width of zero or less, or a raster already narrow enough, needs no shrinking.
    if (width <= 0 || raster.Width() <= width) return ToQImage(raster);
    // Example: 6000 by 4000 shown at 500 gives a 1000 by 666 thin copy; max keeps at least one row
    // for very wide strips.
    const int thinWidth = std::min(raster.Width(), 2 * width);
    const int thinHeight =
        std::max(1, static_cast<int>(static_cast<long long>(raster.Height()) * thinWidth / raster.Width()));
    // Bytes per pixel come from the size of an eight-pixel row, so packed formats with less than a
    // byte a pixel give 0 and take the full path.
    const int bytes = static_cast<int>(RowBytesFor(raster.Format(), 8) / 8);  // 0 below one byte a pixel
    if (bytes == 0) return ToQImage(raster).scaledToWidth(width, Qt::SmoothTransformation);
    Raster thin(thinWidth, thinHeight, raster.Format());
    // The palette is copied so indexed pixels keep their colours.
    thin.palette = raster.palette;
    if (raster.HasAlpha()) {
        thin.CreateAlpha();
        thin.SetAlphaFullyOpaque(raster.AlphaFullyOpaque());
    }
    for (int y = 0; y < thinHeight; ++y) {
        // Nearest source row; the product is taken in 64 bits so large dimensions cannot overflow
        // int.
        const int sy = static_cast<int>(static_cast<long long>(y) * raster.Height() / thinHeight);
        const uint8_t* from = raster.Row(sy);
        uint8_t* to = thin.Row(y);
        for (int x = 0; x < thinWidth; ++x) {
            // Example: x 999 of 1000, taken from 6000 wide, samples column 5994, which stays
            // inside the source.
            const int sx = static_cast<int>(static_cast<long long>(x) * raster.Width() / thinWidth);
            std::memcpy(to + size_t(x) * bytes, from + size_t(sx) * bytes, bytes);
            if (raster.HasAlpha()) thin.AlphaRow(y)[x] = raster.AlphaRow(sy)[sx];
        }
    }
    return ToQImage(thin).scaledToWidth(width, Qt::SmoothTransformation);
}

}  // namespace mirovane::app
