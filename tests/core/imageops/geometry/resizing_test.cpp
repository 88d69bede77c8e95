/*
 * Tests the resizing stage through the settings it reads. Make turns an Options record into every
 * setting key the stage looks up, and each test runs a table of cases through ApplyResizing with a
 * fresh WorkImage and an empty borderpic. The tests then check the resulting size, pixels, alpha,
 * pixel format, storage location, or the error thrown. The last test calls Crop directly on a
 * 1-bit raster.
 */
#include "core/imageops/geometry/resizing.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/errors.h"
#include "core/imageops/geometry_fixtures.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

using testing::CoordinateImage;
using testing::NoiseImage;

// Each setting is kept as the text the settings store holds, so bad texts can be tested. Cases
// fill the fields by position, so this field order is part of every table below. Sizes default to
// "0", percentage to "100", and sampling to "Lanczos3".
struct Options {
    std::string method;
    std::string width = "0", height = "0";
    bool keepRatio = false;
    bool swapPortrait = false;
    std::string percentage = "100";
    std::string cropX = "0", cropY = "0";
    std::string sampling = "Lanczos3";
};

// Every key is written, even those the chosen method ignores, so no case depends on a default held
// inside Settings.
Settings Make(const Options& o) {
    Settings s;
    s.SetSettingText("ResizingMethod", o.method);
    s.SetSettingText("resizewidth", o.width);
    s.SetSettingText("resizeheight", o.height);
    s.SetSettingChecked("keepratioaspect", o.keepRatio);
    s.SetSettingChecked("swapportrait", o.swapPortrait);
    s.SetSettingText("percentage", o.percentage);
    s.SetSettingText("CropX", o.cropX);
    s.SetSettingText("CropY", o.cropY);
    s.SetSettingText("SamplingMethod", o.sampling);
    return s;
}

// A noise raster, so a comparison of one pixel before and after a call would catch any change to
// the content.
WorkImage Image(int w, int h) {
    WorkImage image;
    image.raster() = NoiseImage(w, h);
    return image;
}

// Each row gives the options, the start size and the expected size. For example, Downsize 800x600
// with ratio on 3000x4000 scales by min(800/3000, 600/4000) = 0.15, giving 450x600. With
// swapPortrait the limits become 600x800, so the scale is 0.2 and the result is 600x800.
TEST(ApplyResizing, ResultingSizes) {
    struct Case {
        Options options;
        int w0, h0, w, h;
    } cases[] = {
        {{"As Is"}, 400, 300, 400, 300},
        {{"Downsize By Pixels", "800", "600", true}, 4000, 3000, 800, 600},
        {{"Downsize By Pixels", "800", "600", true}, 3000, 4000, 450, 600},
        {{"Downsize By Pixels", "800", "600", true}, 640, 480, 640, 480},
        {{"Downsize By Pixels", "0", "300"}, 400, 200, 400, 300},  // without ratio: an exact size
        {{"Downsize By Pixels", "-1", "100"}, 400, 200, 200, 100},
        {{"Downsize By Pixels", "800", "0", true}, 4000, 3000, 800, 600},  // 0: no limit on that side
        // A portrait image fits the exchanged limits; never enlarged; landscape ignores the option.
        {{"Downsize By Pixels", "800", "600", true, true}, 3000, 4000, 600, 800},
        {{"Downsize By Pixels", "800", "600", true, true}, 300, 400, 300, 400},
        {{"Downsize By Pixels", "800", "600", true, true}, 4000, 3000, 800, 600},
        {{"Downsize By Pixels", "800", "0", true, true}, 3000, 4000, 600, 800},
        {{"Downsize By Pixels", "800", "600", true, true}, 1000, 1000, 600, 600},
        {{"Upsize By Pixels", "1000", "0", true}, 400, 300, 1000, 750},
        {{"Upsize By Pixels", "1000", "0", true, true}, 400, 300, 1000, 750},
        {{"Upsize By Pixels", "100", "100", true}, 400, 300, 400, 300},  // never shrunk
        {{"Upsize By Pixels", "100", "100"}, 400, 300, 100, 100},        // without ratio: exact
        {{"By Percentage", "0", "0", false, false, "33"}, 100, 100, 33, 33},
        {{"By Percentage", "0", "0", false, false, "0"}, 100, 100, 100, 100},
        {{"By Percentage", "0", "0", false, false, "50"}, 101, 51, 50, 25},
        {{"1/3x"}, 100, 50, 33, 17},
        // The factor gives a box (2.5 rounds to even 2, 1.5 to 2) that the aspect fit then settles.
        {{"1/4x"}, 10, 6, 2, 1},
        {{"1/2x"}, 101, 50, 50, 25},
        {{"2/3x"}, 100, 50, 66, 33},
        {{"3/4x"}, 100, 50, 75, 38},
        {{"1 1/2x"}, 100, 51, 149, 76},
        {{"2x"}, 100, 51, 200, 102},
        {{"Nonsense"}, 100, 51, 100, 51},
    };
    // Only the size is checked here, so an untouched 24-bit raster and nearest-neighbour sampling
    // are enough.
    for (const auto& c : cases) {
        // Sizes only: a plain image and the cheapest filter keep the big cases quick.
        WorkImage image;
        image.raster() = Raster(c.w0, c.h0, PixelFormat::ie24RGB);
        WorkImage borderpic;
        Options options = c.options;
        options.sampling = "None";
        ApplyResizing(image, borderpic, Make(options));
        EXPECT_EQ(image.Width(), c.w) << c.options.method << " on " << c.w0 << "x" << c.h0;
        EXPECT_EQ(image.Height(), c.h) << c.options.method << " on " << c.w0 << "x" << c.h0;
    }
}

