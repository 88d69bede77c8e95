#pragma once
// The program's integer HSV model (hue 0..359, saturation and value 0..99)
// and the operations built on it. A round trip through the model quantises
// every channel to 100 levels, so HSVvar(0, 0, 0) is not the identity.

#include "core/imageops/raster/raster.h"

namespace mirovane {

struct HSV {
    int h = 0, s = 0, v = 0;
    bool operator==(const HSV&) const = default;
};

HSV RGBToHSV(RGB c);

// Takes out-of-range input: the hue is wrapped into 0..359, saturation and
// value are held within 0..99.
RGB HSVToRGB(HSV c);

// Shifts hue, saturation and value of every pixel. A grey pixel keeps its
// saturation when the hue is not changed, so it stays grey.
// Accepts ie24RGB, ie32RGB.
void HSVvar(Raster& raster, int dHue, int dSaturation, int dValue);

// Gives every pixel (every palette entry of ie8p) the hue and saturation,
// with value Trunc(luminosity x grey), grey = (21R + 71G + 8B) div 256.
// Accepts ie8p, ie24RGB.
void Colorize(Raster& raster, int hue, int saturation, double luminosity);

}  // namespace mirovane
