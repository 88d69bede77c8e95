#pragma once
// The image file layer: load a file into a WorkImage, save a WorkImage into
// a file. One codec per format lives beside this file; this is the front
// that picks the codec. Every failure raises ImageError naming the file and
// what is wrong; nothing here aborts or exits.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codecs/dropped_part.h"
#include "core/common/new_file.h"
#include "core/imageops/raster/limits.h"  // the pixel limit and memory budget readers obey
#include "core/imageops/raster/workimage.h"

namespace mirovane {

// By extension, case ignored: .jpg .jpeg .jpe .png .tif .tiff .gif .bmp .jp2.
FileFormat FormatFromExtension(std::string_view path);
// By the file's first bytes; Unknown when nothing matches.
FileFormat DetectFormat(const std::string& path);
// The usual extension of a format, with its dot (".jpg", ".png", ".tif", ...).
std::string ExtensionOf(FileFormat format);

// Loads the file into `image` (layer 0's raster and `params`) with the codec
// chosen by extension, or by `format` when given. Pixels are stored where
// image.location says. Embedded ICC profiles are applied (to sRGB).
void LoadImage(const std::string& path, WorkImage& image);
void LoadImage(const std::string& path, WorkImage& image, FileFormat format);

// Shrink-on-load: given the picture's full size, the smallest size the caller
// can use (0 x 0: the full size). A loader that can decode a reduced copy
// cheaply (JPEG, by DCT scaling at 1/8, 1/4 or 1/2) goes down to it and
// records the full size in params.shrunkFromWidth/Height; other formats load
// at full size. Not bit-identical to a full decode followed by resampling.
using MinimumSize = std::function<std::pair<int, int>(int width, int height)>;
void LoadImage(const std::string& path, WorkImage& image, FileFormat format, const MinimumSize& minimumSize);

// Header and metadata only (DPI, EXIF with orientation, IPTC, colour
// spaces); never decodes pixels.
IOParams LoadParameters(const std::string& path);

// The bytes the picture takes once decoded (its header's width x height at
// four bytes a pixel: colour and alpha), read without decoding; 0 when the
// header cannot be read (the load will say why).
uint64_t DecodedBytes(const std::string& path);

// A small version for thumbnails: the embedded EXIF thumbnail of a JPEG when
// present, else the cheapest decode (JPEG DCT scaling) no smaller than
// maxWidth x maxHeight where the codec allows. The caller resamples.
Raster LoadThumbnail(const std::string& path, int maxWidth, int maxHeight);

// Writes `image` in `format` using its params (quality, compression, DPI,
// EXIF, IPTC, bits per sample...) as a file of its own, complete and flushed
// to disk before it takes its name: `path` is either the old file or the
// complete new one, whatever happens meanwhile (an existing file keeps its
// permission bits). When `format` is Unknown it follows the path's
// extension, else the format the image was loaded from, else JPEG.
// Metadata never costs the picture: the parts of it a library refuses are
// left out and returned. A colour profile of more than a few megabytes is
// left out too.
std::vector<DroppedPart> SaveImage(const std::string& path, const WorkImage& image, FileFormat format);

// What SaveImage writes, left without a name in `path`'s folder: the caller
// decides when and how it becomes `path` (NewFile::Commit). Dropping it
// leaves nothing behind.
struct EncodedFile {
    NewFile file;
    std::vector<DroppedPart> dropped;  // the metadata written without
};
EncodedFile EncodeImageFile(const std::string& path, const WorkImage& image, FileFormat format);

// A baseline 4:2:0 (or grey) JPEG of the raster in memory, for the EXIF
// thumbnail the run regenerates.
std::vector<uint8_t> EncodeJpegToMemory(const Raster& raster, int quality);

}  // namespace mirovane
