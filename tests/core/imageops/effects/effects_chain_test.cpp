/*
 * Drives ApplyEffects through Settings and compares the result with the same operations called
 * directly, which pins down how each step turns setting text into arguments. The EffectsChain
 * fixture keeps one Settings and one WorkImage for a whole test. Run copies the start raster into
 * the image, applies the chain and returns the result, while On and Set only add to the settings.
 * Later runs in a test therefore inherit earlier choices unless settings is reset. Steps that are
 * off have their settings left unread, so bad values for them don't raise.
 */
#include "core/imageops/effects/effects_chain.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/common/errors.h"
#include "core/imageops/color/color_ops.h"
#include "core/imageops/color/hsv.h"
#include "core/imageops/effects_fixtures.h"
#include "core/imageops/filters/convolve.h"
#include "core/imageops/filters/filters.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

using testing::Noise;
using testing::SamePixels;
using testing::Solid;

class EffectsChain : public ::testing::Test {
protected:
    // Returns a copy of the raster, and image keeps its params and background from the run for
    // checking afterwards.
    Raster Run(const Raster& start) {
        image.raster() = start;
        ApplyEffects(image, borderpic, settings);
        return image.raster();
    }
    void On(const char* name) { settings.SetSettingChecked(name, true); }
    void Set(const char* name, const char* text) { settings.SetSettingText(name, text); }

    Settings settings;
    // borderpic goes to ApplyEffects on every run, but no test here fills it.
    WorkImage image, borderpic;
};

TEST_F(EffectsChain, NothingSelectedLeavesTheImageAlone) {
    for (PixelFormat f : {PixelFormat::ie24RGB, PixelFormat::ie8g}) {
        const Raster start = Noise(40, 30, 1, f);
        EXPECT_TRUE(SamePixels(Run(start), start));
    }
}

TEST_F(EffectsChain, BrightnessAndContrastStepByOneAndAHalf) {
    const Raster start = Noise(64, 32, 2);
    // The expected amounts are the text times 1.5, rounded half to even: 3 gives 4.5 and so 4, 5
    // gives 7.5 and so 8, -3 gives -4 and -7 gives -10.
    const struct {
        const char* setting;
        const char* text;
        int amount;
    } cases[] = {
        {"brightness", "1", 2},   {"brightness", "-3", -4}, {"brightness", "3", 4}, {"brightness", "5", 8},
        {"brightness", "10", 15}, {"contrast", "5", 8},     {"contrast", "1", 2},   {"contrast", "-7", -10},
    };
    for (const auto& c : cases) {
        // Reset so that one case's brightness or contrast does not carry into the next.
        settings = Settings();
        Set(c.setting, c.text);
        Raster expected = start;
        if (std::string(c.setting) == "brightness")
            HSVvar(expected, 0, 0, c.amount);
        else
            Contrast(expected, c.amount);
        EXPECT_TRUE(SamePixels(Run(start), expected)) << c.setting << " " << c.text;
    }
}

TEST_F(EffectsChain, StepsRunInTheirFixedOrder) {
    for (const char* name : {"blur", "blurmore", "sharpen", "sharpenmore", "negative", "sepia", "oldphoto", "emboss",
                             "grayscale", "equalize", "redeyeremoval"})
        On(name);
    Set("sepiacontrast", "30");
    Set("brightness", "2");
    Set("contrast", "-2");
    const Raster start = Noise(50, 40, 3);
    // Brightness 2 and contrast -2 come last as 3 and -3 after the 1.5 step; sepiacontrast 30
    // reaches Colorize as its second argument.
    Raster expected = start;
    Blur(expected, 4);
    Blur(expected, 8);
    Sharpen(expected, 10, 4);
    Sharpen(expected, 20, 8);
    Negative(expected);
    Colorize(expected, 40, 30, 1.1);
    IntensityRGBAll(expected, 1, 40, 30);
    HSVvar(expected, 0, 0, -10);
    Convolve(expected, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 3, 3, 1.0);
    ApplyFilterPreset(expected, 3);
    ConvertToGray(expected);
    HistAutoEqualize(expected);
    RemoveRedEyes(expected);
    HSVvar(expected, 0, 0, 3);
    Contrast(expected, -3);
    EXPECT_TRUE(SamePixels(Run(start), expected));
    // Grayscale also records Gray in the image's JPEG and JPEG 2000 colour-space parameters.
    EXPECT_EQ(image.params.jpegColorSpace, JpegColorSpace::Gray);
    EXPECT_EQ(image.params.jp2ColorSpace, Jp2ColorSpace::Gray);
}

