/*
 * Checks the colour operations on tiny hand-built rasters whose expected bytes follow the integer
 * rules, and on properties that hold for any input. Those properties are that alpha planes
 * survive, that unaccepted formats become 24-bit RGB while ie32RGB is kept, that palette images
 * change only their palette, and that empty rasters pass untouched. After builds a 1 x 1 solid
 * raster, runs one operation and reads the pixel back, so a case table can state single-pixel
 * expectations. Solid, seeded Noise and byte-wise SamePixels come from effects_fixtures.h.
 */
#include "core/imageops/color/color_ops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/imageops/effects_fixtures.h"
#include "core/imageops/color/hsv.h"

namespace mirovane {
namespace {

using testing::Noise;
using testing::SamePixels;
using testing::Solid;

RGB After(void (*op)(Raster&), RGB in) {
    Raster r = Solid(1, 1, in);
    op(r);
    return r.PixelRGB(0, 0);
}

TEST(ConvertToGray, UsesTheGreyCoefficients) {
    const struct {
        RGB in;
        uint8_t grey;
    } cases[] = {{{255, 0, 0}, 53}, {{0, 255, 0}, 181}, {{0, 0, 255}, 20}, {{255, 255, 255}, 255}, {{10, 20, 30}, 18}};
    for (const auto& c : cases) EXPECT_EQ(After(ConvertToGray, c.in), (RGB{c.grey, c.grey, c.grey})) << int(c.grey);
}

TEST(ColorOps, ConvertToAnAcceptedFormatFirst) {
    Raster grey = Solid(2, 2, {90, 90, 90}, PixelFormat::ie8g);
    ConvertToGray(grey);
    EXPECT_EQ(grey.Format(), PixelFormat::ie24RGB);
    EXPECT_EQ(grey.PixelRGB(1, 1), (RGB{90, 90, 90}));

    // Nine 1-bit pixels fill one byte and start a second, so pixel 8 is the first bit of the
    // second byte; white with red lowered by 5 reads 250 once the raster is 24-bit RGB.
    Raster bw = Solid(9, 1, {255, 255, 255}, PixelFormat::ie1g);
    IntensityRGBAll(bw, -5, 0, 0);
    EXPECT_EQ(bw.Format(), PixelFormat::ie24RGB);
    EXPECT_EQ(bw.PixelRGB(8, 0), (RGB{250, 255, 255}));

    // ie32RGB is accepted as it is, and its spare byte is left alone.
    Raster quad = Solid(2, 1, {10, 20, 30}, PixelFormat::ie32RGB);
    // Byte 3 is the spare byte of the first 4-byte ie32RGB pixel; all three operations below must
    // step over it.
    quad.Row(0)[3] = 77;
    IntensityRGBAll(quad, 1, 1, 1);
    HSVvar(quad, 0, 0, 5);
    Contrast(quad, 3);
    EXPECT_EQ(quad.Format(), PixelFormat::ie32RGB);
    EXPECT_EQ(quad.Row(0)[3], 77);
}

TEST(ColorOps, AlphaPlaneIsLeftAlone) {
    // Lambdas without captures convert to a plain function pointer, which lets the operations that
    // take extra arguments share this array.
    void (*ops[])(Raster&) = {Negative,
                              ConvertToGray,
                              HistAutoEqualize,
                              RemoveRedEyes,
                              [](Raster& r) { HSVvar(r, 10, 10, 10); },
                              [](Raster& r) { Colorize(r, 40, 54, 1.1); },
                              [](Raster& r) { Contrast(r, 5); },
                              [](Raster& r) { IntensityRGBAll(r, 1, 2, 3); }};
    for (auto op : ops) {
        Raster r = Noise(8, 8, 3);
        r.CreateAlpha(255);
        // One alpha byte differs from the rest and the plane is marked not fully opaque, so an
        // operation that rebuilt or refilled the plane would show at (3,2) or at (0,0).
        r.AlphaRow(2)[3] = 17;
        r.SetAlphaFullyOpaque(false);
        op(r);
        ASSERT_TRUE(r.HasAlpha());
        EXPECT_EQ(r.AlphaRow(2)[3], 17);
        EXPECT_EQ(r.AlphaRow(0)[0], 255);
    }
}

TEST(Negative, TwiceGivesTheStartInEveryFormat) {
    for (PixelFormat f : {PixelFormat::ie1g, PixelFormat::ie8g, PixelFormat::ie16g, PixelFormat::ie24RGB,
                          PixelFormat::ie32RGB, PixelFormat::ie48RGB}) {
        const Raster start = Noise(13, 5, 7, f);
        Raster r = start;
        Negative(r);
        // Checks first that Negative changed something, so a no-op cannot pass the round trip.
        EXPECT_FALSE(SamePixels(r, start)) << int(f);
        Negative(r);
        EXPECT_TRUE(SamePixels(r, start)) << int(f);
    }
}

TEST(Negative, ComplementsEachSampleType) {
    Raster colour = Solid(1, 1, {0, 100, 255});
    Negative(colour);
    EXPECT_EQ(colour.PixelRGB(0, 0), (RGB{255, 155, 0}));

    Raster g16(1, 1, PixelFormat::ie16g);
    const uint16_t v16 = 1000;
    std::memcpy(g16.Row(0), &v16, 2);
    Negative(g16);
    uint16_t out16;
    std::memcpy(&out16, g16.Row(0), 2);
    // 16-bit samples are complemented against 65535, not 255: 65535 - 1000 = 64535.
    EXPECT_EQ(out16, 64535);

    Raster f32(1, 1, PixelFormat::ie32f);
    const float vf = 0.25f;
    std::memcpy(f32.Row(0), &vf, 4);
    Negative(f32);
    float outf;
    std::memcpy(&outf, f32.Row(0), 4);
    // Float samples are complemented against 1.0: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(outf, 0.75f);

    Raster bits(3, 1, PixelFormat::ie1g);
    bits.Row(0)[0] = 0b10100000;
    Negative(bits);
    // The three pixels sit in the top three bits, most significant first, so 101 becomes 010; the
    // mask ignores the unused low bits.
    EXPECT_EQ(bits.Row(0)[0] & 0xE0, 0b01000000);
}

TEST(Negative, PaletteImageChangesOnlyItsPalette) {
    Raster r(2, 1, PixelFormat::ie8p);
    r.palette = {{0, 0, 0}, {10, 200, 255}};
    r.Row(0)[0] = 1;
    r.Row(0)[1] = 0;
    // Each palette entry is taken from 255, so {10, 200, 255} becomes {245, 55, 0}, while the
    // index bytes stay as they were.
    Negative(r);
    EXPECT_EQ(r.Format(), PixelFormat::ie8p);
    EXPECT_EQ(r.Row(0)[0], 1);
    EXPECT_EQ(r.Row(0)[1], 0);
    EXPECT_EQ(r.palette[0], (RGB{255, 255, 255}));
    EXPECT_EQ(r.palette[1], (RGB{245, 55, 0}));
}

TEST(IntensityRGBAll, AddsAndClampsPerChannel) {
    const struct {
        RGB in;
        int r, g, b;
        RGB out;
    } cases[] = {
        {{250, 250, 250}, 1, 40, 30, {251, 255, 255}},
        {{5, 100, 200}, -10, 0, 10, {0, 100, 210}},
        {{0, 0, 0}, 300, -300, 0, {255, 0, 0}},
    };
    // Clamping is per channel, so in one call red can saturate at 255 while green stops at 0.
    for (const auto& c : cases) {
        Raster r = Solid(1, 1, c.in);
        IntensityRGBAll(r, c.r, c.g, c.b);
        EXPECT_EQ(r.PixelRGB(0, 0), c.out);
    }
}

TEST(HSVModel, ConvertsBothWaysWithTheIntegerRules) {
    EXPECT_EQ(RGBToHSV({200, 100, 50}), (HSV{20, 74, 78}));
    EXPECT_EQ(RGBToHSV({0, 0, 0}), (HSV{0, 0, 0}));
    EXPECT_EQ(RGBToHSV({50, 100, 200}), (HSV{220, 74, 78}));
    EXPECT_EQ(RGBToHSV({255, 0, 128}), (HSV{330, 99, 99}));  // negative hue wrapped
    EXPECT_EQ(HSVToRGB({20, 74, 78}), (RGB{201, 103, 52}));
    EXPECT_EQ(HSVToRGB({0, 0, 50}), (RGB{129, 129, 129}));
    // Out-of-range input: hue wrapped, saturation and value held.
    EXPECT_EQ(HSVToRGB({-30, 99, 99}), HSVToRGB({330, 99, 99}));
    EXPECT_EQ(HSVToRGB({400, 99, 99}), HSVToRGB({40, 99, 99}));
    EXPECT_EQ(HSVToRGB({40, 150, 120}), HSVToRGB({40, 99, 99}));
    // Negative saturation and value are held at 0, and value 0 gives black whatever the hue.
    EXPECT_EQ(HSVToRGB({40, -5, -5}), (RGB{0, 0, 0}));
}

TEST(HSVvar, ShiftsThroughTheModel) {
    const struct {
        RGB in;
        int dh, ds, dv;
        RGB out;
    } cases[] = {
        {{200, 100, 50}, 0, 0, 0, {201, 103, 52}},     // not the identity: 100 levels
        {{128, 128, 128}, 0, 0, 2, {134, 134, 134}},   // grey stays grey, a bit brighter
        {{128, 128, 128}, 0, 30, 0, {129, 129, 129}},  // saturation ignored for grey
        {{128, 128, 128}, 120, 30, 0, {90, 129, 90}},  // ... unless the hue turns too
        {{255, 255, 255}, 0, 0, -10, {229, 229, 229}}, {{200, 100, 50}, 0, 0, 50, {255, 129, 64}},
    };
    for (const auto& c : cases) {
        Raster r = Solid(1, 1, c.in);
        HSVvar(r, c.dh, c.ds, c.dv);
        EXPECT_EQ(r.PixelRGB(0, 0), c.out) << c.dh << " " << c.ds << " " << c.dv;
    }
}

TEST(HSVvar, LargeImagesGiveTheSameBytesAsPixelByPixel) {
    // Over a million pixels the operation goes through a table of all level
    // triples; each row done on its own takes the direct path.
    Raster big = Noise(1001, 1000, 11);
    for (int y = 0; y < 1000; y += 100)
        for (int x = 0; x < 1001; x += 7) big.SetPixelRGB(x, y, {uint8_t(x), uint8_t(x), uint8_t(x)});
    const Raster start = big;
    HSVvar(big, 17, -8, 5);
    // Each row is copied into a one-row raster of 1001 pixels, far below the threshold, so it
    // takes the direct path and must match the table result byte for byte.
    for (int y = 0; y < 1000; ++y) {
        Raster row(1001, 1, PixelFormat::ie24RGB);
        std::memcpy(row.Row(0), start.Row(y), row.RowBytes());
        HSVvar(row, 17, -8, 5);
        ASSERT_EQ(std::memcmp(row.Row(0), big.Row(y), row.RowBytes()), 0) << "row " << y;
    }
}

TEST(Contrast, StretchesAroundTheIntegerMean) {
    const auto column = [](std::initializer_list<uint8_t> values) {
        Raster r(1, static_cast<int>(values.size()), PixelFormat::ie24RGB);
        int y = 0;
        for (uint8_t v : values) r.SetPixelRGB(0, y++, {v, v, v});
        return r;
    };
    const struct {
        double amount;
        uint8_t low, high;  // results for 100 and 200, mean 150
    } cases[] = {
        {15, 25, 255},     // k = 2.5
        {-15, 119, 181},   // k = 1 - sqrt(15) / 10
        {10, 50, 250},     // k = 2
        {-100, 150, 150},  // k = 0
    };
    // Each level moves to mean + k x (level - mean), rounded and clamped: k = 2.5 gives 150 - 125
    // = 25 and 275, clamped to 255; k of about 0.613 gives 119.4 and 180.6, which become 119 and
    // 181.
    for (const auto& c : cases) {
        Raster r = column({100, 200});
        Contrast(r, c.amount);
        EXPECT_EQ(r.PixelRGB(0, 0).g, c.low) << c.amount;
        EXPECT_EQ(r.PixelRGB(0, 1).g, c.high) << c.amount;
    }

    // Row means are truncated before they are averaged: the mean of (1, 2)
    // in one row is 1, not 1.5.
    Raster row(2, 1, PixelFormat::ie24RGB);
    row.SetPixelRGB(0, 0, {1, 1, 1});
    row.SetPixelRGB(1, 0, {2, 2, 2});
    // Amount 10 is k = 2 around the truncated mean 1: 1 stays 1, and 2 becomes 1 + 2 x 1 = 3.
    Contrast(row, 10);
    EXPECT_EQ(row.PixelRGB(0, 0).r, 1);
    EXPECT_EQ(row.PixelRGB(1, 0).r, 3);

    // Negative and positive amounts alike must leave a uniform colour exactly as it was.
    for (double amount : {-10.0, -1.0, 3.0, 15.0}) {
        Raster uniform = Solid(5, 4, {37, 140, 222});
        Contrast(uniform, amount);
        EXPECT_TRUE(SamePixels(uniform, Solid(5, 4, {37, 140, 222}))) << amount;
    }
}

TEST(Colorize, TonesByTheGreyLevel) {
    const struct {
        RGB in;
        RGB out;
    } cases[] = {
        {{255, 255, 255}, {255, 209, 116}},
        {{0, 0, 0}, {0, 0, 0}},
        {{128, 128, 128}, {142, 116, 64}},
    };
    for (const auto& c : cases) {
        Raster r = Solid(1, 1, c.in);
        Colorize(r, 40, 54, 1.1);
        EXPECT_EQ(r.PixelRGB(0, 0), c.out);
    }

    // A palette image is toned through its palette, and its format stays ie8p.
    Raster palette(1, 1, PixelFormat::ie8p);
    palette.palette = {{255, 255, 255}};
    Colorize(palette, 40, 54, 1.1);
    EXPECT_EQ(palette.Format(), PixelFormat::ie8p);
    EXPECT_EQ(palette.palette[0], (RGB{255, 209, 116}));
}

TEST(HistAutoEqualize, SettlesSpreadLevelsByTheNeighbourhood) {
    // Black and white in a 2 x 2 checkerboard: each level spans half the
    // output range, so every pixel takes its (edge-repeated) 3 x 3 mean.
    Raster r(2, 2, PixelFormat::ie24RGB);
    r.SetPixelRGB(0, 0, {0, 0, 0});
    r.SetPixelRGB(1, 0, {255, 255, 255});
    r.SetPixelRGB(0, 1, {255, 255, 255});
    r.SetPixelRGB(1, 1, {0, 0, 0});
    HistAutoEqualize(r);
    // With the edge repeated, the window of (0,0) holds four blacks, four whites and one black
    // from (1,1): 4 x 255 / 9 = 113.3, truncated to 113; for (1,0) it is 5 x 255 / 9 = 141.7,
    // giving 141.
    EXPECT_EQ(r.PixelRGB(0, 0), (RGB{113, 113, 113}));
    EXPECT_EQ(r.PixelRGB(1, 0), (RGB{141, 141, 141}));
    EXPECT_EQ(r.PixelRGB(0, 1), (RGB{141, 141, 141}));
    EXPECT_EQ(r.PixelRGB(1, 1), (RGB{113, 113, 113}));

    Raster uniform = Solid(6, 3, {100, 100, 100});
    // A single level keeps its value.
    HistAutoEqualize(uniform);
    EXPECT_TRUE(SamePixels(uniform, Solid(6, 3, {100, 100, 100})));
}

TEST(HistAutoEqualize, PixelsUnlikeTheirNeighbourhoodTakeTheNearEndOfTheirRange) {
    // One dark pixel beside bright ones: level 0 spans [0, 63]; its
    // neighbourhood is brighter (85), so it takes right[0]. The mirror image:
    // level 255 spans [191, 255], its neighbourhood is darker (170), so it
    // takes left[255].
    const struct {
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {{0, 255, 255, 255}, {63, 170, 255, 255}},
        {{255, 0, 0, 0}, {191, 85, 0, 0}},
    };
    for (const auto& c : cases) {
        Raster r(4, 1, PixelFormat::ie24RGB);
        for (int x = 0; x < 4; ++x) r.SetPixelRGB(x, 0, {c.in[x], c.in[x], c.in[x]});
        HistAutoEqualize(r);
        // Pixel 1's window is 0, 255, 255 in each of three repeated rows: 6 x 255 / 9 = 170.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(r.PixelRGB(x, 0).g, c.out[x]) << int(c.in[0]) << " at " << x;
    }
}

TEST(HistAutoEqualize, MapsLevelsThatFitOneSlotThroughTheTable) {
    // Every grey level once: level i covers [i - 1, i], so a pixel is settled
    // by its neighbourhood, except level 0, whose range is the single level 0.
    Raster ramp(256, 1, PixelFormat::ie24RGB);
    for (int x = 0; x < 256; ++x) ramp.SetPixelRGB(x, 0, {uint8_t(x), uint8_t(x), uint8_t(x)});
    HistAutoEqualize(ramp);
    EXPECT_EQ(ramp.PixelRGB(0, 0), (RGB{0, 0, 0}));          // left[0] = right[0] = 0
    EXPECT_EQ(ramp.PixelRGB(100, 0), (RGB{100, 100, 100}));  // mean of 99, 100, 101
    EXPECT_EQ(ramp.PixelRGB(255, 0), (RGB{254, 254, 254}));  // mean 254 lies in [254, 255]
}

TEST(RemoveRedEyes, DarkensOnlyMarkedlyRedPixels) {
    const struct {
        RGB in;
        RGB out;
    } cases[] = {
        {{200, 150, 150}, {200, 150, 150}},  // redness about 0.67: kept
        {{200, 40, 40}, {0, 30, 20}},
        {{200, 100, 100}, {120, 90, 80}},
        {{200, 1, 50}, {0, 1, 25}},  // green below 2: the balance is blue itself
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(After(RemoveRedEyes, c.in), c.out);
}

// A default-constructed raster goes through every operation without error and stays empty.
TEST(ColorOps, EmptyRasterIsLeftAlone) {
    Raster empty;
    Negative(empty);
    ConvertToGray(empty);
    IntensityRGBAll(empty, 1, 1, 1);
    Contrast(empty, 5);
    HistAutoEqualize(empty);
    RemoveRedEyes(empty);
    HSVvar(empty, 1, 1, 1);
    Colorize(empty, 40, 54, 1.1);
    EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace mirovane
