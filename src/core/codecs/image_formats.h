#pragma once
// The one list of image formats the programs read and write. The folder
// search, drag and drop, the file dialogs, the command line's --help and
// --format and the format of a file name all come from it; tests hold the
// desktop entry's MimeType, the README and the manual to it.

#include <string>
#include <vector>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

struct ImageFormatInfo {
    FileFormat format;
    std::string name;                     // "JPEG 2000"
    std::string loadCaption;              // its entry in the Load Files dialog: "JPEG Photos"
    std::string watermarkCaption;         // its entry in the watermark dialog: "JPEG Files"
    std::vector<std::string> extensions;  // with dots, lower case, in the dialogs' order
    std::string outputExtension;          // the one a written file gets
    std::vector<std::string> mimeTypes;
    bool written;  // an output format of the run
};

// In the order they are shown.
const std::vector<ImageFormatInfo>& ImageFormats();

// "JPEG, PNG, TIFF, ..." for texts that list what is read.
std::string ImageFormatNames();

enum class PictureDialog { LoadFiles, Watermark };

// "All Supported Images|*.jpg;*.jpeg;...|JPEG Photos|*.jpg;..." in the
// "Caption|patterns|Caption|patterns" form of the program's file dialogs.
std::string PictureFileFilter(PictureDialog dialog);

// "image/jpeg;image/png;..." as a desktop entry's MimeType lists them.
std::string ImageMimeTypes();

}  // namespace mirovane
