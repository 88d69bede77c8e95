#pragma once
// Per-row orientation and caption set for many rows at once: the four
// operations behind the grid's "Set All/Selected Orientation/Caption to"
// submenus, and the entries those submenus offer.

#include <string>
#include <vector>

namespace mirovane {

class ImageList;

// One submenu entry: its caption and the value it passes.
struct AssignmentEntry {
    std::string caption;
    std::string value;
};

// The value that makes the orientation operations read each row's file.
inline constexpr const char* kExifOrientationValue = "EXIF";

// The six orientation texts, then "EXIF Orientation" passing "EXIF".
const std::vector<AssignmentEntry>& OrientationAssignmentEntries();
// "None" passing the empty text, then "[UseSettings]" and the six tokens
// the caption stage expands.
const std::vector<AssignmentEntry>& CaptionAssignmentEntries();

// Sets Col_Orientation of every row, or of every selected row. "EXIF" takes
// each row's orientation from its file's EXIF tag (whatever its extension);
// the text "EXIF" itself is never stored. Return the number of rows changed.
int SetOrientationForAll(ImageList& list, const std::string& value);
int SetOrientationForSelected(ImageList& list, const std::string& value);
// Sets Col_Caption of every row, or of every selected row.
int SetCaptionForAll(ImageList& list, const std::string& value);
int SetCaptionForSelected(ImageList& list, const std::string& value);

}  // namespace mirovane
