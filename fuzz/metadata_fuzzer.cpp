// EXIF, IPTC and ICC parsing on any bytes: as a JPEG's APP1 block read by
// exiv2, as the EXIF structure our resolution reader walks, and as an
// embedded colour profile applied to a small picture.
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "core/codecs/color_management.h"
#include "core/codecs/image_io.h"
#include "core/codecs/metadata.h"
#include "fuzz_file.h"

using namespace mirovane;

namespace {

// A JPEG start, the input as an APP1 segment (as much as fits), then an end.
std::vector<uint8_t> JpegWithApp1(std::span<const uint8_t> data) {
    const size_t n = std::min<size_t>(data.size(), 0xFFFF - 2);
    std::vector<uint8_t> jpeg = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>((n + 2) >> 8), static_cast<uint8_t>(n + 2)};
    jpeg.insert(jpeg.end(), data.begin(), data.begin() + static_cast<long>(n));
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::vector<uint8_t> jpeg = JpegWithApp1(input);
    const std::string& path = fuzz::WriteInput(jpeg.data(), jpeg.size(), ".jpg");
    try {
        IOParams params;
        codecs::ReadMetadata(path, params);
        codecs::ReadExifThumbnail(path);
    } catch (const std::exception&) {
    }
    int dpiX = 0, dpiY = 0;
    codecs::ExifResolution(input, dpiX, dpiY);
    for (PixelFormat format : {PixelFormat::ie24RGB, PixelFormat::ie8g}) {
        Raster raster(8, 8, format);
        codecs::ApplyIccProfile(raster, input);
    }
    return 0;
}
