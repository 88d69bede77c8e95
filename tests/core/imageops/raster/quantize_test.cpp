#include "core/imageops/raster/quantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane {
namespace {

// Smooth colour gradients with a little texture: many thousands of colours,
// spread the way a photograph spreads them.
Raster PhotoLike(int width, int height, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const int noise = ((x * 7919 + y * 104729) % 17) - 8;
            auto clamp = [](double v) { return static_cast<uint8_t>(std::max(0.0, std::min(255.0, v))); };
            r.SetPixelRGB(x, y,
                          RGB{clamp(255 * fx + noise), clamp(128 + 100 * std::sin(6 * fy + 3 * fx) + noise),
                              clamp(255 * (1 - fy) * fx + noise)});
        }
    return r;
}

int Distance(RGB a, RGB b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

RGB Mapped(const PaletteImage& q, const Raster& r, int x, int y) {
    const uint8_t index = q.indices[static_cast<size_t>(y) * r.Width() + x];
    EXPECT_LT(index, q.palette.size());
    return q.palette[index];
}

double MeanError(const PaletteImage& q, const Raster& r) {
    double sum = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) sum += Distance(Mapped(q, r, x, y), r.PixelRGB(x, y));
    return sum / (r.Width() * r.Height()) / 3;
}

TEST(QuantizeColors, KeepsEveryColourWhenThePaletteHoldsThem) {
    // (distinct colours, palette size, pixel format)
    const std::tuple<int, int, PixelFormat> cases[] = {
        {200, 256, PixelFormat::ie24RGB},
        {16, 16, PixelFormat::ie24RGB},
        {256, 256, PixelFormat::ie32RGB},
    };
    for (const auto& [distinct, colors, format] : cases) {
        SCOPED_TRACE(distinct);
        Raster r(40, 30, format);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int k = (y * 40 + x) % distinct;
                r.SetPixelRGB(x, y, RGB{uint8_t(k * 37), uint8_t(k * 11 + 3), uint8_t(255 - k)});
            }
        const PaletteImage q = QuantizeColors(r, colors);
        EXPECT_EQ(q.palette.size(), size_t(distinct));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(Mapped(q, r, x, y), r.PixelRGB(x, y)) << x << "," << y;
    }
}

TEST(QuantizeColors, GreyImagesUseTheGreyRamp) {
    Raster r(256, 2, PixelFormat::ie24RGB);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 2; ++y) r.SetPixelRGB(x, y, RGB{uint8_t(x), uint8_t(x), uint8_t(x)});
    for (int colors : {16, 255}) {
        SCOPED_TRACE(colors);
        const PaletteImage q = QuantizeColors(r, colors);
        ASSERT_EQ(q.palette.size(), size_t(colors));
        for (int k = 0; k < colors; ++k) EXPECT_EQ(q.palette[k].g, 256 * k / colors);
        for (int g = 0; g < 256; ++g) ASSERT_EQ(q.indices[g], g * colors / 256) << g;
    }
    // 16 colours: 0, 16, ... 240, and white maps to 240.
    const PaletteImage q = QuantizeColors(r, 16);
    EXPECT_EQ(q.palette[15], (RGB{240, 240, 240}));
    EXPECT_EQ(Mapped(q, r, 255, 0), (RGB{240, 240, 240}));
}

TEST(QuantizeColors, NeuQuantMapsEveryPixelToItsNearestPaletteColour) {
    const Raster r = PhotoLike(300, 200);
    // (palette size, mean error bound; an untrained network is off by tens)
    for (const auto& [colors, bound] : {std::pair{256, 6.0}, std::pair{128, 7.5}}) {
        SCOPED_TRACE(colors);
        const PaletteImage q = QuantizeColors(r, colors);
        ASSERT_EQ(q.palette.size(), size_t(colors));
        ASSERT_EQ(q.indices.size(), size_t(300 * 200));
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 300; x += 5) {
                const RGB c = r.PixelRGB(x, y);
                int best = 1000;
                for (const RGB& p : q.palette) best = std::min(best, Distance(p, c));
                ASSERT_EQ(Distance(Mapped(q, r, x, y), c), best) << x << "," << y;
            }
        EXPECT_LT(MeanError(q, r), bound);
    }
    // Integer learning: the same picture always gives the same palette.
    EXPECT_EQ(QuantizeColors(r, 256).palette, QuantizeColors(r, 256).palette);
}

