#pragma once
// EXIF, IPTC and XMP through exiv2.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/codecs/dropped_part.h"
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

// The encoded file `file` (of `width` x `height` pixels) with params.exif
// (as ComposeExif makes it; TIFF files get no thumbnail), params.iptc and
// params.xmp written into it, all in memory. Metadata never costs the
// picture: a part exiv2 refuses is left out (the XMP packet first, then the
// maker notes, the IPTC data, the EXIF block; a part left out on the way
// that was not to blame goes back in) and named in `dropped` with exiv2's
// call and words. Raises ProfileRefused when exiv2 refuses the colour profile
// the file carries.
std::vector<uint8_t> WriteMetadata(std::span<const uint8_t> file, const IOParams& params, int width, int height,
                                   std::vector<DroppedPart>& dropped);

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
