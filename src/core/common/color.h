#pragma once
// Colour values as the program passes them around: 0x00BBGGRR, red in the
// lowest byte, like the colour settings' "#RRGGBB" texts read left to right.

#include <cstdint>
#include <string>
#include <string_view>

namespace mirovane {

using TColor = uint32_t;

constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr uint8_t ColorRed(TColor c) {
    return c & 0xFF;
}
constexpr uint8_t ColorGreen(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr uint8_t ColorBlue(TColor c) {
    return (c >> 16) & 0xFF;
}

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;

// "#RRGGBB" -> colour. Characters 2-3 are red, 4-5 green, 6-7 blue; an empty
// text is black; a non-hexadecimal character (or a text too short to hold
// the three pairs) raises ConversionError.
TColor HexToColor(std::string_view text);

// The colour as "#RRGGBB" in upper-case hex.
std::string ColorToHex(TColor c);

// The grey level of a colour, used wherever one is derived: (21R + 71G + 8B) div 100.
constexpr int GreyLevel(int r, int g, int b) {
    return (21 * r + 71 * g + 8 * b) / 100;
}

}  // namespace mirovane
