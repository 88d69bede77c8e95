/*
 * Checks rounding and truncation helpers and strict decimal parsing to int, where TryStrToInt
 * reports failure by its result and StrToInt throws ConversionError.
 */
#include "core/common/numbers.h"

#include <gtest/gtest.h>

#include "core/common/errors.h"

namespace mirovane {
namespace {

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.4999 or -0.6 go to
// the nearest integer.
TEST(Round, TiesGoToTheEvenNeighbour) {
    struct Case {
        double in;
        long long out;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {7.5, 8}, {-0.6, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(Trunc, TowardZero) {
    EXPECT_EQ(Trunc(2.9), 2);
    EXPECT_EQ(Trunc(-2.9), -2);
    // Div truncates too: -7 / 2 is -3.5, which becomes -3, not -4.
    EXPECT_EQ(Div(-7, 2), -3);
}

TEST(StrToInt, AcceptsWholeNumbersOnly) {
    // Leading spaces and a sign are accepted; trailing spaces, hex forms, fractions, exponents and
    // values past the int range are not.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"75", true, 75},
        {"-3", true, -3},
        {"+4", true, 4},
        {"  12", true, 12},
        {"$1F", false, 0},
        {"0x10", false, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // Seeded with -99 so a success that left v unwritten would show.
        int v = -99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), ConversionError) << c.text;
        }
    }
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        StrToInt("12px");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("'12px'"), std::string::npos);
    }
}

}  // namespace
}  // namespace mirovane
