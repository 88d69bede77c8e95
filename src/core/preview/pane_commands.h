#pragma once
// The preview panes' pop-up menus: when their entries are enabled, the
// full-screen window's captions, and "Set Crop Dimension", which turns the
// before pane's selection into the settings of the "By Cropping" mode.

#include <string>

namespace mirovane {

class Settings;

// Before pane, "Full Screen Preview": a file exists at `pfilename` and the
// pane holds an image.
bool BeforeFullScreenEnabled(const std::string& pfilename, bool beforePaneEmpty);
// After pane, "Full Screen Preview": with an image in the pane, a file exists
// at `afilename` or it names a change preview's result ("Processed ...").
// With the pane empty the entry keeps its `previous` state.
bool AfterFullScreenEnabled(const std::string& afilename, bool afterPaneEmpty, bool previous);

// The full-screen window's captions: "Previewing " + the source's file name,
// or "Previewing " + `afilename` as it stands.
std::string BeforeFullScreenCaption(const std::string& pfilename);
std::string AfterFullScreenCaption(const std::string& afilename);

// A selection on the before pane's raster; the last column and row are
// inside it.
struct CropSelection {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// "Set Crop Dimension": `ResizingMethod` "By Cropping", `CropX`/`CropY` the
// top left corner, `resizewidth`/`resizeheight` the selection's size in
// pixels. Corners given in either order describe the same rectangle.
void SetCropDimension(Settings& settings, const CropSelection& selection);

}  // namespace mirovane
