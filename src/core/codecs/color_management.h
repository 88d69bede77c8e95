#pragma once
// Embedded ICC profiles, applied with lcms2 so that every loaded raster holds
// sRGB values.

#include <cstdint>
#include <span>

#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane::codecs {

// Converts the raster from the colour space the profile describes to sRGB
// (grey rasters to grey with the sRGB tone curve). True when it did; false
// when the pixels were left as they are: the profile is sRGB already, cannot
// be parsed or used, or does not fit the raster's format.
bool ApplyIccProfile(Raster& raster, std::span<const uint8_t> profile);

// ApplyIccProfile, and where the pixels were left in the profile's colour
// space, the profile kept in params.iccProfile so that it is written with them.
void ApplyOrKeepIccProfile(Raster& raster, std::span<const uint8_t> profile, IOParams& params);

// params.iccProfile when it can be written with samples in colour (RGB or an
// RGB palette; `colour` false: grey): a sound profile header and tag table
// (what libpng insists on) of that colour space. Else empty: a profile of
// another colour space would misdescribe the samples.
std::span<const uint8_t> ProfileToWrite(const IOParams& params, bool colour);

// CMYK rows (4 bytes a pixel; `inverted` for Adobe-style stored values) to
// 24-bit blue, green, red rows, through the profile when one is given and
// usable, else by the plain formula.
class CmykConverter {
public:
    CmykConverter(std::span<const uint8_t> profile, bool inverted);
    ~CmykConverter();
    CmykConverter(const CmykConverter&) = delete;
    CmykConverter& operator=(const CmykConverter&) = delete;
    void Convert(const uint8_t* cmyk, uint8_t* bgr, int width) const;

private:
    void* transform_ = nullptr;
    bool inverted_;
};

}  // namespace mirovane::codecs
