#pragma once
// What a HEIF or AVIF file's primary image makes the decoder allocate, read
// from the file's own boxes before anything is decoded. libheif trusts an
// image's "ispe" box for its size checks, but a grid or overlay is made at
// the size its own data states, and a coded image decodes at the size its
// bitstream's sequence header states; a hostile file sets "ispe" small and
// the others huge.

#include <cstdint>
#include <string>

namespace mirovane::codecs {

struct HeifDecodeSize {
    // The picture the primary image decodes to (a grid's or overlay's canvas).
    int64_t width = 0, height = 0;
    // The largest coded image decoded on the way (a tile, or the picture
    // itself), and how many coded images there are.
    int64_t tileWidth = 0, tileHeight = 0;
    int64_t tiles = 0;
};

// The sizes, each the largest of what the boxes and the bitstream headers
// state. ImageError for a structure too damaged to tell; zeros where the file
// states nothing (libheif then reports the damage).
HeifDecodeSize ReadHeifDecodeSize(const std::string& path);

}  // namespace mirovane::codecs
