/*
 * Checks how ApplyWatermark lays an image file over a WorkImage according to the settings: the
 * nine alignments and the offsets, growing the image when the watermark is pushed past an edge,
 * fitting to a requested size, transparency and alpha weighting, grey and one-bit files, the drop
 * shadow, and the cache of loaded files. The fixture gives each test its own temporary folder, a
 * black 1000 x 800 image and full watermark opacity. WriteMark saves a PNG and points the
 * watermarkimage setting at it. Reset starts a fresh row, and Apply sets the alignment and runs
 * the watermark step. borderpic_ and cache_ live across every Apply call within one test.
 */
#include "core/imageops/text/watermark.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/imageops/effects_fixtures.h"
#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

using testing::SamePixels;
using testing::Solid;

// Every pixel of the rectangle has colour `c`.
::testing::AssertionResult AreaIs(const Raster& r, int x0, int y0, int x1, int y1, RGB c) {
    // The rectangle is half-open, covering x0 to x1 - 1 and y0 to y1 - 1, so an empty range
    // passes; only the first differing pixel is reported, together with its actual channels.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (r.PixelRGB(x, y) != c) {
                RGB p = r.PixelRGB(x, y);
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(p.r) << "," << int(p.g) << "," << int(p.b);
            }
    return ::testing::AssertionSuccess();
}

constexpr RGB kBlackRGB{0, 0, 0};
constexpr RGB kWhiteRGB{255, 255, 255};
constexpr RGB kRed{255, 0, 0};

// Each test starts from a black 1000 x 800 image, so any red or white pixel in the result must
// come from the watermark or from growth.
class WatermarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration directory variable is pointed at this test's own temporary folder.
        setenv("MIROVANE_CONFIG_DIR", tmp_.Path().c_str(), 1);
        Reset(Solid(1000, 800, kBlackRGB));
        // Full opacity means the watermark's pixels are copied unchanged, which lets the tests
        // compare against exact colours such as pure red.
        settings_.SetSettingText("watermarktransparency", "0");
    }

    // The raster goes through a WorkImage holder because SaveImage writes a WorkImage; the path is
    // returned so that cache lookups can use the same key.
    std::string WriteMark(const std::string& name, Raster raster) {
        WorkImage holder;
        holder.raster() = std::move(raster);
        const std::string path = tmp_.Path(name);
        SaveImage(path, holder, FileFormat::PNG);
        settings_.SetSettingText("watermarkimage", path);
        return path;
    }
    // A new row: the run clears the holder (and the position a grown merge left) between rows.
    void Reset(Raster raster) {
        image_.Clear();
        image_.raster() = std::move(raster);
    }
    // The same borderpic_ and cache_ are handed to every call, so a file loaded once can be reused
    // by later calls in the same test.
    void Apply(const std::string& alignment) {
        settings_.SetSettingText("watermarkalignment", alignment);
        ApplyWatermark(image_, borderpic_, settings_, cache_);
    }

    testing::TempFolder tmp_;
    Settings settings_;
    WorkImage image_, borderpic_;
    WatermarkCache cache_;
};

