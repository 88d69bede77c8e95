/*
 * Builds a rotated view of a raster, sampled by nearest neighbour, without storing the rotated
 * pixels. The constructor sizes the bounding box of the rotated raster and fills column and row
 * tables. Combining one column entry with one row entry gives the source pixel behind any output
 * pixel. It also works out where the box sits relative to the layer. ReadRow then only adds table
 * entries and checks bounds. The view holds a reference to the source, so the source must outlive
 * it.
 */
#include "core/imageops/layers/layers_rotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "core/common/numbers.h"

namespace mirovane {

RotatedView::RotatedView(const Raster& source, double degrees, double centreX, double centreY) : source_(source) {
    const double theta = degrees * std::numbers::pi / 180;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    const int W = source.Width(), H = source.Height();
    // The bounding box of the rotated rectangle is at least 1 pixel each way; fabs makes any
    // quadrant work, so 100 x 50 at 90 degrees gives 50 x 100.
    width_ = static_cast<int>(std::max(1LL, Round(std::fabs(W * cosT) + std::fabs(H * sinT))));
    height_ = static_cast<int>(std::max(1LL, Round(std::fabs(W * sinT) + std::fabs(H * cosT))));

    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    const double cx2 = (width_ - 1) / 2.0, cy2 = (height_ - 1) / 2.0;
    colX_.resize(width_);
    colY_.resize(width_);
    // The inverse mapping splits into a column part and a row part about each raster's centre
    // pixel: source x is colX minus rowX, and source y is colY plus rowY.
    for (int x = 0; x < width_; ++x) {
        colX_[x] = static_cast<int>(Round((x - cx2) * cosT + cx));
        colY_[x] = static_cast<int>(Round((x - cx2) * sinT + cy));
    }
    rowX_.resize(height_);
    rowY_.resize(height_);
    for (int y = 0; y < height_; ++y) {
        rowX_[y] = static_cast<int>(Round((y - cy2) * sinT));
        rowY_[y] = static_cast<int>(Round((y - cy2) * cosT));
    }

    // Placement: the raster's corners turned about the rotation centre.
    const long long cxr = Trunc(W * centreX), cyr = Trunc(H * centreY);
    // The offsets are the smallest x and y over the four rotated corners, so the box's top-left
    // covers the whole rotated raster; at 0 degrees both come out as 0.
    const int corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    long long minX = LLONG_MAX, minY = LLONG_MAX;
    for (const auto& c : corners) {
        const double dx = c[0] - cxr, dy = c[1] - cyr;
        minX = std::min(minX, cxr + Round(cosT * dx + sinT * dy));
        minY = std::min(minY, cyr + Round(-sinT * dx + cosT * dy));
    }
    offsetX_ = static_cast<int>(minX);
    offsetY_ = static_cast<int>(minY);
}

void RotatedView::ReadRow(int y, int x0, int count, uint8_t* bgr, uint8_t* alpha) const {
    const int W = source_.Width(), H = source_.Height();
    const bool hasAlpha = source_.HasAlpha();
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i;
        // Each pixel costs two table additions; anything falling outside the source is caught by
        // the bounds test.
        const int sx = colX_[x] - rowX_[y], sy = colY_[x] + rowY_[y];
        if (sx >= 0 && sx < W && sy >= 0 && sy < H) {
            const uint8_t* s = source_.Row(sy) + 3 * sx;
            bgr[3 * i] = s[0], bgr[3 * i + 1] = s[1], bgr[3 * i + 2] = s[2];
            alpha[i] = hasAlpha ? source_.AlphaRow(sy)[sx] : 255;
        } else {
            // Pixels outside the source come out as transparent black.
            bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = 0;
            alpha[i] = 0;
        }
    }
}

}  // namespace mirovane
