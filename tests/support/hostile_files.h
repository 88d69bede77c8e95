#pragma once
// Small files that declare far more picture than they hold, or ask a decoder
// for far more work than a real photograph would: what a fuzzer or an
// attacker hands the readers. Shared by the tests, the hostile-input
// benchmark and the fuzzers' seed corpora.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mirovane::testing {

using Bytes = std::vector<uint8_t>;

// A valid PNG of w x h zero pixels (8 or 16 bits, colour type 0, 2, 4 or 6,
// optionally interlaced), compressed with zlib as any encoder would.
Bytes ZeroPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced = false);

// A PNG header claiming w x h 8-bit RGB with only `idatBytes` of data.
Bytes PngClaiming(uint32_t width, uint32_t height, size_t idatBytes);

// A small JPEG (grey or colour, baseline or progressive) of a gradient.
Bytes SmallJpeg(int width, int height, bool grey, bool progressive);

// SmallJpeg with the frame header's size changed to w x h (data unchanged).
Bytes JpegClaiming(int width, int height, bool progressive);

// A progressive grey JPEG whose scan script uses `scans` scans, all valid
// (one coefficient per scan, refined bit by bit).
Bytes JpegWithScans(int width, int height, int scans);

// `jpeg` cut inside its entropy-coded data and closed with an end marker,
// as a broken transfer or a careless tool leaves it.
Bytes JpegCutShort(const Bytes& jpeg);

// An uncompressed 8-bit RGB TIFF of w x h whose strips (one row each) all
// point at the same single row of data.
Bytes TiffWithAliasedStrips(uint32_t width, uint32_t height);

// A 16 x 16 JPEG 2000 file as our own writer makes it.
Bytes SmallJp2();

// `jp2` (a small single-tile JPEG 2000 file) with its header boxes and frame
// size changed to w x h, one tile still: data unchanged.
Bytes Jp2Claiming(Bytes jp2, uint32_t width, uint32_t height);

// A GIF whose logical screen is w x h around a 1 x 1 frame.
Bytes GifWithHugeScreen(uint16_t width, uint16_t height);

// An RLE8 BMP of w x h that ends its data at once.
Bytes RleBmpEndingAtOnce(int32_t width, int32_t height);

// A 1 x 1 grey PNG whose `type` chunk (tEXt, zTXt, iTXt) declares
// 0x7FFFFFFF bytes and holds a dozen: 53 bytes in all.
Bytes PngWithHugeTextChunk(const char type[4]);

// SmallJpeg with `segments` full-size (64 kB) APP2 ICC segments after its
// start marker.
Bytes JpegWithIccSegments(int segments);

// A 16 x 16 WebP file as our own writer makes it.
Bytes SmallWebp();

// A HEIF (HEVC) or AVIF file our writer makes of a w x h picture: one coded
// image, its data alone in the "mdat" box.
Bytes SmallHeif(int width, int height, bool avif);

// `heif` with every "ispe" box stating w x h (the bitstream unchanged).
Bytes HeifWithIspe(Bytes heif, uint32_t width, uint32_t height);

// `heif` with every item of type `from` retyped as `to`.
Bytes HeifWithItemType(Bytes heif, const char from[4], const char to[4]);

// A file whose primary image (item 1) is a rows x columns grid of the one
// coded image (item 2) of `heif` (tileWidth x tileHeight), repeated; the
// grid's canvas is the tiles' size, its "ispe" states ispeWidth x
// ispeHeight. `moreDescriptions` ("infe" boxes: item and type) follow the
// two items' own.
Bytes HeifGrid(const Bytes& heif, int tileWidth, int tileHeight, int rows, int columns, uint32_t ispeWidth,
               uint32_t ispeHeight, const std::vector<std::pair<uint8_t, std::string>>& moreDescriptions = {});

// `heif` with the field sizes of its item locations ("iloc") replaced: offset
// and length in one byte, base offset and index in the other.
Bytes HeifWithLocationFieldSizes(Bytes heif, uint8_t offsetAndLength, uint8_t baseAndIndex);

}  // namespace mirovane::testing