// CoordinateImage stores x in red and y in green, so pixel (0,0) reveals the crop's corner and
// (5,7) confirms a shift with no scaling. For example, a corner at 10 with width 1000 is clipped
// to 400 - 10 = 390 columns.
TEST(ApplyResizing, CropsTheRectangle) {
    struct Case {
        std::string x, y, w, h;
        int resultW, resultH, fromX, fromY;
    } cases[] = {
        {"10", "20", "100", "50", 100, 50, 10, 20},
        {"10", "20", "1000", "50", 390, 50, 10, 20},  // stops at the image's edge
        {"10", "20", "0", "50", 400, 300, 0, 0},      // width 0: nothing cut
        {"500", "20", "100", "50", 400, 300, 0, 0},   // corner outside: nothing cut
        {"-5", "-5", "100", "50", 100, 50, 0, 0},     // a negative corner counts as 0
        {"0", "0", "400", "300", 400, 300, 0, 0},
    };
    for (const auto& c : cases) {
        WorkImage image;
        image.raster() = CoordinateImage(400, 300);
        // The alpha plane must be cut along with the colour planes; the bottom-right alpha sample
        // proves it kept its size.
        image.raster().CreateAlpha(200);
        WorkImage borderpic;
        Options o{"By Cropping", c.w, c.h};
        // An unknown sampling text leaves cropping exact, because the expected pixels are plain
        // copies.
        o.cropX = c.x, o.cropY = c.y, o.sampling = "Nonsense";
        ApplyResizing(image, borderpic, Make(o));
        ASSERT_EQ(image.Width(), c.resultW) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        ASSERT_EQ(image.Height(), c.resultH);
        EXPECT_EQ(image.raster().PixelRGB(0, 0).r, c.fromX);
        EXPECT_EQ(image.raster().PixelRGB(0, 0).g, c.fromY);
        EXPECT_EQ(image.raster().PixelRGB(5, 7).r, c.fromX + 5);
        ASSERT_TRUE(image.raster().HasAlpha());
        EXPECT_EQ(image.raster().AlphaRow(c.resultH - 1)[c.resultW - 1], 200);
    }
}