// Placement is centred on the free space: Top Middle gives x = (1000 - 200) / 2 = 400, and Center
// gives y = (800 - 100) / 2 = 350. Offsets are added after alignment, so Bottom Right with -30,
// -20 lands at 770, 680. An offset of +50 moves it to 850, which would end at 1050, so the image
// grows to 1050 wide.
TEST_F(WatermarkTest, NineplacesAndOffsets) {
    WriteMark("mark.png", Solid(200, 100, kRed));
    struct Case {
        const char* alignment;
        int xOffset, yOffset;
        int width, height;  // of the result
        int x, y;           // the watermark's top-left in the result
    };
    const Case cases[] = {
        {"Top Left", 0, 0, 1000, 800, 0, 0},
        {"Top Middle", 0, 0, 1000, 800, 400, 0},
        {"Top Right", 0, 0, 1000, 800, 800, 0},
        {"Center Left", 0, 0, 1000, 800, 0, 350},
        {"Center Middle", 0, 0, 1000, 800, 400, 350},
        {"Center Right", 0, 0, 1000, 800, 800, 350},
        {"Bottom Left", 0, 0, 1000, 800, 0, 700},
        {"Bottom Middle", 0, 0, 1000, 800, 400, 700},
        {"Bottom Right", 0, 0, 1000, 800, 800, 700},
        {"Somewhere", 0, 0, 1000, 800, 0, 0},
        {"Bottom Right", -30, -20, 1000, 800, 770, 680},
        // Pushed out: the result grows to hold the whole watermark.
        {"Bottom Right", 50, 0, 1050, 800, 850, 700},
        {"Top Left", -30, -20, 1030, 820, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + " " + std::to_string(c.xOffset) + "," + std::to_string(c.yOffset));
        Reset(Solid(1000, 800, kBlackRGB));
        settings_.SetSettingText("watermarkxaxisoffset", std::to_string(c.xOffset));
        settings_.SetSettingText("watermarkyaxisoffset", std::to_string(c.yOffset));
        Apply(c.alignment);
        const Raster& r = image_.raster();
        ASSERT_EQ(r.Width(), c.width);
        ASSERT_EQ(r.Height(), c.height);
        EXPECT_EQ(image_.layers.size(), 1u);
        EXPECT_TRUE(AreaIs(r, c.x, c.y, c.x + 200, c.y + 100, kRed));
        // Pixels just left of and just below the expected rectangle must not be red, so the
        // watermark is exactly 200 x 100 and not larger or shifted.
        if (c.x > 0) {
            EXPECT_NE(r.PixelRGB(c.x - 1, c.y), kRed);
        }
        if (c.y + 100 < c.height) {
            EXPECT_NE(r.PixelRGB(c.x, c.y + 100), kRed);
        }
    }

    // The 1050 x 800 growth: the new band is white above the watermark.
    Reset(Solid(1000, 800, kBlackRGB));
    // In the 1050-wide result the watermark spans x 850 to 1049 and y 700 to 799, so its right
    // part fills the bottom of the new band. The band's upper rows are white, and the original
    // black stays untouched above and to the left.
    settings_.SetSettingText("watermarkxaxisoffset", "50");
    settings_.SetSettingText("watermarkyaxisoffset", "0");
    Apply("Bottom Right");
    EXPECT_TRUE(AreaIs(image_.raster(), 1000, 0, 1050, 700, kWhiteRGB));
    EXPECT_TRUE(AreaIs(image_.raster(), 1000, 700, 1050, 800, kRed));
    EXPECT_TRUE(AreaIs(image_.raster(), 0, 0, 850, 700, kBlackRGB));
}

TEST_F(WatermarkTest, NoneMissingOrBrokenFilesLeaveTheImageAlone) {
    const Raster before = image_.raster();
    WriteMark("mark.png", Solid(20, 10, kRed));
    Apply("None");
    EXPECT_TRUE(SamePixels(image_.raster(), before));

    // The four paths cover a missing file, an empty setting, a file that is not an image and a
    // folder; each must leave the pixels exactly as they were.
    testing::WriteBytes(tmp_.Path("broken.png"), "not an image at all");
    for (const std::string& path :
         {tmp_.Path("missing.png"), std::string(), tmp_.Path("broken.png"), tmp_.Path().string()}) {
        SCOPED_TRACE(path);
        settings_.SetSettingText("watermarkimage", path);
        settings_.SetSettingText("watermarkwidth", "bad");  // never read when there is no watermark
        // A width of "bad" throws ConversionError once it is parsed (see BadNumbersAreErrors), so
        // getting no exception proves the step stops before reading the size.
        EXPECT_NO_THROW(Apply("Top Left"));
        EXPECT_TRUE(SamePixels(image_.raster(), before));
    }
}

