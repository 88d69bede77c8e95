/*
 * Checks conversion between PixelFormat values with ConvertToFormat, EnsureFormat and
 * ConvertTo24Bit. It covers round trips that must lose nothing, grey from colour through
 * GreyLevel, the 1-bit threshold and palette accuracy. It also checks that alpha and memory or
 * file storage are kept, that unsupported targets fail, and how EnsureFormat chooses a target.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/common/color.h"
#include "core/common/errors.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {
namespace {

using enum PixelFormat;

// A 24-bit raster whose pixel (x, y) has a colour derived from x and y.
Raster Gradient(int w, int h, Location where = Location::ieMemory) {
    Raster r(w, h, ie24RGB, where);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetPixelRGB(x, y,
                          {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x ^ y)});
    return r;
}

// Compares decoded RGB pixel by pixel, so rasters stored in different formats can be compared by
// colour.
void ExpectSamePixels(const Raster& a, const Raster& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.PixelRGB(x, y), b.PixelRGB(x, y)) << x << "," << y;
}

TEST(ConvertToFormat, ColourSurvivesWiderFormatsAndBack) {
    const Raster original = Gradient(37, 11);
    for (PixelFormat via : {ie48RGB, ie32RGB}) {
        Raster r = original;
        ConvertToFormat(r, via);
        EXPECT_EQ(r.Format(), via);
        ConvertToFormat(r, ie24RGB);
        ExpectSamePixels(r, original);
    }
}

TEST(ConvertToFormat, GreySurvivesEveryGreyFormat) {
    Raster grey(256, 1, ie8g);
    // Writes grey levels 0..255 straight into the 8-bit row; each route below must bring every
    // level back unchanged.
    for (int x = 0; x < 256; ++x) grey.Row(0)[x] = static_cast<uint8_t>(x);
    for (PixelFormat via : {ie16g, ie32f, ie24RGB, ie48RGB, ie8p}) {
        Raster r = grey;
        ConvertToFormat(r, via);
        ConvertToFormat(r, ie8g);
        for (int x = 0; x < 256; ++x) ASSERT_EQ(r.Row(0)[x], x) << "via format " << static_cast<int>(via);
    }
}

TEST(ConvertToFormat, GreyFromColourUsesTheGreyCoefficients) {
    const Raster colour = Gradient(40, 9);
    Raster grey = colour;
    ConvertToFormat(grey, ie8g);
    Raster grey16 = colour;
    ConvertToFormat(grey16, ie16g);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) {
            const RGB c = colour.PixelRGB(x, y);
            // The 16-bit grey result, read back as RGB, must match the same 8-bit GreyLevel.
            ASSERT_EQ(grey.Row(y)[x], GreyLevel(c.r, c.g, c.b));
            EXPECT_EQ(grey16.PixelRGB(x, y).r, GreyLevel(c.r, c.g, c.b));
        }
}

TEST(ConvertToFormat, SixteenBitPrecisionKeptBetweenSixteenBitFormats) {
    Raster g(3, 1, ie16g);
    // These values use the low byte, which an 8-bit step would lose, so the round trip shows
    // ie48RGB keeps all 16 bits.
    const uint16_t values[3] = {1, 12345, 65534};
    std::memcpy(g.Row(0), values, sizeof values);
    ConvertToFormat(g, ie48RGB);
    ConvertToFormat(g, ie16g);
    EXPECT_EQ(std::memcmp(g.Row(0), values, sizeof values), 0);
}

TEST(ConvertToFormat, OneBitThresholdsAtMidGrey) {
    Raster r(4, 1, ie8g);
    const uint8_t levels[4] = {0, 127, 128, 255};
    std::memcpy(r.Row(0), levels, 4);
    ConvertToFormat(r, ie1g);
    // Bits run from the high bit, pixel 0 at 0x80, so levels 128 and 255 set 0x20 and 0x10; 127 is
    // the highest level that turns black.
    EXPECT_EQ(r.Row(0)[0], 0x30);  // 128 and 255 white
    ConvertToFormat(r, ie24RGB);
    EXPECT_EQ(r.PixelRGB(1, 0), (RGB{0, 0, 0}));
    EXPECT_EQ(r.PixelRGB(2, 0), (RGB{255, 255, 255}));
}

TEST(ConvertToFormat, PaletteIsExactWhenColoursFit) {
    // Red x * 10 and green y over 16 x 16 pixels give 256 distinct colours, exactly one full
    // palette.
    Raster r(16, 16, ie24RGB);  // exactly 256 colours
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) r.SetPixelRGB(x, y, {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y), 99});
    const Raster original = r;
    ConvertToFormat(r, ie8p);
    EXPECT_EQ(r.Format(), ie8p);
    EXPECT_EQ(r.palette.size(), 256u);
    ExpectSamePixels(r, original);
}

TEST(ConvertToFormat, PaletteOfManyColoursStaysClose) {
    const Raster original = Gradient(64, 64);
    Raster r = original;
    ConvertToFormat(r, ie8p);
    EXPECT_LE(r.palette.size(), 256u);
    // Each pixel's index must point at a colour near its own.
    long error = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const RGB a = original.PixelRGB(x, y), b = r.PixelRGB(x, y);
            error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    // The integer mean of the per-channel absolute error must stay below 8.
    EXPECT_LT(error / (64 * 64 * 3), 8);
}

TEST(ConvertToFormat, KeepsAlphaAndStorage) {
    // A file-backed raster with one alpha byte changed: conversion must keep the location, every
    // alpha byte and the cleared opaque flag.
    Raster r = Gradient(10, 5, Location::ieFile);
    r.CreateAlpha(255);
    r.AlphaRow(2)[3] = 17;
    r.SetAlphaFullyOpaque(false);
    ConvertToFormat(r, ie48RGB);
    EXPECT_EQ(r.Where(), Location::ieFile);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_EQ(r.AlphaRow(2)[3], 17);
    EXPECT_EQ(r.AlphaRow(2)[4], 255);
    EXPECT_FALSE(r.AlphaFullyOpaque());
}

TEST(ConvertToFormat, UnsupportedTargetIsAnError) {
    Raster r = Gradient(2, 2);
    EXPECT_THROW(ConvertToFormat(r, ieCMYK), ImageError);
    // A failed conversion leaves the format as it was.
    EXPECT_EQ(r.Format(), ie24RGB);
}

TEST(EnsureFormat, FollowsThePreferenceListThenTheHighestNumber) {
    struct Case {
        PixelFormat from;
        std::initializer_list<PixelFormat> accepted;
        PixelFormat expected;
    };
    // A source already in the list is left as it is. Otherwise each source prefers certain
    // targets: ie1g and ie32RGB go to ie8g, ie16g to ie48RGB, ie24RGB to ie8p and ie8p to ie24RGB.
    // With no preferred target, ie48RGB takes ie32RGB, the highest-numbered accepted format.
    const Case cases[] = {
        {ie8g, {ie24RGB}, ie24RGB},     // grey given to a colour-only operation
        {ie8g, {ie8g, ie24RGB}, ie8g},  // already accepted: untouched
        {ie1g, {ie24RGB, ie8g}, ie8g},  // preference list wins over the order given
        {ie8p, {ie8g, ie24RGB, ie32RGB}, ie24RGB},
        {ie48RGB, {ie8g, ie32RGB}, ie32RGB},  // nothing preferred: highest number
        {ie32RGB, {ie8p, ie8g}, ie8g},
        {ie16g, {ie24RGB, ie48RGB}, ie48RGB},
        {ie24RGB, {ie8p, ie16g, ie8g}, ie8p},
        {ie24RGB, {}, ie24RGB},  // every format accepted
    };
    for (const Case& c : cases) {
        Raster r(3, 2, c.from);
        // The palette raster is given one colour so there is something to read when it is
        // converted.
        if (c.from == ie8p) r.palette = {{1, 2, 3}};
        EnsureFormat(r, c.accepted);
        EXPECT_EQ(r.Format(), c.expected) << "from " << static_cast<int>(c.from);
    }
}

TEST(ConvertTo24Bit, TouchesOnlyOneBitImages) {
    Raster bw(9, 2, ie1g);
    // 0x80 sets the leftmost of row 1's nine pixels, which must become white while its neighbour
    // becomes black.
    bw.Row(1)[0] = 0x80;
    ConvertTo24Bit(bw);
    EXPECT_EQ(bw.Format(), ie24RGB);
    EXPECT_EQ(bw.PixelRGB(0, 1), (RGB{255, 255, 255}));
    EXPECT_EQ(bw.PixelRGB(1, 1), (RGB{0, 0, 0}));
    // Every format other than ie1g is left as it was.
    for (PixelFormat f : {ie8g, ie8p, ie16g, ie48RGB, ie32RGB}) {
        Raster r(2, 2, f);
        ConvertTo24Bit(r);
        EXPECT_EQ(r.Format(), f);
    }
}

TEST(ConvertToFormat, FileStorageGivesTheSameResult) {
    Raster mem = Gradient(50, 30);
    Raster file = Gradient(50, 30, Location::ieFile);
    // The conversions run one after another on the same two rasters, each starting from the
    // previous format, and the file bytes must match the memory bytes at every step.
    for (PixelFormat f : {ie8g, ie48RGB, ie8p, ie24RGB}) {
        ConvertToFormat(mem, f);
        ConvertToFormat(file, f);
        ASSERT_EQ(mem.RowBytes() * mem.Height(), file.RowBytes() * file.Height());
        EXPECT_EQ(std::memcmp(mem.Data(), file.Data(), mem.RowBytes() * mem.Height()), 0);
    }
}

}  // namespace
}  // namespace mirovane
