/*
 * Checks conversion between "#RRGGBB" text and packed colour values, and the weighted grey level
 * of an RGB triple.
 */
#include "core/common/color.h"

#include <gtest/gtest.h>

#include "core/common/errors.h"

namespace mirovane {
namespace {

TEST(HexToColor, ReadsRedGreenBluePairs) {
    EXPECT_EQ(HexToColor("#FFCCBB"), RGBToColor(0xFF, 0xCC, 0xBB));
    EXPECT_EQ(HexToColor("#ffccbb"), RGBToColor(0xFF, 0xCC, 0xBB));
    // The packed value holds blue in the high byte and red in the low one, so "#FFCCBB" becomes
    // 0xBBCCFF.
    EXPECT_EQ(HexToColor("#FFCCBB"), 0xBBCCFFu);  // 0x00BBGGRR
    EXPECT_EQ(HexToColor(""), kBlack);
    EXPECT_EQ(HexToColor("#000000"), kBlack);
}

TEST(HexToColor, RejectsNonHexCharacters) {
    // A wrong length, a missing "#", a space or a letter past F each throw instead of giving a
    // colour.
    for (const char* bad : {"#GG0000", "#12345", "red", "#", "#12 456"})
        EXPECT_THROW(HexToColor(bad), ConversionError) << bad;
}

TEST(ColorToHex, RoundTrips) {
    EXPECT_EQ(ColorToHex(HexToColor("#0A1B2C")), "#0A1B2C");
}

TEST(GreyLevel, UsesTheSharedWeights) {
    EXPECT_EQ(GreyLevel(255, 0, 0), 53);
    EXPECT_EQ(GreyLevel(0, 255, 0), 181);
    EXPECT_EQ(GreyLevel(0, 0, 255), 20);
    EXPECT_EQ(GreyLevel(255, 255, 255), 255);
}

}  // namespace
}  // namespace mirovane
