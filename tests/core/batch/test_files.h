#pragma once
// Real image files for the run and adding tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/codecs/image_io.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/raster/workimage.h"
#include "support/temp_folder.h"

namespace mirovane::testing {

// The list row for the file at `path`, as adding a single file makes it.
inline ImageEntry SingleFileRow(const std::string& path) {
    ImageEntry e;
    e.Col_Filename = std::filesystem::path(path).filename().string();
    e.Col_NewFilename = e.Col_Filename;
    e.Col_FilePath = std::filesystem::path(path).parent_path().string() + "/";
    e.Col_ActualPath = e.Col_FilePath;
    return e;
}

// A width x height image in a colour gradient, optionally with an alpha plane
// whose left half is transparent.
inline WorkImage GradientImage(int width, int height, bool transparentLeft = false) {
    WorkImage image;
    image.raster() = Raster(width, height, PixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.raster().SetPixelRGB(x, y,
                                       RGB{static_cast<uint8_t>(x * 255 / std::max(1, width - 1)),
                                           static_cast<uint8_t>(y * 255 / std::max(1, height - 1)), 90});
    if (transparentLeft) {
        image.raster().CreateAlpha(255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x) image.raster().AlphaRow(y)[x] = 0;
        image.raster().SetAlphaFullyOpaque(false);
    }
    return image;
}

// Writes an image file in the format its extension names.
inline void WriteImage(const std::string& path, int width, int height, bool transparentLeft = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WorkImage image = GradientImage(width, height, transparentLeft);
    SaveImage(path, image, FormatFromExtension(path));
}

// A JPEG file whose EXIF block holds only the orientation tag.
inline void WriteJpegWithOrientation(const std::string& path, int width, int height, int orientation) {
    WriteImage(path, width, height);
    std::string jpeg = ReadBytes(path);
    const std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2) +
                             std::string("\x12\x01\x03\0\x01\0\0\0", 8) +
                             std::string(1, static_cast<char>(orientation)) + std::string("\0\0\0", 3) +
                             std::string("\0\0\0\0", 4);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    std::string app1 = "\xFF\xE1";
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    app1 += payload;
    jpeg.insert(2, app1);
    WriteBytes(path, jpeg);
}

}  // namespace mirovane::testing