TEST_F(EffectsChain, BorderFramesTheImage) {
    On("addborder");
    Set("borderthickness", "10");
    Set("bordercolor", "#FF8000");
    Raster start = Noise(400, 300, 4);
    start.CreateAlpha(0);  // not used by the border
    const Raster r = Run(start);
    // 400 + 2 x 10 on each axis, with the image placed 10 pixels in.
    ASSERT_EQ(r.Width(), 420);
    ASSERT_EQ(r.Height(), 320);
    EXPECT_FALSE(r.HasAlpha());
    for (auto [x, y] : {std::pair{0, 0}, {9, 160}, {419, 319}, {410, 5}, {200, 310}})
        EXPECT_EQ(r.PixelRGB(x, y), (RGB{255, 128, 0})) << x << "," << y;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(r.PixelRGB(x + 10, y + 10), start.PixelRGB(x, y));
    // The framed canvas stays in memory unless memoryusage says otherwise, as the second half
    // shows.
    EXPECT_EQ(r.Where(), Location::ieMemory);

    // No colour text gives black; "On Disk" keeps the canvas in a file; a
    // grey image is framed in colour.
    Set("bordercolor", "");
    settings.SetSettingText("memoryusage", "On Disk");
    const Raster grey = Run(Solid(20, 10, {77, 77, 77}, PixelFormat::ie8g));
    EXPECT_EQ(grey.Format(), PixelFormat::ie24RGB);
    EXPECT_EQ(grey.PixelRGB(0, 0), (RGB{0, 0, 0}));
    EXPECT_EQ(grey.PixelRGB(15, 15), (RGB{77, 77, 77}));
    EXPECT_EQ(grey.Where(), Location::ieFile);
}

TEST_F(EffectsChain, RoundCorners) {
    On("roundcorners");
    const Raster start = Noise(100, 80, 5);
    // The corner size defaults to 0, and then no alpha plane is added.
    EXPECT_FALSE(Run(start).HasAlpha());  // size 0
    Set("roundcornerssize", "20");
    const Raster r = Run(start);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_EQ(r.AlphaRow(0)[0], 0);
    EXPECT_EQ(r.AlphaRow(79)[99], 0);
    EXPECT_EQ(r.AlphaRow(40)[50], 255);
}

TEST_F(EffectsChain, DropShadowIsFlattenedOntoItsBackground) {
    On("dropshadow");
    const Raster r = Run(Solid(400, 300, {255, 0, 0}));
    // 400 + 35 and 300 + 35, with the image itself at offset 17, since (17,17) and (416,316) are
    // its corners.
    ASSERT_EQ(r.Width(), 435);
    ASSERT_EQ(r.Height(), 335);
    EXPECT_FALSE(r.HasAlpha());
    EXPECT_EQ(r.PixelRGB(17, 17), (RGB{255, 0, 0}));
    EXPECT_EQ(r.PixelRGB(416, 316), (RGB{255, 0, 0}));
    EXPECT_EQ(r.PixelRGB(0, 0), (RGB{255, 255, 255}));
    EXPECT_EQ(r.PixelRGB(434, 0), (RGB{255, 255, 255}));
    // The shadow: grey on white, darkest near the image's lower right.
    const RGB right = r.PixelRGB(418, 170);
    EXPECT_EQ(right.r, right.g);
    EXPECT_EQ(right.g, right.b);
    EXPECT_GT(right.r, 128);
    EXPECT_LT(right.r, 230);
    EXPECT_LT(r.PixelRGB(418, 170).r, r.PixelRGB(426, 170).r);
    EXPECT_EQ(image.background, kWhite);

    Set("drop_shadow_background", "#00FF00");
    Set("dropshadow_color", "#0000FF");
    Set("dropshadow_Opacity", "100");
    const Raster green = Run(Solid(50, 40, {9, 9, 9}, PixelFormat::ie8g));
    EXPECT_EQ(green.Format(), PixelFormat::ie24RGB);
    EXPECT_EQ(green.PixelRGB(0, 0), (RGB{0, 255, 0}));
    EXPECT_EQ(image.background, RGBToColor(0, 255, 0));
    // x = 17 + 50 + 1 is just right of the 50-pixel-wide image, and y is near its middle row.
    const RGB shade = green.PixelRGB(17 + 50 + 1, 17 + 20);
    EXPECT_EQ(shade.r, 0);
    EXPECT_GT(shade.b, 100);
}

