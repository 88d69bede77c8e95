#pragma once
// The caption tokens filled from the photo's EXIF block and comment:
// "[GPSCoord]", "[GPSLatDeg]", "[GPSLongDeg]", "[FNumber]", "[FocalLength]",
// "[ExposureProgram]", "[ExposureTime]", "[UserComment]", "[XPComment]" and
// "[Comment]".

#include <string>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

// Replaces the first occurrence (letter case ignored) of each token, in the
// order above, like the file-name tokens. A missing or damaged tag gives the
// empty text; numbers are written with "." whatever the locale.
std::string ExpandExifCaptionTokens(const std::string& text, const ExifCaptionTags& tags, const std::string& comment);

}  // namespace mirovane