TEST(QuantizeColors, NeuQuantCopesWithFewPixels) {
    // Fewer pixels than the sampling primes: the sample walk must wrap cleanly.
    Raster r(20, 15, PixelFormat::ie24RGB);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) r.SetPixelRGB(x, y, RGB{uint8_t(x * 12), uint8_t(y * 17), uint8_t(x * y)});
    const PaletteImage q = QuantizeColors(r, 128);
    EXPECT_EQ(q.palette.size(), 128u);
    EXPECT_LT(MeanError(q, r), 10.0);
}

TEST(QuantizeColors, BoxSplittingGivesOneColourPerHistogramCell) {
    const Raster r = PhotoLike(300, 200);
    for (int colors : {16, 4, 127}) {
        SCOPED_TRACE(colors);
        const PaletteImage q = QuantizeColors(r, colors);
        ASSERT_LE(q.palette.size(), size_t(colors));
        for (const RGB& p : q.palette) {
            EXPECT_EQ(p.r % 8, 0);
            EXPECT_EQ(p.g % 8, 0);
            EXPECT_EQ(p.b % 8, 0);
        }
        // Pixels sharing a 5-bit cell share an index.
        std::vector<int> indexOfCell(32768, -1);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const RGB c = r.PixelRGB(x, y);
                const int cell = (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
                const int index = q.indices[y * 300 + x];
                if (indexOfCell[cell] < 0) indexOfCell[cell] = index;
                ASSERT_EQ(indexOfCell[cell], index);
            }
    }
    // More colours fit the picture better.
    EXPECT_LT(MeanError(QuantizeColors(r, 127), r), MeanError(QuantizeColors(r, 16), r));
    EXPECT_LT(MeanError(QuantizeColors(r, 16), r), MeanError(QuantizeColors(r, 4), r));
}

TEST(QuantizeColors, BoxColourIsTheMeanRoundedHalfToEven) {
    // Two red shades against a bright grey: two boxes, the shades share one.
    // (first red, second red, expected red of their box)
    const std::tuple<uint8_t, uint8_t, uint8_t> cases[] = {
        {0, 8, 0},    // cells 0 and 1: mean 0.5 -> 0
        {8, 16, 16},  // cells 1 and 2: mean 1.5 -> 2
        {8, 24, 16},  // cells 1 and 3: mean 2
    };
    for (const auto& [first, second, expected] : cases) {
        SCOPED_TRACE(int(first));
        Raster r(4, 1, PixelFormat::ie24RGB);
        r.SetPixelRGB(0, 0, RGB{first, 0, 0});
        r.SetPixelRGB(1, 0, RGB{second, 0, 0});
        r.SetPixelRGB(2, 0, RGB{250, 250, 251});
        r.SetPixelRGB(3, 0, RGB{250, 250, 250});
        const PaletteImage q = QuantizeColors(r, 2);
        ASSERT_EQ(q.palette.size(), 2u);
        EXPECT_EQ(Mapped(q, r, 0, 0), (RGB{expected, 0, 0}));
        EXPECT_EQ(Mapped(q, r, 1, 0), (RGB{expected, 0, 0}));
        EXPECT_EQ(Mapped(q, r, 2, 0), (RGB{248, 248, 248}));
    }
}

TEST(QuantizeColors, StopsSplittingWhenAllColoursShareOneCell) {
    // 512 colours, all within the first 5-bit cell: nothing to split.
    Raster r(64, 8, PixelFormat::ie24RGB);
    for (int i = 0; i < 512; ++i)
        r.SetPixelRGB(i % 64, i / 64, RGB{uint8_t(i & 7), uint8_t((i >> 3) & 7), uint8_t(i >> 6)});
    const PaletteImage q = QuantizeColors(r, 16);
    ASSERT_EQ(q.palette.size(), 1u);
    EXPECT_EQ(q.palette[0], (RGB{0, 0, 0}));
}

