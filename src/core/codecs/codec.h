#pragma once
// The small interface every format codec implements, and the helpers they
// share. Internal to the image file layer; callers use image_io.h.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/codecs/image_io.h"
#include "core/imageops/raster/quantize.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane::codecs {

struct Codec {
    FileFormat format;
    // True when the file's first bytes belong to this format.
    bool (*sniff)(std::span<const uint8_t> head);
    // Pixels (stored at `where`) and the parameters the format itself holds
    // (resolution, colour space); metadata is read separately.
    void (*load)(const std::string& path, Location where, Raster& raster, IOParams& params);
    // The same parameters without decoding the pixels.
    void (*loadParameters)(const std::string& path, IOParams& params);
    // The picture's size as its header states it, nothing else read.
    void (*loadSize)(const std::string& path, int64_t& width, int64_t& height);
    // Writes a complete file at `path` (a temporary name chosen by the caller).
    void (*save)(const std::string& path, const Raster& raster, const IOParams& params);
};

const Codec& JpegCodec();
const Codec& PngCodec();
const Codec& TiffCodec();
const Codec& GifCodec();
const Codec& BmpCodec();
const Codec& Jp2Codec();
const Codec& WebpCodec();
const Codec& HeifCodec();
const Codec& AvifCodec();

// ImageError "<path>: <what>".
[[noreturn]] void Fail(const std::string& path, const std::string& what);

// Refuses, before any pixel memory is taken, a size that is not positive,
// above MaxImagePixels(), or whose decode needs more than MemoryBudget() at
// `bytesPerPixel` (everything the decoder holds at once, per pixel).
void CheckImageSize(const std::string& path, int64_t width, int64_t height, double bytesPerPixel);

// Refuses a file whose `dataBytes` of image data are fewer than the
// `minimumBytes` any encoding of the picture its header declares needs: a
// few bytes claiming a huge picture.
void CheckDataSize(const std::string& path, uint64_t dataBytes, uint64_t minimumBytes);

// The file's size in bytes (UINT64_MAX when it cannot be told: no bound).
uint64_t FileSize(FILE* f);
uint64_t FileSize(const std::string& path);

// Owns a FILE*, closed on scope exit.
class File {
public:
    File(const std::string& path, const char* mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* get() const { return f_; }
    // Closes now and reports a write error (disk full) as ImageError.
    void Close(const std::string& path);

private:
    FILE* f_ = nullptr;
};

// The file's first `maxBytes` bytes (all of it when shorter): a reader
// checks the header and the size it implies before it asks for more.
std::vector<uint8_t> ReadFilePrefix(const std::string& path, uint64_t maxBytes);

// The most bytes one metadata block (a text chunk, an EXIF, XMP or ICC
// block, the APP segments of a JPEG together) may take: a small part of the
// memory budget, far above any real block.
uint64_t MetadataLimit();

// Refuses a metadata block of `bytes` over MetadataLimit(), naming `what`.
void CheckMetadataSize(const std::string& path, const std::string& what, uint64_t bytes);

// Resolution conversions: DPI <-> pixels per metre (round(DPI / 2.54 * 100)).
int DpiFromPixelsPerMetre(double ppm);
uint32_t PixelsPerMetreFromDpi(int dpi);

// A copy of `raster` in `format`.
Raster ConvertedCopy(const Raster& raster, PixelFormat format);
// `raster` itself when it is in `format`, else a converted copy kept in
// `scratch`: no copy of a large picture that is already right.
const Raster& InFormat(const Raster& raster, PixelFormat format, Raster& scratch);

// The palette and indices to write for a palette output of `colors` entries
// (2..256): an ie8p raster keeps its own palette and indices; a 1-bit raster
// becomes black, white; anything else goes through the colour quantiser.
PaletteImage PaletteFor(const Raster& raster, int colors);

// What the encoding parameters ask for: bits per palette index (1..8) when
// palette or black-and-white output is wanted, 0 for true colour.
int PaletteBits(const IOParams& params);

}  // namespace mirovane::codecs

namespace mirovane::codecs {

// JPEG extras for thumbnails: a decode from memory, and a file decode scaled
// down by libjpeg's DCT scaling to the smallest size no smaller than the box
// (the decode from memory too, given a box).
Raster DecodeJpegFromMemory(std::span<const uint8_t> data, const std::string& what, int minWidth = 0,
                            int minHeight = 0);
Raster LoadJpegScaled(const std::string& path, int maxWidth, int maxHeight);
// A full load (pixels and the format's parameters), reduced as `minimumSize` allows.
void LoadJpegReduced(const std::string& path, Location where, Raster& raster, IOParams& params,
                     const MinimumSize& minimumSize);

}  // namespace mirovane::codecs
