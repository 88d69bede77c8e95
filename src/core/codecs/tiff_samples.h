#pragma once
// TIFF pixels that libtiff's RGBA interface refuses or reads too coarsely:
// any bit depth up to 16 and 32-bit integers, signed integers, half, single
// and double floats, chunky or planar, grey, RGB or CMYK, with alpha.
// Internal to the TIFF codec.

#include <tiffio.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/imageops/raster/raster.h"

namespace mirovane::codecs {

struct TiffSampleLayout {
    int width = 0, height = 0;
    uint16_t bitsPerSample = 8, samplesPerPixel = 1, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    bool alpha = false, premultiplied = false;  // the first extra sample
};

// Whether ReadTiffSamples can read a striped image of this layout.
bool TiffSamplesReadable(const TiffSampleLayout& layout);

// Reads the current directory's strips: grey as ie8g or, above 8 bits,
// ie16g; RGB as ie24RGB or ie48RGB; CMYK through `cmykProfile` when it is
// a CMYK profile, else by the plain formula, as ie24RGB. Floats are taken
// as 0..1 and clamped; signed integers are offset to start at 0.
// Throws ImageError naming `path` for damaged data.
Raster ReadTiffSamples(TIFF* tif, const std::string& path, const TiffSampleLayout& layout, Location where,
                       std::span<const uint8_t> cmykProfile);

}  // namespace mirovane::codecs
