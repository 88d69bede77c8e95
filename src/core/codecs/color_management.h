#pragma once
// Embedded ICC profiles, applied with lcms2 so that every loaded raster holds
// sRGB values.

#include <cstdint>
#include <span>

#include "core/imageops/raster/raster.h"

namespace mirovane::codecs {

// Converts the raster from the colour space the profile describes to sRGB
// (grey rasters to grey with the sRGB tone curve). A profile that cannot be
// parsed or does not fit the raster's format is ignored.
void ApplyIccProfile(Raster& raster, std::span<const uint8_t> profile);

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
