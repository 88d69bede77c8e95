#pragma once
// EXIF and IPTC through exiv2.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/imageops/raster/workimage.h"

namespace mirovane::codecs {

// Fills params.exif (blob, orientation, DateTimeOriginal, thumbnail) and
// params.iptc from the file. A metadata block that cannot be parsed is left
// out: the pixels are still worth having.
void ReadMetadata(const std::string& path, IOParams& params);

// Whether WriteMetadata stores EXIF and IPTC in files of this format (JPEG,
// PNG, TIFF). exiv2 keeps a TIFF's own image tags (strips, compression,
// palette) from the file the encoder wrote.
bool CarriesMetadata(FileFormat format);

// Whether ReadMetadata is worth calling for files of this format.
bool ReadsMetadata(FileFormat format);

// Writes params.exif (its blob, with the orientation and thumbnail applied;
// TIFF files get no thumbnail) and params.iptc into a finished file. A stated resolution (params.dpiX and
// dpiY above 0) replaces the EXIF block's own, so that viewers reading EXIF
// first see what the format's header says. Throws ImageError on failure.
void WriteMetadata(const std::string& path, const IOParams& params);

// The resolution in DPI that an EXIF block (the TIFF structure following
// "Exif\0\0" in a JPEG's APP1 segment) states for the main image: inches as
// they are, centimetres converted. False when it states none, another unit,
// or is unreadable.
bool ExifResolution(std::span<const uint8_t> tiffData, int& dpiX, int& dpiY);

// The embedded EXIF thumbnail's JPEG bytes, empty when there is none.
std::vector<uint8_t> ReadExifThumbnail(const std::string& path);

}  // namespace mirovane::codecs