TEST_F(WatermarkTest, BadNumbersAreErrors) {
    WriteMark("mark.png", Solid(20, 10, kRed));
    for (const char* name : {"watermarkxaxisoffset", "watermarkyaxisoffset", "watermarkwidth", "watermarkheight"}) {
        SCOPED_TRACE(name);
        // A copy of the settings is restored after each name, so only one bad value is present at
        // a time.
        Settings saved = settings_;
        settings_.SetSettingText(name, "1.5");
        EXPECT_THROW(Apply("Top Left"), ConversionError);
        settings_ = saved;
    }
}

TEST_F(WatermarkTest, RequestedSizeAndFit) {
    struct Case {
        int markW, markH;
        const char* width;
        const char* height;
        const char* alignment;
        int x, y, w, h;  // where the watermark lands and its size
    };
    // A zero width or height follows the aspect ratio: 600 x 200 asked for 300 wide becomes 300 x
    // 100, and asked for 50 high becomes 150 x 50. When both are given, the result fits inside
    // that box, so 300 x 300 still gives 300 x 100. With no size given, a 2000 x 1000 mark shrinks
    // to the image width, 1000 x 500, and Center puts it at y = (800 - 500) / 2 = 150.
    const Case cases[] = {
        {600, 200, "300", "0", "Top Left", 0, 0, 300, 100},
        {600, 200, "0", "50", "Top Left", 0, 0, 150, 50},
        {600, 200, "300", "300", "Top Left", 0, 0, 300, 100},
        {2000, 1000, "0", "0", "Center Middle", 0, 150, 1000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.markW) + "x" + std::to_string(c.markH) + " to " + c.width + "x" + c.height);
        WriteMark("mark" + std::to_string(c.markW) + ".png", Solid(c.markW, c.markH, kRed));
        settings_.SetSettingText("watermarkwidth", c.width);
        settings_.SetSettingText("watermarkheight", c.height);
        Reset(Solid(1000, 800, kBlackRGB));
        Apply(c.alignment);
        const Raster& r = image_.raster();
        // Fitting never grows the image; it stays 1000 x 800 in every case.
        ASSERT_EQ(r.Width(), 1000);
        ASSERT_EQ(r.Height(), 800);
        // The watermark's inner part is red, what lies beyond its size is untouched.
        EXPECT_TRUE(AreaIs(r, c.x + 2, c.y + 2, c.x + c.w - 2, c.y + c.h - 2, kRed));
        if (c.x + c.w < 1000) {
            EXPECT_TRUE(AreaIs(r, c.x + c.w, c.y, 1000, c.y + c.h, kBlackRGB));
        }
        if (c.y + c.h < 800) {
            EXPECT_TRUE(AreaIs(r, c.x, c.y + c.h, c.x + c.w, 800, kBlackRGB));
        }
        // Only the centred case has a band above the watermark, and that band must stay black.
        if (c.y > 0) {
            EXPECT_TRUE(AreaIs(r, 0, 0, 1000, c.y, kBlackRGB));
        }
    }
}

