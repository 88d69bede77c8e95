/*
 * Draws a soft drop shadow from the raster's alpha plane, first growing the canvas when asked. A
 * thresholded copy of the alpha is kept as the shape, and the plane itself is blurred and shifted
 * to become the shadow mask. Each pixel then gets one of three treatments: it takes the shadow
 * colour where the shape is empty, a semi-transparent shape edge is composited over the shadow, or
 * it gets its shape alpha back.
 */
#include "core/imageops/filters/shadow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"
#include "core/imageops/filters/filters.h"
#include "core/imageops/geometry/canvas.h"
#include "core/imageops/raster/limits.h"

namespace mirovane {

namespace {

// Moves the plane by (dx, dy), positive = right and down; uncovered values 0.
void ShiftPlane(Raster& raster, int dx, int dy) {
    const int w = raster.Width(), h = raster.Height();
    // Clamping keeps w + dx within 0..2w and h + dy within 0..2h. Example: w = 10 and dx = 3 give
    // x0 = 3 and x1 = 10, so source columns 0..6 land on 3..9 and columns 0..2 stay 0.
    dx = std::clamp(dx, -w, w);
    dy = std::clamp(dy, -h, h);
    std::vector<uint8_t> moved(static_cast<size_t>(w) * h, 0);
    const int x0 = std::clamp(dx, 0, w), x1 = std::clamp(w + dx, 0, w);
    for (int y = std::clamp(dy, 0, h); y < std::clamp(h + dy, 0, h); ++y)
        if (x1 > x0)
            std::memcpy(moved.data() + static_cast<size_t>(y) * w + x0, raster.AlphaRow(y - dy) + x0 - dx, x1 - x0);
    std::memcpy(raster.AlphaRow(0), moved.data(), moved.size());
}

}  // namespace

void AddSoftShadow(Raster& raster, double radius, int offsetX, int offsetY, bool adaptSize, TColor shadowColor,
                   int intensity, int bgAlphaThreshold) {
    if (raster.Empty()) return;
    if (!raster.HasAlpha()) raster.CreateAlpha(255);

    if (adaptSize) {
        // Example: offsets (10, -4) and radius 3 give a reach of 20 + 15 = 35, so a 100 x 80 image
        // becomes 135 x 115 with its old pixels at (17, 17). The new area is black with alpha 0.
        const double reach =
            2.0 * std::max(std::abs(double(offsetX)), std::abs(double(offsetY))) + std::trunc(5 * radius);
        // Written as a negated test so that a NaN reach also throws.
        if (!(reach <= INT_MAX - std::max(raster.Width(), raster.Height())))
            throw ImageError("Shadow would make the image too large");
        const int g = static_cast<int>(std::max(reach, 1.0));
        const int w = raster.Width() + g, h = raster.Height() + g;
        // The grown canvas with its alpha, the shape copy, the shifted plane
        // and the blur's working rows.
        CheckCanvasSize(w, h, static_cast<double>(RowBytesFor(raster.Format(), 1)) + 4);
        PlaceOnCanvas(raster, w, h, (w - raster.Width()) / 2, (h - raster.Height()) / 2, kBlack, 0);
    }
    const int w = raster.Width(), h = raster.Height();
    const size_t plane = static_cast<size_t>(w) * h;

    // The shape of the image: its alpha with the faint parts dropped.
    std::vector<uint8_t> shape(raster.AlphaRow(0), raster.AlphaRow(0) + plane);
    // The shape is taken before the blur, so the steps below can compare the shadow with the
    // unblurred alpha.
    for (uint8_t& a : shape)
        if (a < bgAlphaThreshold) a = 0;

    // The alpha plane is blurred as one block with rows w bytes apart; ShiftPlane treats it the
    // same way.
    BlurBytes(raster.AlphaRow(0), w, h, 1, w, radius);
    if (offsetX || offsetY) ShiftPlane(raster, offsetX, offsetY);

    // d runs from 3 at intensity 0 down to 1 at intensity 100. For example, intensity 50 gives d =
    // 2, so a shadow alpha of 200 becomes 100; at d = 1 the alpha is kept as it is.
    const double d = 3 - 2 * std::clamp(intensity, 0, 100) / 100.0;
    const auto weaken = [d](uint8_t s) { return d != 1 ? static_cast<uint8_t>(Trunc(s / d)) : s; };

    if (raster.Format() == PixelFormat::ie24RGB) {
        const int shadow[3] = {ColorBlue(shadowColor), ColorGreen(shadowColor), ColorRed(shadowColor)};
        ParallelFor(h, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                uint8_t* p = raster.Row(y);
                uint8_t* s = raster.AlphaRow(y);
                const uint8_t* a0 = shape.data() + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x, p += 3) {
                    if (a0[x] == 0 && s[x] != 0) {
                        p[0] = static_cast<uint8_t>(shadow[0]);
                        p[1] = static_cast<uint8_t>(shadow[1]);
                        p[2] = static_cast<uint8_t>(shadow[2]);
                        s[x] = weaken(s[x]);
                    } else if (a0[x] > 0 && a0[x] < 255) {
                        // A semi-transparent edge: the shadow under it, the pixel over that.
                        const double l = a0[x] / 255.0, m = s[x] / 255.0;
                        for (int c = 0; c < 3; ++c) {
                            const double under = static_cast<double>(Trunc((1 - m) * p[c] + m * shadow[c]));
                            p[c] = static_cast<uint8_t>(Trunc((1 - l) * under + l * p[c]));
                        }
                        s[x] = static_cast<uint8_t>(Trunc((l + (1 - l) * m) * 255));
                    } else {
                        // Opaque shape pixels, and empty ones with no shadow under them, get their
                        // shape alpha back.
                        s[x] = a0[x];
                    }
                }
            }
        });
    } else if (raster.Format() == PixelFormat::ie1g) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = raster.Row(y);
            uint8_t* s = raster.AlphaRow(y);
            const uint8_t* a0 = shape.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (a0[x] == 0 && s[x] != 0) {
                    // A 1-bit pixel has no shadow colour, so its bit is cleared; any other pixel
                    // takes the shape alpha.
                    row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
                    s[x] = weaken(s[x]);
                } else {
                    s[x] = a0[x];
                }
            }
        }
    }
    raster.UpdateAlphaOpaqueFlag();
}

}  // namespace mirovane
