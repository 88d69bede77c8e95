#pragma once
// A layer raster turned by an arbitrary angle, sampled by nearest neighbour.
// The turned copy is never stored: its rows are produced on demand from four
// integer tables prepared once (two column terms, two row terms).

#include <cstdint>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

class RotatedView {
public:
    // `source` must be ie24RGB (its alpha plane, if any, is turned along);
    // `degrees` counter-clockwise on the screen; the centre as fractions of
    // the raster's size (it only decides where the copy is placed).
    RotatedView(const Raster& source, double degrees, double centreX, double centreY);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Where the copy's top-left lies relative to the layer's position.
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }

    // `count` pixels of row y from column x0: colour (blue, green, red) and
    // alpha. Outside the source a pixel is colour 0 with alpha 0; a source
    // without alpha plane counts as alpha 255.
    void ReadRow(int y, int x0, int count, uint8_t* bgr, uint8_t* alpha) const;

private:
    const Raster& source_;
    int width_ = 0, height_ = 0, offsetX_ = 0, offsetY_ = 0;
    std::vector<int> colX_, colY_, rowX_, rowY_;
};

}  // namespace mirovane
