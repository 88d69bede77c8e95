/*
 * Reduces a 24-bit or 32-bit RGB raster to at most `colors` palette entries plus one index byte
 * per pixel. QuantizeColors checks the format and the count, sizes the index buffer, and first
 * tries a palette of the image's own colours. If that palette overflows, the partial palette is
 * discarded. All-grey images then get an evenly spaced grey ramp; other images go to NeuQuant from
 * 128 colours up, and to box splitting below that.
 */
#include "core/imageops/raster/quantize.h"

#include <array>
#include <string>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imageops/raster/quantize_internal.h"

namespace mirovane {

namespace {

int BytesPerPixelOf(const Raster& rgb) {
    switch (rgb.Format()) {
        case PixelFormat::ie24RGB:
            return 3;
        case PixelFormat::ie32RGB:
            return 4;
        default:
            throw ImageError("Colour reduction needs a 24-bit or 32-bit RGB image");
    }
}

// The raster's own colours in order of first appearance, when there are at
// most `colors` of them; false as soon as one more turns up.
bool ExactPalette(const Raster& rgb, int bpp, int colors, PaletteImage& out) {
    // Open addressing over 24-bit keys; four times the largest palette keeps
    // probes short. Slot value 0 means empty, else key + 1.
    constexpr uint32_t kSlots = 1024;
    std::array<uint32_t, kSlots> keys{};
    std::array<uint8_t, kSlots> slotIndex{};
    const int width = rgb.Width();
    uint32_t lastKey = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    uint8_t* dst = out.indices.data();
    for (int y = 0; y < rgb.Height(); ++y) {
        const uint8_t* p = rgb.Row(y);
        for (int x = 0; x < width; ++x, p += bpp) {
            // The key packs the pixel's blue, green and red bytes into 24 bits. Slots store key +
            // 1, so that black (key 0) differs from an empty slot.
            const uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
            // A run of equal colours reuses the previous index and skips the table lookup.
            if (key != lastKey) {
                // Multiplicative hashing keeps the top 10 bits of the 32-bit product, giving a
                // slot from 0 to 1023.
                uint32_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] != 0 && keys[slot] != key + 1) slot = (slot + 1) & (kSlots - 1);
                if (keys[slot] == 0) {
                    // colors is at most 256, so at most 256 of the 1024 slots are ever filled;
                    // linear probing always reaches an empty slot.
                    if (static_cast<int>(out.palette.size()) == colors) return false;
                    keys[slot] = key + 1;
                    slotIndex[slot] = static_cast<uint8_t>(out.palette.size());
                    // Palette entries are stored as R, G, B from the B, G, R bytes.
                    out.palette.push_back(RGB{p[2], p[1], p[0]});
                }
                lastKey = key;
                lastIndex = slotIndex[slot];
            }
            *dst++ = lastIndex;
        }
    }
    return true;
}

bool AllGrey(const Raster& rgb, int bpp) {
    const int width = rgb.Width();
    for (int y = 0; y < rgb.Height(); ++y) {
        const uint8_t* p = rgb.Row(y);
        for (int x = 0; x < width; ++x, p += bpp)
            if (p[0] != p[1] || p[1] != p[2]) return false;
    }
    return true;
}

// Entry k of the ramp is 256 * k / N; grey g takes entry g * N / 256.
void GreyRamp(const Raster& rgb, int bpp, int colors, PaletteImage& out) {
    out.palette.resize(colors);
    for (int k = 0; k < colors; ++k) {
        // With 4 colours the levels are 0, 64, 128 and 192; grey 200 maps to 200 * 4 / 256 = 3,
        // which is level 192.
        const auto level = static_cast<uint8_t>(256 * k / colors);
        out.palette[k] = RGB{level, level, level};
    }
    const int width = rgb.Width();
    uint8_t* dst = out.indices.data();
    for (int y = 0; y < rgb.Height(); ++y) {
        const uint8_t* p = rgb.Row(y);
        for (int x = 0; x < width; ++x, p += bpp) *dst++ = static_cast<uint8_t>(p[0] * colors / 256);
    }
}

}  // namespace

PaletteImage QuantizeColors(const Raster& rgb, int colors) {
    const int bpp = BytesPerPixelOf(rgb);
    // The format is checked before the count, so a wrong format reports the format error even when
    // the count is also out of range.
    if (colors < 1 || colors > 256)
        throw ImageError("Colour reduction to " + std::to_string(colors) + " colours is not possible");
    PaletteImage out;
    // An empty raster gives an empty palette and no indices.
    if (rgb.Empty()) return out;
    out.indices.resize(static_cast<size_t>(rgb.Width()) * rgb.Height());
    if (ExactPalette(rgb, bpp, colors, out)) return out;
    // Gives a pending stop request the chance to end the work before the costlier reduction
    // starts.
    ThrowIfStopped();
    // The exact pass may have left a partial palette, which the reductions below must not build
    // on.
    out.palette.clear();
    if (AllGrey(rgb, bpp))
        GreyRamp(rgb, bpp, colors, out);
    else if (colors >= 128)
        quantize_detail::NeuQuantColors(rgb, bpp, colors, out);
    else
        quantize_detail::BoxSplitColors(rgb, bpp, colors, out);
    return out;
}

}  // namespace mirovane
