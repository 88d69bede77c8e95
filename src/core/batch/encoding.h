#pragma once
// Output encoding stages: the encoder parameters a processed image carries to
// Save, the colour-depth conversion, and the JPEG quality estimate.

#include <string>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;

// Stage 6: sets the output parameters from the settings; `sourceQuality` is
// the quality kept when `jpgquality` is exactly 100.
void ApplyImageProperties(WorkImage& image, const Settings& settings, int sourceQuality);

// Stage 7: converts the raster by the exact text of `colordepth` and sets
// bits per sample and samples per pixel.
void ApplyColorDepth(WorkImage& image, const Settings& settings);

// The IJG quality (1..100) of an existing JPEG file; ImageError when it has no
// usable quantisation table or cannot be read.
int EstimateJpegQuality(const std::string& path);

// The save format for an output name: its extension (case ignored), else the
// format the image was loaded from, else JPEG.
FileFormat OutputFormatFor(const std::string& outputName, const WorkImage& image);

}  // namespace mirovane
