/*
 * Computes when the preview panes' full-screen entries are enabled and builds their captions. It
 * also writes a crop selection into the settings of the "By Cropping" mode.
 */
#include "core/preview/pane_commands.h"

#include <algorithm>
#include <filesystem>

#include "core/batch/file_ops.h"
#include "core/settings/settings.h"

namespace mirovane {

bool BeforeFullScreenEnabled(const std::string& pfilename, bool beforePaneEmpty) {
    return !beforePaneEmpty && IsRegularFile(pfilename);
}

bool AfterFullScreenEnabled(const std::string& afilename, bool afterPaneEmpty, bool previous) {
    if (afterPaneEmpty) return previous;
    // Any name containing "Processed" enables the entry even when no such file exists, since a
    // change preview's result lives only in memory.
    return IsRegularFile(afilename) || afilename.find("Processed") != std::string::npos;
}

std::string BeforeFullScreenCaption(const std::string& pfilename) {
    return "Previewing " + std::filesystem::path(pfilename).filename().string();
}

std::string AfterFullScreenCaption(const std::string& afilename) {
    return "Previewing " + afilename;
}

void SetCropDimension(Settings& settings, const CropSelection& s) {
    // Corners are sorted and both ends are inclusive: x1=10 and x2=3 give CropX 3 and width 8.
    const int left = std::min(s.x1, s.x2), right = std::max(s.x1, s.x2);
    const int top = std::min(s.y1, s.y2), bottom = std::max(s.y1, s.y2);
    settings.SetSettingText("ResizingMethod", "By Cropping");
    settings.SetSettingText("CropX", std::to_string(left));
    settings.SetSettingText("CropY", std::to_string(top));
    settings.SetSettingText("resizewidth", std::to_string(right - left + 1));
    settings.SetSettingText("resizeheight", std::to_string(bottom - top + 1));
}

}  // namespace mirovane
