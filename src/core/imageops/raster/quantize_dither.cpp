// Black and white by ordered dithering with the 8 x 8 Bayer matrix.

#include <cstring>

#include "core/common/color.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imageops/raster/quantize.h"

namespace mirovane {

namespace {

// Indexed [x mod 8][y mod 8].
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// 0..63 from the grey level; a near-white pixel (every channel above 250)
// gets 64, above every threshold, so white areas never speckle.
inline int DitherLevel(int r, int g, int b) {
    if (r > 250 && g > 250 && b > 250) return 64;
    return GreyLevel(r, g, b) >> 2;
}

inline void PutBit(uint8_t* row, int x, bool white) {
    if (white) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

}  // namespace

void DitherToBlackAndWhite(Raster& raster) {
    if (raster.Empty()) throw ImageError("Cannot dither an empty image");
    const int width = raster.Width();
    Raster bw(width, raster.Height(), PixelFormat::ie1g, raster.Where());
    // The levels come from 24-bit colour; other formats are read through a converted copy.
    const Raster* source = &raster;
    Raster converted;
    if (raster.Format() != PixelFormat::ie24RGB && raster.Format() != PixelFormat::ie32RGB) {
        converted = raster;
        converted.RemoveAlpha();
        ConvertToFormat(converted, PixelFormat::ie24RGB);
        source = &converted;
    }
    const int bpp = source->Format() == PixelFormat::ie32RGB ? 4 : 3;

    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* out = bw.Row(y);
            const int column = y & 7;
            const uint8_t* p = source->Row(y);
            for (int x = 0; x < width; ++x, p += bpp)
                PutBit(out, x, DitherLevel(p[2], p[1], p[0]) > kBayer[x & 7][column]);
        }
    });

    if (raster.HasAlpha()) {
        bw.CreateAlpha();
        for (int y = 0; y < raster.Height(); ++y) std::memcpy(bw.AlphaRow(y), raster.AlphaRow(y), width);
        bw.SetAlphaFullyOpaque(raster.AlphaFullyOpaque());
    }
    raster = std::move(bw);
}

}  // namespace mirovane
