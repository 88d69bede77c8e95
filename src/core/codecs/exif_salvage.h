#pragma once
// Damaged EXIF blocks as cameras and editors leave them: what can still be
// read is kept. exiv2 drops a whole directory whose entry count runs past the
// end of the block; cutting the count to the entries that are there lets it
// read those.

#include <cstdint>
#include <string>
#include <vector>

namespace mirovane::codecs {

// The TIFF structure of a JPEG file's first EXIF APP1 segment (what follows
// "Exif\0\0"), empty when there is none. Reads the segments before the image
// data only.
std::vector<uint8_t> ReadJpegExifPayload(const std::string& path);

// The TIFF structure of a PNG file's eXIf chunk, without the "Exif\0\0"
// header some writers put in front of it, though the chunk should hold the
// TIFF data alone (exiv2 reads no EXIF from such a chunk); empty when there is none.
std::vector<uint8_t> ReadPngExifPayload(const std::string& path);

// Cuts the entry count of every directory (the main one, the thumbnail's,
// and the EXIF, GPS and interoperability ones they point to) to the entries
// that lie inside the block. True when a count was changed.
bool ClampDirectoryEntryCounts(std::vector<uint8_t>& tiff);

}  // namespace mirovane::codecs
