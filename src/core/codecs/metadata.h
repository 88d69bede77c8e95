#pragma once
// EXIF and IPTC through exiv2.

#include <string>

#include "core/imageops/workimage.h"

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

// Writes params.exif (its blob, with the orientation and thumbnail applied)
// and params.iptc into a finished file. Throws ImageError on failure.
void WriteMetadata(const std::string& path, const IOParams& params);

// The embedded EXIF thumbnail's JPEG bytes, empty when there is none.
std::vector<uint8_t> ReadExifThumbnail(const std::string& path);

}  // namespace mirovane::codecs
