#pragma once
// The text caption stage.

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;
class ImageList;

// Draws the caption of `row` onto `image`. May change the setting
// `fontcolor` (near-white protection), hence the non-const Settings.
void ApplyTextCaption(WorkImage& image, WorkImage& borderpic, Settings& settings, const ImageList& list, int row);

}  // namespace mirovane
