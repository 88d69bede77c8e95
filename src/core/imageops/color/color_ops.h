#pragma once
// Colour and tone operations. Each one changes the raster in place, works on
// the whole image and leaves the alpha plane alone. Each first converts the
// raster to a format it accepts (EnsureFormat), so after most of them a
// colour image is ie24RGB; the accepted formats are listed per operation.
// An empty raster is left as it is.

#include "core/imageops/raster/raster.h"

namespace mirovane {

// Every sample becomes its complement (255 - v, 65535 - v, 1 - v, inverted
// bits); a palette image has its palette inverted, its indices kept.
// Accepts every format.
void Negative(Raster& raster);

// Every pixel becomes its grey level (21R + 71G + 8B) div 100 in all three
// channels; the raster stays 24-bit. Accepts ie24RGB.
void ConvertToGray(Raster& raster);

// Adds a fixed offset to each channel, clamped to 0..255.
// Accepts ie24RGB, ie32RGB.
void IntensityRGBAll(Raster& raster, int red, int green, int blue);

// Stretches (amount > 0) or flattens (amount < 0) every channel around its
// mean over the image: factor amount / 10 + 1, or 1 - sqrt(-amount) / 10.
// Accepts ie24RGB, ie32RGB.
void Contrast(Raster& raster, double amount);

// Spreads the grey levels over the range: each level's share of pixels is
// matched against an even histogram, and pixels of levels that span several
// output levels are settled by their 3 x 3 neighbourhood. Accepts ie24RGB.
void HistAutoEqualize(Raster& raster);

// Pulls down the red of every pixel that is markedly redder than its green
// and blue (no eye detection: the whole image is treated). Accepts ie24RGB.
void RemoveRedEyes(Raster& raster);

}  // namespace mirovane
