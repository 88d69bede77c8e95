#pragma once
// Settings that make a run do less than it seems to ask for, told once on
// standard error before the run instead of being found in its pictures.

#include <string>
#include <vector>

#include "row_plan.h"

namespace mirovane {
class Settings;
class ImageList;
}  // namespace mirovane

namespace mirovane::cli {

// "warning: ..." lines: a caption or watermark whose alignment is "None",
// and a caption font that is not installed (naming the one used instead).
std::vector<std::string> SettingWarnings(const Settings& settings);

// One "warning: ..." line when photos turned by their EXIF orientation lose
// that orientation with their EXIF block (not kept, or a format that carries
// none) and are not turned by the run either; empty otherwise.
std::string OrientationWarning(const Settings& settings, const std::vector<RowPlan>& plan);

}  // namespace mirovane::cli
