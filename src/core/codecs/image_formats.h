#pragma once
// The one list of image formats both programs read and write. The folder
// search, drag and drop, the file dialogs, the command line's --help and
// --format, the desktop entry's MimeType and the manual all come from it.

#include <string>
#include <string_view>
#include <vector>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

struct ImageFormatInfo {
    FileFormat format;
    std::string name;                     // "JPEG 2000"
    std::string dialogName;               // the file dialog's entry: "JPEG 2000 Images"
    std::vector<std::string> extensions;  // with dots, lower case; the first is the one written
    std::vector<std::string> mimeTypes;
    bool written;  // an output format of the run
};

// In the order they are shown.
const std::vector<ImageFormatInfo>& ImageFormats();

// The entry of `format`; nullptr for Unknown.
const ImageFormatInfo* FindImageFormat(FileFormat format);

// The format a file name's extension names (case ignored), or Unknown.
FileFormat FormatOfExtension(std::string_view path);

// "JPEG, PNG, TIFF, ..." for texts that list what is read.
std::string ImageFormatNames();

// "All Supported Images|*.jpg;*.jpeg;...|JPEG Photos|*.jpg;..." in the
// "Caption|patterns|Caption|patterns" form of the program's file dialogs.
std::string PictureFileFilter();

// "image/jpeg;image/png;..." as a desktop entry's MimeType lists them.
std::string ImageMimeTypes();

}  // namespace mirovane
