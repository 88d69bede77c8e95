/*
 * Tests the orientation stages: ApplyOrientationText for each orientation text, ApplyOrientation
 * reading the text from an image-list row, and the lower-level Rotate and Flip. Each kCases entry
 * gives a text, whether width and height swap, a function that maps a destination pixel to the
 * source pixel it must hold, and the EXIF tag expected afterwards. The main test fills a
 * CoordinateImage and an alpha plane coded by position, starts from tag 6, and checks every pixel
 * and every alpha value against that mapping in three pixel formats. Texts that don't match a
 * known one exactly leave the pixels alone.
 */
#include "core/imageops/geometry/orientation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/imagelist/image_list.h"
#include "core/imageops/geometry_fixtures.h"

namespace mirovane {
namespace {

using testing::CoordinateImage;

// Source pixel of destination (x, y) for a W x H source.
using Origin = std::function<std::pair<int, int>(int x, int y, int W, int H)>;

// One orientation text together with the result it must produce.
struct Case {
    std::string text;
    bool turns;  // width and height exchanged
    Origin origin;
    int exifAfter;  // starting from tag 6
};

// Starting from tag 6, every text except "As Is" is expected to reset the tag to 1.
const Case kCases[] = {
    // Clockwise: source (x, y) goes to (H - 1 - y, x), so the top-left ends top-right.
    {"Rotate 90\u00ba Clockwise", true,
     [](int x, int y, int, int H) {
         // Destination (x, y) reads source (y, H - 1 - x); with W = 13 and H = 7, destination (6,
         // 0) reads source (0, 0), the top-right corner of the turned image.
         return std::pair{y, H - 1 - x};
     },
     1},
    // Counter-clockwise: source (x, y) goes to (y, W - 1 - x), the top-left ends bottom-left.
    {"Rotate 90\u00ba Counter-Clockwise", true,
     [](int x, int y, int W, int) {
         // Destination (x, y) reads source (W - 1 - y, x); with W = 13, destination (0, 12) reads
         // source (0, 0).
         return std::pair{W - 1 - y, x};
     },
     1},
    {"Rotate 180\u00ba", false,
     [](int x, int y, int W, int H) {
         return std::pair{W - 1 - x, H - 1 - y};
     },
     1},
    {"Flip Left", false,
     [](int x, int y, int W, int) {
         return std::pair{W - 1 - x, y};
     },
     1},
    {"Flip Down", false,
     [](int x, int y, int, int H) {
         return std::pair{x, H - 1 - y};
     },
     1},
    {"As Is", false,
     [](int x, int y, int, int) {
         // "As Is" moves no pixels and keeps tag 6.
         return std::pair{x, y};
     },
     6},
    {"EXIF", false,
     [](int x, int y, int, int) {
         // "EXIF" moves no pixels in this stage, yet the tag still ends at 1.
         return std::pair{x, y};
     },
     1},
    // The degree sign U+00B0 is not the mark the texts use.
    {"Rotate 90\u00b0 Clockwise", false,
     [](int x, int y, int, int) {
         return std::pair{x, y};
     },
     1},
    {"rotate 180\u00ba", false,
     [](int x, int y, int, int) {
         return std::pair{x, y};
     },
     1},
};

TEST(ApplyOrientation, PixelPositionsAlphaAndTag) {
    for (PixelFormat format : {PixelFormat::ie24RGB, PixelFormat::ie8g, PixelFormat::ie1g})
        for (const Case& c : kCases) {
            // Odd sides that differ show up any mix-up between width and height.
            const int W = 13, H = 7;
            WorkImage image;
            image.raster() = CoordinateImage(W, H, format);
            image.raster().CreateAlpha(0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) image.raster().AlphaRow(y)[x] = static_cast<uint8_t>(x * 16 + y);
            image.params.exif.orientation = 6;
            // A copy taken before the call keeps the original pixels to compare against.
            const Raster source = image.raster();
            ApplyOrientationText(image, c.text);
            const Raster& r = image.raster();
            ASSERT_EQ(r.Width(), c.turns ? H : W) << c.text;
            ASSERT_EQ(r.Height(), c.turns ? W : H) << c.text;
            EXPECT_EQ(r.Format(), format);
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x) {
                    const auto [sx, sy] = c.origin(x, y, W, H);
                    ASSERT_EQ(r.PixelRGB(x, y), source.PixelRGB(sx, sy)) << c.text << " at " << x << "," << y;
                    ASSERT_EQ(r.AlphaRow(y)[x], source.AlphaRow(sy)[sx]) << c.text << " alpha at " << x << "," << y;
                }
            EXPECT_EQ(image.params.exif.orientation, c.exifAfter) << c.text;
            // Whenever the tag ends at 1, the EXIF block must also be marked as present.
            EXPECT_TRUE(c.exifAfter != 1 || image.params.exif.present) << c.text;
        }
}

TEST(ApplyOrientation, ReadsTheRowsText) {
    ImageList list;
    ImageEntry entry;
    // The text is taken from the Col_Orientation field of the row whose index is passed, here row
    // 0.
    entry.Col_Orientation = kOrientationRotate90CW;
    list.Append(entry);
    WorkImage image;
    image.raster() = CoordinateImage(400, 300);
    ApplyOrientation(image, list, 0);
    EXPECT_EQ(image.Width(), 300);
    EXPECT_EQ(image.Height(), 400);
    // The source's top-left pixel is now the top-right one.
    EXPECT_EQ(image.raster().PixelRGB(299, 0), (RGB{0, 0, 0}));
    // A real rotation resets the tag to 1.
    EXPECT_EQ(image.params.exif.orientation, 1);
}

TEST(Rotate, AnglesReduceToQuarterTurns) {
    struct Turn {
        int degrees, counterClockwiseQuarters;
    } turns[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {-90, 3}, {-180, 2}, {450, 1}, {-270, 1}, {360, 0}, {30, 0}};
    Raster source = CoordinateImage(5, 3);
    // The 48-bit format makes the byte comparison cover 16-bit samples as well.
    ConvertToFormat(source, PixelFormat::ie48RGB);
    for (const Turn& t : turns) {
        Raster byAngle = source;
        Rotate(byAngle, t.degrees);
        Raster byQuarters = source;
        // Repeating quarter turns gives the reference that each angle must match byte for byte.
        for (int i = 0; i < t.counterClockwiseQuarters; ++i) Rotate(byQuarters, 90);
        ASSERT_EQ(byAngle.Width(), byQuarters.Width()) << t.degrees;
        ASSERT_EQ(byAngle.Height(), byQuarters.Height()) << t.degrees;
        for (int y = 0; y < byAngle.Height(); ++y)
            EXPECT_EQ(std::memcmp(byAngle.Row(y), byQuarters.Row(y), byAngle.RowBytes()), 0) << t.degrees;
    }
}

TEST(Flip, TwiceGivesTheImageBack) {
    for (FlipDirection d : {FlipDirection::Horizontal, FlipDirection::Vertical}) {
        const Raster source = testing::NoiseImage(67, 41, PixelFormat::ie32RGB);
        Raster r = source;
        Flip(r, d);
        // Noise makes sure the first flip really changes row 0, so the second flip has something
        // to undo.
        EXPECT_NE(std::memcmp(r.Row(0), source.Row(0), r.RowBytes()), 0);
        Flip(r, d);
        for (int y = 0; y < r.Height(); ++y) ASSERT_EQ(std::memcmp(r.Row(y), source.Row(y), r.RowBytes()), 0);
    }
}

}  // namespace
}  // namespace mirovane
