// EXIF, IPTC, XMP and ICC parsing on any bytes: as a JPEG's APPn segment
// read by exiv2 (the first byte chooses n: 1 for EXIF and XMP, 13 for IPTC,
// 2 for ICC; the rest is the segment), as the EXIF structure our resolution
// reader walks, and as an embedded colour profile applied to a small picture.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "core/codecs/color_management.h"
#include "core/codecs/image_io.h"
#include "core/codecs/metadata.h"
#include "fuzz_file.h"

using namespace mirovane;

namespace {

// A JPEG start, the segment (as much as fits), then an end.
std::vector<uint8_t> JpegWithSegment(uint8_t marker, std::span<const uint8_t> body) {
    const size_t n = std::min<size_t>(body.size(), 0xFFFF - 2);
    std::vector<uint8_t> jpeg = {
        0xFF, 0xD8, 0xFF, marker, static_cast<uint8_t>((n + 2) >> 8), static_cast<uint8_t>(n + 2)};
    jpeg.insert(jpeg.end(), body.begin(), body.begin() + static_cast<long>(n));
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// An ICC segment's profile: what follows its "ICC_PROFILE" header.
std::span<const uint8_t> IccProfileOf(std::span<const uint8_t> body) {
    static const char kHeader[] = "ICC_PROFILE";
    if (body.size() >= sizeof kHeader + 2 && std::memcmp(body.data(), kHeader, sizeof kHeader) == 0)
        return body.subspan(sizeof kHeader + 2);
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetBudget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    const std::vector<uint8_t> jpeg = JpegWithSegment(static_cast<uint8_t>(0xE0 | (data[0] & 15)), body);
    const std::string path = fuzz::WriteInput(jpeg.data(), jpeg.size(), ".jpg");
    try {
        IOParams params;
        codecs::ReadMetadata(path, params);
        codecs::ReadExifThumbnail(path);
    } catch (const std::exception&) {
    }
    int dpiX = 0, dpiY = 0;
    codecs::ExifResolution(body, dpiX, dpiY);
    for (PixelFormat format : {PixelFormat::ie24RGB, PixelFormat::ie8g}) {
        Raster raster(8, 8, format);
        codecs::ApplyIccProfile(raster, IccProfileOf(body));
    }
    return 0;
}
