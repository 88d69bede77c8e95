#pragma once
// Orientation transforms: exact quarter and half turns and flips of a raster
// (alpha turned alongside), and the orientation stage of a run.

#include <string>

#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

class ImageList;

// Turns counter-clockwise by `degrees` (negative turns clockwise) in exact
// quarter turns, any pixel format, alpha alongside. The angle is taken modulo
// 360 and brought into -45..45 by quarter turns; what remains (an angle that
// is not a multiple of 90) is not applied: the program only asks for
// multiples of 90.
void Rotate(Raster& raster, int degrees);
enum class FlipDirection { Horizontal, Vertical };
// Horizontal mirrors left to right, Vertical top to bottom; alpha alongside.
void Flip(Raster& raster, FlipDirection direction);

// Applies the orientation text of `row` (Col_Orientation); sets the EXIF
// orientation tag to 1 unless the text is "As Is".
void ApplyOrientation(WorkImage& image, const ImageList& list, int row);
// The same for a given orientation text.
void ApplyOrientationText(WorkImage& image, const std::string& orientation);

}  // namespace mirovane