// A larger image is scaled to fit the frame and then centred. For example, 2000x1000 in a
// 1000x1000 frame scales by 0.5 to 1000x500, placed at y = (1000 - 500) / 2 = 250. A frame side of
// -100 gives 100, so 80x60 sits at (10, 20).
TEST(ApplyResizing, FramesTheImage) {
    struct Case {
        int w0, h0;
        std::string fw, fh;
        int canvasW, canvasH, x, y, w, h;
    } cases[] = {
        {800, 600, "1000", "1000", 1000, 1000, 100, 200, 800, 600},  // unscaled, centred
        {2000, 1000, "1000", "1000", 1000, 1000, 0, 250, 1000, 500},
        {1000, 2000, "1000", "1000", 1000, 1000, 250, 0, 500, 1000},
        {80, 60, "0", "100", 80, 100, 0, 20, 80, 60},        // 0 takes the image's side
        {80, 60, "-100", "-100", 100, 100, 10, 20, 80, 60},  // a negative frame counts by its size
    };
    for (const auto& c : cases) {
        WorkImage image;
        image.raster() = testing::SolidImage(c.w0, c.h0, {10, 200, 30});
        WorkImage borderpic;
        Options o{"By Frame", c.fw, c.fh};
        Settings s = Make(o);
        // The frame colour is given as a hex text; red keeps it distinct from the image's green.
        s.SetSettingText("framecolor", "#FF0000");
        ApplyResizing(image, borderpic, s);
        const Raster& r = image.raster();
        ASSERT_EQ(r.Width(), c.canvasW) << c.w0 << "x" << c.h0;
        ASSERT_EQ(r.Height(), c.canvasH);
        EXPECT_EQ(r.Format(), PixelFormat::ie24RGB);
        EXPECT_FALSE(r.HasAlpha());
        const RGB red{255, 0, 0}, green{10, 200, 30};
        // The corner is frame colour exactly when the image is offset on some axis; otherwise the
        // image starts at (0,0).
        EXPECT_EQ(r.PixelRGB(0, 0) == red, c.x > 0 || c.y > 0);
        EXPECT_EQ(r.PixelRGB(c.x, c.y), green);
        EXPECT_EQ(r.PixelRGB(c.x + c.w - 1, c.y + c.h - 1), green);
        // Each border neighbour is only checked where a border exists on that side; a 1000x500 fit
        // has none left or right.
        if (c.x > 0) {
            EXPECT_EQ(r.PixelRGB(c.x - 1, c.y), red);
        }
        if (c.y > 0) {
            EXPECT_EQ(r.PixelRGB(c.x, c.y - 1), red);
        }
        if (c.x + c.w < c.canvasW) {
            EXPECT_EQ(r.PixelRGB(c.x + c.w, c.y), red);
        }
        if (c.y + c.h < c.canvasH) {
            EXPECT_EQ(r.PixelRGB(c.x, c.y + c.h), red);
        }
    }
}

// The memoryusage text decides where the new frame canvas is stored, and the size still comes out
// as 60.
TEST(ApplyResizing, FrameCanvasInTheChosenStorage) {
    for (const auto& [usage, where] :
         {std::pair{"On Disk", Location::ieFile}, std::pair{"In Memory", Location::ieMemory}}) {
        WorkImage image = Image(40, 30);
        WorkImage borderpic;
        Settings s = Make({"By Frame", "60", "60"});
        s.SetSettingText("memoryusage", usage);
        ApplyResizing(image, borderpic, s);
        EXPECT_EQ(image.raster().Where(), where) << usage;
        EXPECT_EQ(image.Width(), 60);
    }
}

TEST(ApplyResizing, FrameHonoursTransparency) {
    WorkImage image;
    image.raster() = testing::SolidImage(10, 10, {0, 0, 0});
    // Alpha 0 makes the whole black image fully transparent.
    image.raster().CreateAlpha(0);
    WorkImage borderpic;
    Settings s = Make({"By Frame", "20", "20"});
    s.SetSettingText("framecolor", "#0000FF");
    // A 10x10 image in a 20x20 frame is placed at (5,5), so (10,10) lies inside the image, not the
    // border.
    ApplyResizing(image, borderpic, s);
    // A transparent image shows the frame colour through it.
    EXPECT_EQ(image.raster().PixelRGB(10, 10), (RGB{0, 0, 255}));
}