// Sample points: x 10 lies in the alpha-0 half, column 60 holds alpha 150, x 80 is fully opaque,
// and x 150 lies outside the 100-wide mark on the black ground.
TEST_F(WatermarkTest, TransparencyAndAlphaWeights) {
    // A white watermark with a transparent left half and a half-opaque column.
    Raster mark = Solid(100, 50, kWhiteRGB);
    mark.CreateAlpha(255);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) mark.AlphaRow(y)[x] = 0;
        mark.AlphaRow(y)[60] = 150;
    }
    // The raster's fully-opaque flag is cleared because its alpha now holds values below 255.
    mark.SetAlphaFullyOpaque(false);
    WriteMark("alpha.png", mark);

    struct Case {
        const char* useAlpha;
        const char* transparency;
        uint8_t transparentPart, halfPart, opaquePart;
    };
    const Case cases[] = {
        // Alpha dropped: weight Trunc(0.93 * Trunc(255 * 0.93)) = 220, 255 * 220 / 256 -> 219.
        {"false", "7", 219, 219, 219},
        // Alpha kept: weight Trunc(0.93 * alpha): 0, 139 and 237.
        {"true", "7", 0, 138, 236},
        // Full opacity: opaque pixels copied, alpha weights as they are.
        {"false", "0", 255, 255, 255},
        {"true", "0", 0, 149, 254},
        {"true", "100", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.useAlpha) + " at " + c.transparency);
        settings_.SetSettingText("usealphachannel", c.useAlpha);
        settings_.SetSettingText("watermarktransparency", c.transparency);
        Reset(Solid(1000, 800, kBlackRGB));
        Apply("Top Left");
        const Raster& r = image_.raster();
        EXPECT_EQ(r.PixelRGB(10, 10).g, c.transparentPart);
        EXPECT_EQ(r.PixelRGB(60, 10).g, c.halfPart);
        EXPECT_EQ(r.PixelRGB(80, 10).g, c.opaquePart);
        EXPECT_EQ(r.PixelRGB(150, 10).g, 0);
        // Whatever the watermark's alpha, the result is marked fully opaque.
        EXPECT_TRUE(r.AlphaFullyOpaque());
        // The prepared watermark in borderpic_ keeps its alpha only when usealphachannel is
        // "true".
        EXPECT_EQ(borderpic_.enableAlphaChannel, std::string(c.useAlpha) == "true");
    }
}

// Both an 8-bit grey file and a 1-bit file must land as white on the colour image. The drop shadow
// is switched on so that the mark carries alpha, which yields the 254 described below.
TEST_F(WatermarkTest, GreyAndPaletteFilesAreDrawnInColour) {
    for (PixelFormat format : {PixelFormat::ie8g, PixelFormat::ie1g}) {
        SCOPED_TRACE(static_cast<int>(format));
        WriteMark("grey.png", Solid(40, 30, {255, 255, 255}, format));
        settings_.SetSettingChecked("watermarkdropshadow", true);
        Reset(Solid(200, 100, kBlackRGB));
        Apply("Top Left");
        // The shadow gives it alpha 255: white over black lands one short, at 254.
        EXPECT_TRUE(AreaIs(image_.raster(), 16, 16, 56, 46, {254, 254, 254}));
        // The shadow-grown raster spans 40 + 33 by 30 + 33 pixels from the origin, so the area
        // from 100, 60 onward must still be black ground.
        EXPECT_TRUE(AreaIs(image_.raster(), 100, 60, 200, 100, kBlackRGB));
    }
}

// Even at 100 % transparency the pushed-out watermark still widens the image to 1050. The new band
// is white, and the original 1000 x 800 stays black because nothing visible is drawn.
TEST_F(WatermarkTest, FullTransparencyStillGrowsTheImage) {
    WriteMark("mark.png", Solid(200, 100, kRed));
    settings_.SetSettingText("watermarktransparency", "100");
    settings_.SetSettingText("watermarkxaxisoffset", "50");
    Apply("Bottom Right");
    EXPECT_EQ(image_.Width(), 1050);
    EXPECT_TRUE(AreaIs(image_.raster(), 0, 0, 1000, 800, kBlackRGB));
    EXPECT_TRUE(AreaIs(image_.raster(), 1000, 0, 1050, 800, kWhiteRGB));
}

// A blue background on the image must neither colour the grown band nor be changed by the
// watermark step.
TEST_F(WatermarkTest, GrownAreaIsWhiteWhateverTheDropShadowsBackground) {
    // The drop shadow effect leaves its ground colour on the image; the area a
    // pushed-out watermark adds is white all the same.
    WriteMark("mark.png", Solid(200, 100, kRed));
    image_.background = RGBToColor(0, 0, 255);
    settings_.SetSettingText("watermarkxaxisoffset", "50");
    Apply("Bottom Right");
    EXPECT_EQ(image_.Width(), 1050);
    EXPECT_TRUE(AreaIs(image_.raster(), 1000, 0, 1050, 700, kWhiteRGB));
    EXPECT_EQ(image_.background, RGBToColor(0, 0, 255));
}

