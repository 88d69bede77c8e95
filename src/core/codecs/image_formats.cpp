#include "core/codecs/image_formats.h"

#include <algorithm>

#include "core/common/text.h"

namespace mirovane {

const std::vector<ImageFormatInfo>& ImageFormats() {
    static const std::vector<ImageFormatInfo> formats = {
        {FileFormat::JPEG, "JPEG", "JPEG Photos", {".jpg", ".jpeg", ".jpe"}, {"image/jpeg"}, true},
        {FileFormat::PNG, "PNG", "PNG Images", {".png"}, {"image/png"}, true},
        {FileFormat::TIFF, "TIFF", "TIFF Files", {".tif", ".tiff"}, {"image/tiff"}, true},
        {FileFormat::BMP, "BMP", "BMP Images", {".bmp"}, {"image/bmp", "image/x-bmp"}, true},
        {FileFormat::GIF, "GIF", "GIF Images", {".gif"}, {"image/gif"}, true},
        {FileFormat::JP2,
         "JPEG 2000",
         "JPEG 2000 Images",
         {".jp2", ".j2k"},
         {"image/jp2", "image/x-jp2-codestream"},
         true},
        {FileFormat::WEBP, "WebP", "WebP Images", {".webp"}, {"image/webp"}, true},
        {FileFormat::HEIF, "HEIC/HEIF", "HEIF Images", {".heic", ".heif"}, {"image/heic", "image/heif"}, false},
        {FileFormat::AVIF, "AVIF", "AVIF Images", {".avif"}, {"image/avif"}, false},
    };
    return formats;
}

const ImageFormatInfo* FindImageFormat(FileFormat format) {
    for (const ImageFormatInfo& f : ImageFormats())
        if (f.format == format) return &f;
    return nullptr;
}

FileFormat FormatOfExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return FileFormat::Unknown;
    const std::string ext = AsciiLower(path.substr(dot));
    for (const ImageFormatInfo& f : ImageFormats())
        if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end()) return f.format;
    return FileFormat::Unknown;
}

std::string ImageFormatNames() {
    std::string names;
    for (const ImageFormatInfo& f : ImageFormats()) names += (names.empty() ? "" : ", ") + f.name;
    return names;
}

namespace {

std::string Patterns(const std::vector<std::string>& extensions) {
    std::string patterns;
    for (const std::string& e : extensions) patterns += (patterns.empty() ? "*" : ";*") + e;
    return patterns;
}

}  // namespace

std::string PictureFileFilter() {
    std::vector<std::string> all;
    std::string each;
    for (const ImageFormatInfo& f : ImageFormats()) {
        all.insert(all.end(), f.extensions.begin(), f.extensions.end());
        each += "|" + f.dialogName + "|" + Patterns(f.extensions);
    }
    return "All Supported Images|" + Patterns(all) + each;
}

std::string ImageMimeTypes() {
    std::string types;
    for (const ImageFormatInfo& f : ImageFormats())
        for (const std::string& m : f.mimeTypes) types += m + ";";
    return types;
}

}  // namespace mirovane
