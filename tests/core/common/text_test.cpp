/*
 * Checks case-insensitive first-match replacement, case changes that touch ASCII letters only, and
 * trimming of spaces, tabs and line ends.
 */
#include "core/common/text.h"

#include <gtest/gtest.h>

namespace mirovane {
namespace {

TEST(Text, ReplaceFirstIgnoresCaseAndStopsAfterOne) {
    EXPECT_EQ(ReplaceFirstNoCase("IMG_img_Img", "img", "X"), "X_img_Img");
    EXPECT_EQ(ReplaceFirstNoCase("photo", "IMG", "X"), "photo");
    // An empty pattern replaces nothing.
    EXPECT_EQ(ReplaceFirstNoCase("photo", "", "X"), "photo");
}

TEST(Text, CaseConversionTouchesAsciiOnly) {
    EXPECT_EQ(AsciiUpper("straße.jpg"), "STRAßE.JPG");
    EXPECT_EQ(AsciiLower("ÀB.JPG"), "Àb.jpg");
}

TEST(Text, Trim) {
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace mirovane
