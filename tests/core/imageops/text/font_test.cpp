#include "core/imageops/text/font.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/common/errors.h"

namespace mirovane {
namespace {

Raster WhiteRaster(int w, int h) {
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y) std::fill(r.Row(y), r.Row(y) + r.RowBytes(), uint8_t{255});
    return r;
}

bool IsWhite(RGB c) {
    return c == RGB{255, 255, 255};
}

struct Ink {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive bounds
};

Ink InkOf(const Raster& r) {
    Ink ink;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if (!IsWhite(r.PixelRGB(x, y))) {
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(Font, ArialResolvesToAMetricCompatibleFamily) {
    EXPECT_NE(ResolvedFontFile({"Arial", 14, false, false}).find("LiberationSans"), std::string::npos);
}

TEST(Font, GlyphPixelsAreExactlyTheTextColour) {
    // Without anti-aliasing no edge pixel may hold a blend of text and ground.
    const RGB colour{17, 200, 99};
    for (bool bold : {false, true})
        for (bool italic : {false, true}) {
            Raster r = WhiteRaster(400, 80);
            DrawText(r, {"Arial", 40, bold, italic}, RGBToColor(colour.r, colour.g, colour.b), 5, 5,
                     "Quartz & Wolke 9/7 @ %");
            std::set<std::tuple<int, int, int>> seen;
            int inked = 0;
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x) {
                    RGB c = r.PixelRGB(x, y);
                    if (!IsWhite(c)) {
                        ++inked;
                        EXPECT_EQ(c, colour) << "at " << x << "," << y << " bold " << bold << " italic " << italic;
                    }
                }
            EXPECT_GT(inked, 500);
        }
}

TEST(Font, CellHeightIsTheRequestedPixelHeight) {
    for (int n : {8, 14, 20, 48, 100}) {
        SCOPED_TRACE(n);
        const std::string text = "Hgjpqy|";
        TextMeasure m = MeasureText({"Arial", n, false, false}, text);
        EXPECT_EQ(m.height, n);
        EXPECT_GT(m.width, 0);

        // The solid box is exactly the measured cell (glyphs drawn in the
        // ground's white leave only the box), and the glyphs stay inside it.
        Raster box = WhiteRaster(m.width + 20, n + 20);
        DrawText(box, {"Arial", n, false, false}, kWhite, 10, 10, text, RGBToColor(0, 0, 255));
        Ink boxInk = InkOf(box);
        EXPECT_EQ(boxInk.left, 10);
        EXPECT_EQ(boxInk.top, 10);
        EXPECT_EQ(boxInk.right, 10 + m.width - 1);
        EXPECT_EQ(boxInk.bottom, 10 + n - 1);

        Raster glyphs = WhiteRaster(m.width + 20, n + 20);
        DrawText(glyphs, {"Arial", n, false, false}, kBlack, 10, 10, text);
        Ink ink = InkOf(glyphs);
        EXPECT_GE(ink.top, 10);
        EXPECT_LE(ink.bottom, 10 + n - 1);
        // Ascenders and descenders fill most of the cell.
        EXPECT_GE(ink.bottom - ink.top + 1, n * 7 / 10);
    }
}

TEST(Font, BoldIsWiderAndHeavierThanRegular) {
    // Liberation Sans has a bold face; DejaVu Math TeX Gyre has none, so its bold is synthesised.
    for (const char* family : {"Arial", "DejaVu Math TeX Gyre"}) {
        SCOPED_TRACE(family);
        const std::string text = "Hello World";
        TextMeasure regular = MeasureText({family, 30, false, false}, text);
        TextMeasure bold = MeasureText({family, 30, true, false}, text);
        EXPECT_GT(bold.width, regular.width);
        Raster a = WhiteRaster(400, 40), b = WhiteRaster(400, 40);
        DrawText(a, {family, 30, false, false}, kBlack, 0, 0, text);
        DrawText(b, {family, 30, true, false}, kBlack, 0, 0, text);
        EXPECT_GT(InkOf(b).count, InkOf(a).count * 6 / 5);
    }
}

TEST(Font, ItalicSlantsTheGlyphs) {
    // A vertical stem leans right: its top row starts further right than its bottom row.
    for (const char* family : {"Arial", "DejaVu Math TeX Gyre"}) {
        SCOPED_TRACE(family);
        Raster r = WhiteRaster(60, 60);
        DrawText(r, {family, 50, false, true}, kBlack, 10, 0, "l");
        Ink ink = InkOf(r);
        ASSERT_GT(ink.count, 0);
        auto firstInk = [&](int y) {
            for (int x = 0; x < r.Width(); ++x)
                if (!IsWhite(r.PixelRGB(x, y))) return x;
            return -1;
        };
        EXPECT_GT(firstInk(ink.top + 1), firstInk(ink.bottom - 1) + 3);
    }
}

TEST(Font, DrawingIsCutAtTheRasterEdges) {
    // Drawn partly outside a small raster, the visible part matches the same
    // text drawn whole on a larger one.
    const FontSpec font{"Arial", 30, true, false};
    Raster big = WhiteRaster(300, 60);
    DrawText(big, font, kBlack, 20, 20, "Edge Test", RGBToColor(200, 0, 0));
    for (auto [dx, dy] : {std::pair{-13, -9}, std::pair{40, 25}}) {
        Raster small = WhiteRaster(50, 30);
        DrawText(small, font, kBlack, dx, dy, "Edge Test", RGBToColor(200, 0, 0));
        for (int y = 0; y < small.Height(); ++y)
            for (int x = 0; x < small.Width(); ++x) {
                const int bx = x - dx + 20, by = y - dy + 20;
                const RGB expected = (bx >= 0 && by >= 0 && bx < big.Width() && by < big.Height())
                                         ? big.PixelRGB(bx, by)
                                         : RGB{255, 255, 255};
                ASSERT_EQ(small.PixelRGB(x, y), expected) << x << "," << y << " offset " << dx << "," << dy;
            }
    }
    // Entirely outside: nothing changes and nothing breaks.
    Raster r = WhiteRaster(20, 20);
    DrawText(r, font, kBlack, -100000, 5000000, "far away", kBlack);
    EXPECT_EQ(InkOf(r).count, 0);
}

TEST(Font, CharactersMissingFromTheFontComeFromAnotherFace) {
    // U+2230 is not in Liberation Sans; U+E000 (private use) is in no font and shows the missing-glyph box.
    const FontSpec font{"Arial", 40, false, false};
    Raster fallback = WhiteRaster(80, 50), missing = WhiteRaster(80, 50);
    DrawText(fallback, font, kBlack, 5, 5, "\u2230");
    DrawText(missing, font, kBlack, 5, 5, "\uE000");
    Ink a = InkOf(fallback), b = InkOf(missing);
    EXPECT_GT(a.count, 0);
    EXPECT_GT(b.count, 0);
    bool differs = false;
    for (int y = 0; y < 50 && !differs; ++y)
        for (int x = 0; x < 80 && !differs; ++x) differs = fallback.PixelRGB(x, y) != missing.PixelRGB(x, y);
    EXPECT_TRUE(differs);
}

TEST(Font, ThreadsDrawingAtOnceGetTheSameGlyphs) {
    // A preview may draw while a run draws; each must see whole, unshared glyphs.
    Raster reference = WhiteRaster(600, 60);
    DrawText(reference, {"Arial", 40, false, true}, kBlack, 0, 0, "Concurrent ∰ text");
    std::vector<Raster> results(4, WhiteRaster(600, 60));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Other sizes in between make the threads fill the caches together.
                MeasureText({"Arial", 10 + static_cast<int>(t) * 7 + i, true, false}, "warm up");
                DrawText(results[t], {"Arial", 40, false, true}, kBlack, 0, 0, "Concurrent ∰ text");
            }
        });
    for (std::thread& t : threads) t.join();
    for (const Raster& r : results)
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 600; ++x) ASSERT_EQ(r.PixelRGB(x, y), reference.PixelRGB(x, y)) << x << "," << y;
}

TEST(Font, GreyRastersAndBadInput) {
    Raster grey(100, 30, PixelFormat::ie8g);
    DrawText(grey, {"Arial", 20, false, false}, kWhite, 0, 0, "Grey");
    int white = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 30; ++y) white += grey.Row(y)[x] == 255;
    EXPECT_GT(white, 20);

    // Broken UTF-8 is drawn as replacement characters, not a crash.
    EXPECT_GT(MeasureText({"Arial", 20, false, false}, std::string("a\xC3\x28\xF0\x9F b\xE2", 9)).width, 0);
    EXPECT_EQ(MeasureText({"Arial", 20, false, false}, "").width, 0);

    for (int n : {0, -3, 1 << 20}) EXPECT_THROW(MeasureText({"Arial", n, false, false}, "x"), ImageError);
}

}  // namespace
}  // namespace mirovane