TEST_F(EffectsChain, TilingKeepsTheProportionsInTheOldBox) {
    const Raster start = Noise(400, 300, 6);
    Set("tilecolumns", "2");
    // tilecolumns is ignored while dotiling is off.
    EXPECT_EQ(Run(start).Width(), 400);  // "Do Tiling" off
    EXPECT_EQ(Run(start).Height(), 300);

    On("dotiling");
    const Raster r = Run(start);
    EXPECT_EQ(r.Width(), 400);
    // Two columns of 400 x 300 make 800 x 300, which is scaled to fit the old 400-pixel width: 400
    // x 150.
    EXPECT_EQ(r.Height(), 150);

    Set("tilecolumns", "3");
    Set("tilerows", "3");
    const Raster nine = Run(Noise(300, 200, 7));
    EXPECT_EQ(nine.Width(), 300);
    // 3 x 3 tiles of 300 x 200 make 900 x 600, which is scaled back to exactly 300 x 200.
    EXPECT_EQ(nine.Height(), 200);

    Set("tilecolumns", "1");
    Set("tilerows", "1");
    EXPECT_TRUE(SamePixels(Run(start), start));
}

TEST_F(EffectsChain, BadNumbersAndColoursOfSelectedStepsRaise) {
    const Raster start = Noise(10, 10, 8);
    Set("borderthickness", "ten");
    Set("bordercolor", "#GG0000");
    Set("shadowx", "5px");
    EXPECT_NO_THROW(Run(start));  // steps off: their settings are not read

    On("addborder");
    // "ten" cannot be read as a thickness.
    EXPECT_THROW(Run(start), ConversionError);
    Set("borderthickness", "3");
    // The thickness now parses, but "#GG0000" still fails as a colour.
    EXPECT_THROW(Run(start), ConversionError);
    Set("bordercolor", "#00FF00");
    EXPECT_NO_THROW(Run(start));

    On("dropshadow");
    // The "5px" shadowx set above is now read and fails.
    EXPECT_THROW(Run(start), ConversionError);
}

// Values no edit control offers, as a hand-made profile or a script sets
// them: each step refuses a canvas over the limits before allocating it,
// and round corners of any size finish at once.
TEST_F(EffectsChain, OversizedStepsFailBeforeAllocating) {
    const struct {
        const char* step;
        std::vector<std::pair<const char*, const char*>> values;
    } cases[] = {
        {"addborder", {{"borderthickness", "20000"}}},
        {"dropshadow", {{"shadow_distance", "5000"}}},
        {"dotiling", {{"tilecolumns", "300"}, {"tilerows", "300"}}},
    };
    const Raster start = Noise(1000, 1000, 3);
    for (const auto& c : cases) {
        settings = Settings();
        On(c.step);
        for (const auto& [name, value] : c.values) Set(name, value);
        // These values parse, so the failure is ImageError for the canvas size rather than
        // ConversionError.
        EXPECT_THROW(Run(start), ImageError) << c.step;
    }
    settings = Settings();
    On("roundcorners");
    Set("roundcornerssize", "2000000000");
    const Raster round = Run(Noise(40, 30, 3));
    ASSERT_TRUE(round.HasAlpha());
    EXPECT_EQ(round.AlphaRow(0)[0], 0);
}

}  // namespace
}  // namespace mirovane
