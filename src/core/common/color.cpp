/*
 * Converts colours between TColor values and "#RRGGBB" text.
 */
#include "core/common/color.h"

#include <cstdio>

#include "core/common/errors.h"
#include "core/common/text.h"

namespace mirovane {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

TColor HexToColor(std::string_view text) {
    if (text.empty()) return kBlack;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        // Reads characters 1..6, skipping the first character unchecked. A text shorter than 7
        // characters yields -1 and throws; characters past the seventh are ignored.
        v[i] = static_cast<size_t>(i + 1) < text.size() ? HexDigit(text[i + 1]) : -1;
        if (v[i] < 0) throw ConversionError(Quoted(text) + " is not a valid colour value");
    }
    // Each pair is high digit times 16 plus low digit: "1A" gives 1*16 + 10 = 26.
    return RGBToColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

std::string ColorToHex(TColor c) {
    char buf[8];
    // Eight bytes hold '#', six hex digits and the terminator.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ColorRed(c), ColorGreen(c), ColorBlue(c));
    return buf;
}

}  // namespace mirovane
