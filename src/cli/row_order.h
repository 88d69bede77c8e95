#pragma once
// --sort: the rows put in order before anything is numbered.

#include <string>

namespace mirovane {
class ImageList;
}

namespace mirovane::cli {

// "name": by file name (then folder); "date": by the EXIF date taken, else
// the file's last-write time, oldest first; "none": as added. Rows that
// compare equal keep their order.
void SortRows(ImageList& list, const std::string& mode);

}  // namespace mirovane::cli