TEST_F(WatermarkTest, ShadowGrowsTheWatermarkAndDarkensBeneathIt) {
    WriteMark("mark.png", Solid(200, 100, kRed));
    settings_.SetSettingChecked("watermarkdropshadow", true);
    Reset(Solid(1000, 800, kWhiteRGB));
    Apply("Top Left");
    // Growth 2 * 4 + Trunc(5 * 5) = 33: the watermark sits at (16, 16) in a 233 x 133 raster.
    const Raster& r = image_.raster();
    EXPECT_EQ(r.Width(), 1000);
    EXPECT_TRUE(AreaIs(r, 16, 16, 216, 116, kRed));
    // The pixel at 218, 118 lies just past the watermark's lower right corner on white ground, so
    // a red channel below 200 shows the shadow darkened it.
    EXPECT_LT(r.PixelRGB(216 + 2, 116 + 2).r, 200);  // the shadow, below and right
    EXPECT_EQ(r.PixelRGB(240, 140), kWhiteRGB);      // beyond the grown raster
    EXPECT_FALSE(borderpic_.enableAlphaChannel);     // back to the setting
}

// The same file must yield identical pixels whether it comes from the cache or a fresh load, and
// whether the watermark is kept in memory or on disk. Width 77, 30 % transparency and the shadow
// are set so that scaling, blending and shadowing all take part.
TEST_F(WatermarkTest, CacheAndStorageGiveTheSamePixelsAsLoadingAnew) {
    Raster mark(120, 90, PixelFormat::ie24RGB);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) mark.SetPixelRGB(x, y, {uint8_t(x * 2), uint8_t(y * 2), uint8_t(x + y)});
    const std::string path = WriteMark("mark.png", mark);
    settings_.SetSettingText("watermarkwidth", "77");
    settings_.SetSettingText("watermarktransparency", "30");
    settings_.SetSettingChecked("watermarkdropshadow", true);

    // Each run builds a new 400 x 300 image, so results differ only through the cache and the
    // memoryusage setting.
    const auto run = [&](WatermarkCache& cache, const char* memory) {
        settings_.SetSettingText("memoryusage", memory);
        WorkImage image;
        image.raster() = Solid(400, 300, {30, 60, 90});
        settings_.SetSettingText("watermarkalignment", "Center Right");
        ApplyWatermark(image, borderpic_, settings_, cache);
        return image.raster();
    };
    const Raster first = run(cache_, "In Memory");
    const std::shared_ptr<const WorkImage> kept = cache_.Get(path);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(SamePixels(run(cache_, "In Memory"), first));
    // The second run must reuse the cached entry rather than replace it, so Get returns the very
    // same pointer.
    EXPECT_EQ(cache_.Get(path), kept);
    WatermarkCache fresh;
    EXPECT_TRUE(SamePixels(run(fresh, "In Memory"), first));
    EXPECT_TRUE(SamePixels(run(fresh, "On Disk"), first));
    // With "On Disk", the prepared watermark in borderpic_ keeps its raster in a file rather than
    // in memory.
    EXPECT_EQ(borderpic_.raster().Where(), Location::ieFile);

    // A changed file is loaded again.
    WriteMark("mark.png", Solid(120, 90, kRed));
    // The write time is moved forward so that the rewritten file has a different modification time
    // from the first write, even on coarse file-system timestamps.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    const std::shared_ptr<const WorkImage> reloaded = cache_.Get(path);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->raster().PixelRGB(0, 0), kRed);
}

}  // namespace
}  // namespace mirovane
