/*
 * Converts doubles to whole numbers by rounding or truncating, and parses setting texts as 32-bit
 * integers; StrToInt turns a failed TryStrToInt into a ConversionError that quotes the text.
 */
#include "core/common/numbers.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/common/errors.h"
#include "core/common/text.h"

namespace mirovane {

long long Round(double v) {
    // nearbyint follows the current floating-point rounding mode, which by default rounds ties to
    // even.
    return static_cast<long long>(std::nearbyint(v));
}

long long Trunc(double v) {
    return static_cast<long long>(std::trunc(v));
}

bool TryStrToInt(std::string_view text, int& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Capping at INT_MAX + 1 lets "-2147483648" through, and stops a long run of digits before
        // it can overflow.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    if (negative) value = -value;
    // After the sign is applied, only a positive INT_MAX + 1 can still be out of range, and it is
    // rejected here.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return false;
    out = static_cast<int>(value);
    return true;
}

int StrToInt(std::string_view text) {
    int v = 0;
    if (!TryStrToInt(text, v)) throw ConversionError(Quoted(text) + " is not a valid integer value");
    return v;
}

}  // namespace mirovane