TEST(QuantizeColors, RejectsWhatItCannotReduce) {
    Raster grey(4, 4, PixelFormat::ie8g);
    EXPECT_THROW(QuantizeColors(grey, 16), ImageError);
    Raster rgb(4, 4, PixelFormat::ie24RGB);
    EXPECT_THROW(QuantizeColors(rgb, 0), ImageError);
    EXPECT_THROW(QuantizeColors(rgb, 257), ImageError);
}

// ---- ordered dither ----

bool White(const Raster& bw, int x, int y) {
    return bw.Row(y)[x >> 3] & (0x80 >> (x & 7));
}

Raster Flat(int width, int height, RGB c, PixelFormat format = PixelFormat::ie24RGB) {
    Raster r(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) r.SetPixelRGB(x, y, c);
    return r;
}

TEST(DitherToBlackAndWhite, WhiteCountPerTileEqualsTheLevel) {
    // Every threshold 0..63 occurs once per 8 x 8 tile, so a flat area of
    // level L has exactly L white pixels in each tile.
    // (grey, level)
    const std::pair<uint8_t, int> cases[] = {{0, 0}, {128, 32}, {60, 15}, {250, 62}, {251, 64}};
    for (const auto& [grey, level] : cases) {
        SCOPED_TRACE(int(grey));
        Raster r = Flat(16, 16, RGB{grey, grey, grey});
        DitherToBlackAndWhite(r);
        ASSERT_EQ(r.Format(), PixelFormat::ie1g);
        ASSERT_EQ(r.Width(), 16);
        for (int ty = 0; ty < 16; ty += 8)
            for (int tx = 0; tx < 16; tx += 8) {
                int white = 0;
                for (int y = ty; y < ty + 8; ++y)
                    for (int x = tx; x < tx + 8; ++x) white += White(r, x, y);
                EXPECT_EQ(white, std::min(level, 64));
            }
    }
}

TEST(DitherToBlackAndWhite, ThresholdRowFollowsTheColumnIndex) {
    // Level 40: the threshold at (x 0, y 1) is 32 (white), at (x 1, y 0) 48 (black).
    Raster r = Flat(8, 8, RGB{160, 160, 160});
    DitherToBlackAndWhite(r);
    EXPECT_TRUE(White(r, 0, 1));
    EXPECT_FALSE(White(r, 1, 0));
}

TEST(DitherToBlackAndWhite, OnlyNearWhiteInEveryChannelIsForcedWhite) {
    // All channels above 250: white everywhere. A channel at 250 leaves the
    // grey formula in charge, and the top threshold (63, at x 7, y 0) stays black.
    Raster bright = Flat(8, 8, RGB{251, 255, 251});
    DitherToBlackAndWhite(bright);
    Raster edge = Flat(8, 8, RGB{250, 255, 255});
    DitherToBlackAndWhite(edge);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_TRUE(White(bright, x, y));
            EXPECT_EQ(White(edge, x, y), !(x == 7 && y == 0)) << x << "," << y;
        }
}

TEST(DitherToBlackAndWhite, ReadsOtherFormatsAndKeepsAlpha) {
    Raster grey = Flat(8, 8, RGB{255, 255, 255}, PixelFormat::ie8g);
    grey.CreateAlpha(255);
    grey.AlphaRow(3)[2] = 0;
    grey.SetAlphaFullyOpaque(false);
    DitherToBlackAndWhite(grey);
    ASSERT_EQ(grey.Format(), PixelFormat::ie1g);
    EXPECT_TRUE(White(grey, 5, 5));
    ASSERT_TRUE(grey.HasAlpha());
    EXPECT_EQ(grey.AlphaRow(3)[2], 0);
    EXPECT_FALSE(grey.AlphaFullyOpaque());
}

// Both quantisers: the box split (up to 127 colours) and the network.
TEST(QuantizeColors, AStopEndsEitherQuantiser) {
    const Raster photo = PhotoLike(320, 240);
    std::stop_source stop;
    stop.request_stop();
    const StopScope scope(stop.get_token());
    for (const int colors : {16, 256}) EXPECT_THROW(QuantizeColors(photo, colors), CancelledError) << colors;
}

}  // namespace
}  // namespace mirovane