// Each row puts one unparsable text in a field: a letter, a fraction, an exponent, a word or a bad
// hex digit. The stage must throw ConversionError and leave the size and pixels untouched, so all
// texts are read before any change.
TEST(ApplyResizing, BadTextsAreConversionErrors) {
    struct Case {
        Options options;
        std::string frameColour;
    } cases[] = {
        {{"As Is", "abc"}, "#000000"},  // read even when the mode does not use it
        {{"As Is", "0", "1.5"}, "#000000"},
        {{"Downsize By Pixels", "800", "600", true, false, "100", "x"}, "#000000"},
        {{"By Cropping", "10", "10", false, false, "100", "0", "1e3"}, "#000000"},
        {{"By Percentage", "0", "0", false, false, "fifty"}, "#000000"},
        {{"By Frame", "100", "100"}, "#GG0000"},
    };
    for (const auto& c : cases) {
        WorkImage image = Image(50, 40);
        // The raster is copied so one pixel can be compared after the throw.
        const Raster before = image.raster();
        WorkImage borderpic;
        Settings s = Make(c.options);
        s.SetSettingText("framecolor", c.frameColour);
        EXPECT_THROW(ApplyResizing(image, borderpic, s), ConversionError) << c.options.method;
        EXPECT_EQ(image.Width(), 50);
        EXPECT_EQ(image.Height(), 40);
        EXPECT_EQ(image.raster().PixelRGB(3, 3), before.PixelRGB(3, 3));
    }
    // A bad percentage is only read by the mode that uses it.
    WorkImage image = Image(50, 40);
    WorkImage borderpic;
    // Percentage "fifty" under As Is does not throw, unlike width "abc" in the first row.
    EXPECT_NO_THROW(ApplyResizing(image, borderpic, Make({"As Is", "0", "0", false, false, "fifty"})));
}

// Sizes far beyond the pixel limit fail the stage before any memory is taken;
// the most negative frame side has a magnitude too.
TEST(ApplyResizing, ResultsOverTheLimitsAreRefused) {
    // Designated initializers must follow the declaration order of Options, so percentage comes
    // after method, width and height.
    const Options cases[] = {
        {.method = "By Percentage", .percentage = "100000"},
        {.method = "Upsize By Pixels", .width = "2000000000", .height = "2000000000"},
        {.method = "By Frame", .width = "20000", .height = "20000"},
        {.method = "By Frame", .width = "-2147483648", .height = "100"},
    };
    for (const Options& o : cases) {
        WorkImage image = Image(100, 80), borderpic;
        // The refusal is an ImageError, unlike the ConversionError for unreadable text, and the
        // width stays at 100.
        EXPECT_THROW(ApplyResizing(image, borderpic, Make(o)), ImageError) << o.method << " " << o.width;
        EXPECT_EQ(image.Width(), 100) << o.method;
    }
}

// The table also shows that "ProjectBW" turns the result into 1-bit grey.
TEST(ApplyResizing, SamplingMethodChoosesTheFilter) {
    // "None" picks nearest neighbour (format kept), "BiLinear" the interpolator
    // (24-bit kept as well), an unknown text the default Lanczos3.
    struct Case {
        std::string sampling;
        PixelFormat format;
    } cases[] = {{"None", PixelFormat::ie8p},
                 {"BiLinear", PixelFormat::ie24RGB},
                 {"Nonsense", PixelFormat::ie24RGB},
                 {"ProjectBW", PixelFormat::ie1g}};
    for (const auto& c : cases) {
        WorkImage image;
        // The source is an 8-bit paletted raster, so whether each filter keeps the format or
        // widens it shows.
        image.raster() = Raster(40, 40, PixelFormat::ie8p);
        // Four identical palette entries give the paletted pixels a colour to resample.
        image.raster().palette.assign(4, RGB{9, 9, 9});
        WorkImage borderpic;
        // At 1/2x on 40x40 every filter must still give width 20.
        Options o{"1/2x"};
        o.sampling = c.sampling;
        ApplyResizing(image, borderpic, Make(o));
        EXPECT_EQ(image.raster().Format(), c.format) << c.sampling;
        EXPECT_EQ(image.Width(), 20);
    }
}

// The arguments are x, y, width, height. A 1-bit grey raster tests a crop starting at a column
// inside a packed byte (x = 3).
TEST(Crop, KeepsOnlyTheRectangle) {
    Raster r = CoordinateImage(20, 10, PixelFormat::ie1g);
    Crop(r, 3, 2, 9, 4);
    EXPECT_EQ(r.Width(), 9);
    EXPECT_EQ(r.Height(), 4);
    const Raster source = CoordinateImage(20, 10, PixelFormat::ie1g);
    // Every kept pixel must equal the source pixel offset by (3, 2).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(r.PixelRGB(x, y), source.PixelRGB(x + 3, y + 2));
}

}  // namespace
}  // namespace mirovane
