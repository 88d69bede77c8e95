#pragma once
// Shared numeric helpers: the program's rounding rules and its strict integer
// conversion of setting texts.

#include <string_view>

namespace mirovane {

// Round to nearest, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
long long Round(double v);

// Truncate toward zero.
long long Trunc(double v);

// Integer division truncating toward zero (C++'s own / on integers).
constexpr int Div(int a, int b) {
    return a / b;
}

// Parses a whole 32-bit decimal integer the strict way: optional leading
// blanks, an optional sign, then digits and nothing else. Anything else
// raises ConversionError naming the text.
int StrToInt(std::string_view text);

// Like StrToInt but returns false instead of raising.
bool TryStrToInt(std::string_view text, int& out);

}  // namespace mirovane
