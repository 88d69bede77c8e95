#pragma once
// EXIF, IPTC and XMP through exiv2.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/imageops/raster/workimage.h"

namespace mirovane::codecs {

// Fills params.exif (blob, orientation, DateTimeOriginal, thumbnail),
// params.iptc and params.xmp from the file. A metadata block that cannot be parsed is left
// out: the pixels are still worth having.
void ReadMetadata(const std::string& path, IOParams& params);

// Whether WriteMetadata stores EXIF, IPTC and XMP in files of this format
// (JPEG, PNG, TIFF, WebP). exiv2 keeps a TIFF's own image tags (strips, compression,
// palette) from the file the encoder wrote.
bool CarriesMetadata(FileFormat format);

// Whether ReadMetadata is worth calling for files of this format.
bool ReadsMetadata(FileFormat format);

// Writes params.exif (as ComposeExif makes it; TIFF files get no thumbnail), params.iptc and params.xmp
// into a finished file of `width` x `height` pixels. Throws ImageError on
// failure.
void WriteMetadata(const std::string& path, const IOParams& params, int width, int height);

// The EXIF block to write (TIFF structure): params.exif's blob with the
// orientation and thumbnail applied, the pixel dimensions of the written
// image, and a stated resolution (params.dpiX and dpiY above 0) in place of
// the block's own, so that viewers reading EXIF first see what the format's
// header says.
std::vector<uint8_t> ComposeExif(const IOParams& params, int width, int height);

// Fills `info` from an EXIF block held by the caller (TIFF structure); an
// unreadable block leaves it untouched.
void ReadExifBlock(std::span<const uint8_t> tiffData, ExifInfo& info);

// The resolution in DPI that an EXIF block (the TIFF structure following
// "Exif\0\0" in a JPEG's APP1 segment) states for the main image: inches as
// they are, centimetres converted. False when it states none, another unit,
// or is unreadable.
bool ExifResolution(std::span<const uint8_t> tiffData, int& dpiX, int& dpiY);

// The embedded EXIF thumbnail's JPEG bytes, empty when there is none.
std::vector<uint8_t> ReadExifThumbnail(const std::string& path);

}  // namespace mirovane::codecs
