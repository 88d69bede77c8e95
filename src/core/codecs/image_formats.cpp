/*
 * Builds the table of image formats once and derives the texts other code needs from it: the
 * comma-separated list of names, the file dialogs' filter string and the MimeType list. Each of
 * these walks ImageFormats() in table order, so the order of the table is the order every list
 * shows.
 */
#include "core/codecs/image_formats.h"

namespace mirovane {

// A function-local static is built on the first call only, and that initialisation is thread-safe.
// The returned reference stays valid for the rest of the program.
const std::vector<ImageFormatInfo>& ImageFormats() {
    // The first five captions are the dialogs' own texts, spelling included.
    static const std::vector<ImageFormatInfo> formats = {
        {FileFormat::JPEG,
         "JPEG",
         "JPEG Photos",
         "JPEG Files",
         {".jpg", ".jpeg", ".jpe"},
         ".jpg",
         {"image/jpeg"},
         true},
        {FileFormat::PNG, "PNG", "PNG Images", "PNG Files", {".png"}, ".png", {"image/png"}, true},
        {FileFormat::TIFF, "TIFF", "TIFF FIles", "TIFF Files", {".tiff", ".tif"}, ".tif", {"image/tiff"}, true},
        {FileFormat::BMP, "BMP", "BMP Images", "BMP Files", {".bmp"}, ".bmp", {"image/bmp", "image/x-bmp"}, true},
        {FileFormat::GIF, "GIF", "GIF Images", "GIF Files", {".gif"}, ".gif", {"image/gif"}, true},
        {FileFormat::JP2,
         "JPEG 2000",
         "JPEG 2000 Images",
         "JPEG 2000 Files",
         {".jp2", ".j2k"},
         ".jp2",
         {"image/jp2", "image/x-jp2-codestream"},
         true},
        {FileFormat::WEBP, "WebP", "WebP Images", "WebP Images", {".webp"}, ".webp", {"image/webp"}, true},
        {FileFormat::HEIF,
         "HEIC/HEIF",
         "HEIF Images",
         "HEIF Images",
         {".heic", ".heif"},
         ".heic",
         {"image/heic", "image/heif"},
         false},
        {FileFormat::AVIF, "AVIF", "AVIF Images", "AVIF Images", {".avif"}, ".avif", {"image/avif"}, false},
    };
    return formats;
}

std::string ImageFormatNames() {
    std::string names;
    // The separator goes only between entries, never before the first: "JPEG, PNG, TIFF, BMP, GIF,
    // JPEG 2000, ...".
    for (const ImageFormatInfo& f : ImageFormats()) names += (names.empty() ? "" : ", ") + f.name;
    return names;
}

namespace {

// Turns {".jpg", ".jpeg"} into "*.jpg;*.jpeg". An empty list gives an empty string.
std::string Patterns(const std::vector<std::string>& extensions) {
    std::string patterns;
    for (const std::string& e : extensions) patterns += (patterns.empty() ? "*" : ";*") + e;
    return patterns;
}

}  // namespace

// `all` collects every format's extensions, in table order, for the leading "All Supported Images"
// entry. `each` appends one "|caption|patterns" pair per format, with the caption chosen by the
// dialog.
std::string PictureFileFilter(PictureDialog dialog) {
    std::vector<std::string> all;
    std::string each;
    for (const ImageFormatInfo& f : ImageFormats()) {
        all.insert(all.end(), f.extensions.begin(), f.extensions.end());
        each += "|" + (dialog == PictureDialog::LoadFiles ? f.loadCaption : f.watermarkCaption) + "|" +
                Patterns(f.extensions);
    }
    // For example: "All Supported Images|*.jpg;*.jpeg;*.jpe;*.png;...|JPEG
    // Photos|*.jpg;*.jpeg;*.jpe|PNG Images|*.png|...".
    return "All Supported Images|" + Patterns(all) + each;
}

// Every type is followed by a semicolon, the last one included. A format with two types, such as
// BMP, contributes both: "image/jpeg;image/png;image/tiff;image/bmp;image/x-bmp;...".
std::string ImageMimeTypes() {
    std::string types;
    for (const ImageFormatInfo& f : ImageFormats())
        for (const std::string& m : f.mimeTypes) types += m + ";";
    return types;
}

}  // namespace mirovane
