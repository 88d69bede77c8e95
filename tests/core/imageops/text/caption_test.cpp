/*
 * Tests caption text and its drawing. Caption text is chosen from a row's column or from the
 * settings, its tokens and dates are expanded, and locale patterns are shortened. ApplyTextCaption
 * then draws that text, and the tests check where it lands, border strips, transparency, colour
 * nudging and errors. The fixture builds a one-row ImageList whose source file exists in a
 * temporary folder, with settings for blue text on a red box. Because only exact colours count,
 * BoxOf can find the drawn cell by the pure red box and the glyphs by pure blue. The last test
 * checks that MergeCaptionLayer gives the same pixels from a small layer as from a whole-image
 * layer.
 */
#include "core/imageops/text/caption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <filesystem>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/effects_fixtures.h"
#include "core/imageops/text/caption_layer.h"
#include "core/imageops/text/caption_text.h"
#include "core/imageops/text/font.h"
#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

using testing::SamePixels;
using testing::Solid;

// The fields start inverted, so the first matching pixel sets all four. Empty means no pixel
// matched, because right is still -1.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < 0; }
};

// Scans every pixel and counts only exact matches, so blended edge pixels never widen the box.
Box BoxOf(const Raster& r, RGB colour) {
    Box b;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if (r.PixelRGB(x, y) == colour) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// These match the fixture's "#0000FF" font colour and "#FF0000" box colour, so opaque drawing on
// white shows them exactly.
constexpr RGB kWhiteRGB{255, 255, 255};
constexpr RGB kRed{255, 0, 0};
constexpr RGB kBlue{0, 0, 255};

// One row whose source file exists in a temporary folder, and settings for a
// caption drawn in blue on a red box.
class CaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final argument 1 overwrites any value the variable already has, for the whole
        // process.
        setenv("MIROVANE_CONFIG_DIR", tmp_.Path().c_str(), 1);
        ImageEntry e;
        e.Col_Filename = "holiday.jpg";
        e.Col_NewFilename = "out_holiday.jpg";
        e.Col_FilePath = tmp_.Dir();
        e.Col_Caption = "[UseSettings]";
        list_.Append(e);
        // The source file must exist: CaptionDate falls back to its modification time, and one
        // test deletes it to get a FileError.
        testing::WriteBytes(tmp_.Path("holiday.jpg"), "x");

        settings_.SetSettingText("fontname", "Arial");
        settings_.SetSettingText("fontsize", "20");
        settings_.SetSettingText("fontcolor", "#0000FF");
        // With transparency off the caption is drawn opaque, which the exact-colour box checks
        // rely on.
        settings_.SetSettingChecked("enabletexttransparency", false);
        settings_.SetSettingText("textcaptionbackgroundcolor", "#FF0000");
        settings_.SetSettingText("textcaption", "Hello caption");
    }
    void Caption(const std::string& alignment) {
        settings_.SetSettingText("textalignment", alignment);
        // Row 0 is the single row appended in SetUp.
        ApplyTextCaption(image_, borderpic_, settings_, list_, 0);
    }
    // Uses the same name and size as the settings, so MeasureText and DrawText in the tests
    // reproduce ApplyTextCaption's cell.
    FontSpec Font() const { return {"Arial", 20, false, false}; }

    testing::TempFolder tmp_;
    ImageList list_;
    Settings settings_;
    WorkImage image_, borderpic_;
};

TEST(CaptionWords, TextComesFromTheRowOrTheSetting) {
    struct Case {
        const char* colCaption;
        const char* setting;
        bool trim;
        const char* expected;
    };
    // The case-sensitive marker anywhere in the column selects the setting, which is returned
    // unexpanded. An empty column stays empty. Trimming removes blanks, tabs and newlines.
    const Case cases[] = {
        {"[UseSettings]", "from settings", false, "from settings"},
        {"other words [UseSettings] after", "[OrgFilename]", false, "[OrgFilename]"},
        {"[usesettings]", "from settings", false, "[usesettings]"},  // the marker's case matters
        {"  \t free text\n ", "", true, "free text"},
        {"  free text ", "", false, "  free text "},
        {"", "from settings", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCaptionText(c.colCaption, c.setting, c.trim), c.expected) << c.colCaption;
}

TEST(CaptionWords, TokensExpandFirstOccurrenceInOrder) {
    Settings settings;
    int dateAsked = 0;
    // The lambda counts its calls, so the test can see whether expansion asked for the date at
    // all.
    CaptionTokenContext context{"out_holiday.jpg", "holiday.jpg", 0, &settings, "%d/%m/%Y", "%H:%M", [&] {
                                    ++dateAsked;
                                    return CaptionDateTime{2019, 7, 4, 13, 5, 9};
                                }};
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each token is replaced at its first occurrence only, matching any letter case; a later copy
    // stays literal. "[UseSettings]" expands to nothing.
    const Case cases[] = {
        {"[UseSettings]x", "x"},
        {"[filename] and [FILENAME]", "out_holiday.jpg and [FILENAME]"},
        {"[FilenameNoExt]|[OrgFilename]|[orgfilenamenoext]", "out_holiday|holiday.jpg|holiday"},
        {"[Date]", "04/07/2019"},
        {"[DateTime]", "04/07/2019 13:05"},
        // Any letter case determines the date; no fallback to an empty date.
        {"[date] [DATETIME]", "04/07/2019 04/07/2019 13:05"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandCaptionTokens(c.text, context), c.expected) << c.text;

    // A replacement is not protected from the tokens that follow it.
    context.newFilename = "x[OrgFilename]";
    // "[Filename]" is expanded before "[OrgFilename]", so the token that its replacement brought
    // in is expanded too.
    EXPECT_EQ(ExpandCaptionTokens("[Filename]", context), "xholiday.jpg");

    // No date token: the date is never asked for.
    dateAsked = 0;
    ExpandCaptionTokens("Date of [Filename]", context);
    EXPECT_EQ(dateAsked, 0);
}

TEST(CaptionWords, LocalePatternsBecomeShortPatterns) {
    // Seconds are dropped together with the separator before them. %T and %r become their explicit
    // short forms.
    const std::pair<const char*, const char*> times[] = {
        {"%H:%M:%S", "%H:%M"},
        {"%T", "%H:%M"},
        {"%r", "%I:%M %p"},
        {"%H.%M.%S", "%H.%M"},
        {"%H:%M", "%H:%M"},
        {"%p %I:%M:%S", "%p %I:%M"},
        // Seconds written with a unit word take the word with them, not the minutes' word.
        {"%H時%M分%S秒", "%H時%M分"},
        {"%H시 %M분 %S초", "%H시 %M분"},
    };
    for (auto [in, out] : times) EXPECT_EQ(ShortTimeFromPattern(in), out) << in;
    // A two-digit %y widens to %Y, %D and %F become explicit patterns, and an empty pattern falls
    // back to %m/%d/%Y.
    const std::pair<const char*, const char*> dates[] = {
        {"%d/%m/%Y", "%d/%m/%Y"}, {"%d/%m/%y", "%d/%m/%Y"}, {"%D", "%m/%d/%Y"}, {"%F", "%Y-%m-%d"}, {"", "%m/%d/%Y"},
    };
    for (auto [in, out] : dates) EXPECT_EQ(ShortDateFromPattern(in), out) << in;
}

TEST_F(CaptionTest, DateComesFromExifOrTheFileTime) {
    const std::string source = tmp_.Path("holiday.jpg");
    CaptionDateTime d = CaptionDate("2019:07:04 13:05:09", source);
    // The EXIF form "YYYY:MM:DD HH:MM:SS" is parsed exactly, including the seconds.
    EXPECT_EQ(FormatCaptionDate(d, "%d/%m/%Y") + " " + FormatCaptionDate(d, "%H:%M"), "04/07/2019 13:05");
    EXPECT_EQ(d.second, 9);

    // Set the file's time to a known local time; it is read to two seconds.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2021. tm_isdst = -1 lets
    // mktime decide daylight saving.
    local.tm_year = 2021 - 1900, local.tm_mon = 2, local.tm_mday = 5;
    local.tm_hour = 8, local.tm_min = 7, local.tm_sec = 9, local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(source, std::chrono::file_clock::from_sys(when));
    // A trailing blank, an empty string or a date without a time all fall back to the file time.
    // Its second 9 comes back as 8, rounded down to an even second.
    for (const char* exif : {"2019:07:04 13:05:09 ", "", "2019:07:04"}) {
        d = CaptionDate(exif, source);
        EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second), std::make_tuple(2021, 3, 5, 8, 7, 8))
            << "'" << exif << "'";
    }

    // Each string is rejected: month 13, 29 February in a non-leap year, a non-digit in the year,
    // and hour 24.
    for (const char* bad : {"2019:13:04 13:05:09", "2019:02:29 10:00:00", "20x9:07:04 13:05:09", "2019:07:04 24:00:00"})
        EXPECT_THROW(CaptionDate(bad, source), ConversionError) << bad;
    EXPECT_THROW(CaptionDate("", tmp_.Path("gone.jpg")), FileError);
}

TEST_F(CaptionTest, NoneLeavesTheImageAlone) {
    image_.raster() = Solid(120, 80, {10, 20, 30});
    const Raster before = image_.raster();
    settings_.SetSettingChecked("captioninborder", true);
    // Even with captioninborder on, "None" adds no strip and no layer.
    Caption("None");
    EXPECT_TRUE(SamePixels(image_.raster(), before));
    EXPECT_EQ(image_.layers.size(), 1u);
}

TEST_F(CaptionTest, PlacementsPutTheCellWhereExpected) {
    // On white, an opaque caption lands with exact colours: the red box marks the cell.
    const int W = 400, H = 300;
    const TextMeasure m = MeasureText(Font(), "Hello caption");
    struct Case {
        const char* alignment;
        bool shadow;
        int x, y;
    };
    // The cell sits 2 pixels from the edges, except at "Center Left" (x = 1). A shadow moves a
    // right-aligned cell 15 more pixels left but leaves y alone. An unknown alignment lands at (0,
    // 0).
    const Case cases[] = {
        {"Top Left", false, 2, 2},
        {"Top Middle", false, (W - m.width) / 2, 2},
        {"Top Right", true, W - m.width - 17, 2},
        {"Center Left", false, 1, (H - m.height) / 2},
        {"Center Right", false, W - m.width - 2, (H - m.height) / 2},
        {"Bottom Left", false, 2, H - m.height - 2},
        {"Bottom Middle", false, (W - m.width) / 2, H - m.height - 2},
        {"Bottom Right", false, W - m.width - 2, H - m.height - 2},
        {"Bottom Right", true, W - m.width - 17, H - m.height - 2},
        {"Unknown Place", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + (c.shadow ? " with shadow" : ""));
        image_.raster() = Solid(W, H, kWhiteRGB);
        settings_.SetSettingChecked("textdropshadow", c.shadow);
        Caption(c.alignment);
        ASSERT_EQ(image_.Width(), W);
        ASSERT_EQ(image_.Height(), H);
        // The result must have no alpha plane or a fully opaque one, so the exact colour checks
        // hold.
        EXPECT_FALSE(image_.raster().HasAlpha() && !image_.raster().AlphaFullyOpaque());
        Box box = BoxOf(image_.raster(), kRed);
        Box glyphs = BoxOf(image_.raster(), kBlue);
        ASSERT_FALSE(box.Empty());
        ASSERT_FALSE(glyphs.Empty());
        EXPECT_EQ(box.left, c.x);
        EXPECT_EQ(box.top, c.y);
        EXPECT_EQ(box.right, c.x + m.width - 1);
        EXPECT_EQ(box.bottom, c.y + m.height - 1);
    }
}

TEST_F(CaptionTest, OffsetsMoveTheCaptionAndOverhangIsCut) {
    // "Center Middle" on an image 5 pixels narrower than the text: x = -5 div 2 = -2.
    const TextMeasure m = MeasureText(Font(), "Hello caption");
    // Integer division truncates toward zero, so (W - m.width) / 2 = -5 / 2 = -2. The y offset of
    // -7 adds to the centred row, and whatever falls outside the image is cut.
    const int W = m.width - 5, H = 60;
    image_.raster() = Solid(W, H, kWhiteRGB);
    settings_.SetSettingText("textyaxisoffset", "-7");
    Caption("Center Middle");
    Raster expected = Solid(W, H, kWhiteRGB);
    DrawText(expected, Font(), RGBToColor(0, 0, 255), -2, (H - m.height) / 2 - 7, "Hello caption",
             RGBToColor(255, 0, 0));
    EXPECT_TRUE(SamePixels(image_.raster(), expected));
}

TEST_F(CaptionTest, GreyAndBlackAndWhiteImagesGetACaptionToo) {
    // The preview captions before any effect widens the format; vertical modes turn these formats too.
    for (PixelFormat format : {PixelFormat::ie8g, PixelFormat::ie1g}) {
        SCOPED_TRACE(static_cast<int>(format));
        // The test only needs the box and the glyphs to show in exact red and blue; the vertical
        // mode must turn these narrow formats too.
        image_.raster() = Solid(300, 200, kWhiteRGB, format);
        settings_.SetSettingChecked("captioninborder", true);
        Caption("Vertical Right TopDown");
        // The vertical strip adds 20 columns and the border one row, the same sizes as in
        // BorderStripSizes.
        EXPECT_EQ(image_.Width(), 300 + 20);
        EXPECT_EQ(image_.Height(), 201);
        EXPECT_FALSE(BoxOf(image_.raster(), kRed).Empty());
        EXPECT_FALSE(BoxOf(image_.raster(), kBlue).Empty());
    }
}

TEST_F(CaptionTest, FullTransparencyChangesNoPixel) {
    image_.raster() = Solid(200, 100, {40, 90, 140});
    const Raster before = image_.raster();
    // At 100 percent transparency, neither the text nor its shadow may change any pixel.
    settings_.SetSettingText("texttransparency", "100");
    settings_.SetSettingChecked("textdropshadow", true);
    Caption("Center Middle");
    EXPECT_TRUE(SamePixels(image_.raster(), before));
}

TEST_F(CaptionTest, TheDropShadowsBackgroundColourDoesNotFillTheCaptionLayer) {
    // The drop shadow effect leaves its ground colour on the image; the caption
    // layer stays white, so its untouched area is keyed out as always.
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        image_.raster() = Solid(300, 100, {10, 20, 30});
        image_.background = RGBToColor(0, 0, 0);
        settings_.SetSettingChecked("textdropshadow", shadow);
        Caption("Top Left");
        // The far corner keeps the image colour, because the layer's untouched area is keyed out.
        // Red at full weight over anything gives floor(255 * 255 / 256) = 254.
        EXPECT_EQ(image_.raster().PixelRGB(299, 99), (RGB{10, 20, 30}));
        EXPECT_EQ(image_.raster().PixelRGB(2, 2), (RGB{254, 0, 0}));  // the box at full weight
        EXPECT_EQ(image_.background, RGBToColor(0, 0, 0));
    }
}

TEST_F(CaptionTest, PartialTransparencyBlendsTheCaption) {
    // The keyed layer has an alpha plane, so the opacity counts once:
    // weight Trunc(0.5 * 255) = 127, red over black gives floor(255 * 127 / 256) = 126.
    image_.raster() = Solid(300, 100, {0, 0, 0});
    settings_.SetSettingText("texttransparency", "50");
    Caption("Top Left");
    EXPECT_EQ(image_.raster().PixelRGB(2, 2), (RGB{126, 0, 0}));
    EXPECT_EQ(image_.raster().PixelRGB(1, 1), (RGB{0, 0, 0}));
}

TEST_F(CaptionTest, PureWhiteIsNudgedOffTheKey) {
    // White is white in either letter case; the box is the visible part here.
    for (const char* white : {"#FFFFFF", "#ffffff", "#FfFfFf"}) {
        SCOPED_TRACE(white);
        // On a black image, the nudged white of the box shows as 254, 254, 253.
        image_.raster() = Solid(300, 100, {0, 0, 0});
        settings_.SetSettingText("fontcolor", white);
        settings_.SetSettingText("textcaptionbackgroundcolor", white);
        settings_.SetSettingChecked("enabletexttransparency", false);
        Caption("Top Left");
        // Only the drawing is nudged: the colour the user chose stays.
        EXPECT_EQ(settings_.SettingText("fontcolor"), white);
        EXPECT_EQ(settings_.SettingText("textcaptionbackgroundcolor"), white);
        // (255, 255, 254) over black at full weight: floor(c * 255 / 256) per channel.
        EXPECT_FALSE(BoxOf(image_.raster(), {254, 254, 253}).Empty());
    }
}

TEST_F(CaptionTest, OnlyDateTokensReadTheDate) {
    // A date that cannot be read fails a caption that shows it, and no other.
    image_.params.exif.dateTimeOriginal = "2019:13:45 99:99:99";
    settings_.SetSettingText("textcaption", "Date of visit");
    image_.raster() = Solid(300, 60, kWhiteRGB);
    // The date is read only for a date token, so the unreadable date does no harm here; the
    // upper-case "[DATE]" below then reaches it.
    EXPECT_NO_THROW(Caption("Top Left"));
    Raster expected = Solid(300, 60, kWhiteRGB);
    DrawText(expected, Font(), RGBToColor(0, 0, 255), 2, 2, "Date of visit", RGBToColor(255, 0, 0));
    EXPECT_TRUE(SamePixels(image_.raster(), expected));

    settings_.SetSettingText("textcaption", "Date: [DATE]");
    EXPECT_THROW(Caption("Top Left"), ConversionError);
}

TEST_F(CaptionTest, DateTokensInAnyCaseShowTheImageDate) {
    image_.params.exif.dateTimeOriginal = "2019:07:04 13:05:09";
    const auto render = [&](const std::string& caption) {
        settings_.SetSettingText("textcaption", caption);
        image_.raster() = Solid(300, 60, kWhiteRGB);
        Caption("Top Left");
        return image_.raster();
    };
    const Raster upper = render("[Date]");
    EXPECT_TRUE(SamePixels(render("[date]"), upper));
    Raster expected = Solid(300, 60, kWhiteRGB);
    DrawText(expected, Font(), RGBToColor(0, 0, 255), 2, 2,
             FormatCaptionDate({2019, 7, 4, 13, 5, 9}, ShortDatePattern()), RGBToColor(255, 0, 0));
    EXPECT_TRUE(SamePixels(upper, expected));

    // A date needed from a source file that is gone is an error of the row.
    image_.params.exif.dateTimeOriginal = "2019:07:04 13:05:09 ";
    fs::remove(tmp_.Path("holiday.jpg"));
    EXPECT_THROW(render("[datetime]"), FileError);
}

TEST_F(CaptionTest, ExifTokensDrawTheValuesTheyStandFor) {
    const std::string photo = tmp_.Path("photo.jpg");
    image_.raster() = Solid(300, 60, {200, 210, 220});
    SaveImage(photo, image_, FileFormat::JPEG);
    {
        Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(photo);
        file->readMetadata();
        Exiv2::ExifData exif;
        // The EXIF holds only these two rationals, which render as "f/2.8" and "1/250 s".
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        file->setExifData(exif);
        file->writeMetadata();
    }
    const auto render = [&](const std::string& caption) {
        // Each render reloads the photo, so both captions start from the same pixels and EXIF.
        LoadImage(photo, image_);
        settings_.SetSettingText("textcaption", caption);
        Caption("Bottom Left");
        return image_.raster();
    };
    EXPECT_TRUE(SamePixels(render("[FNumber] [ExposureTime]"), render("f/2.8 1/250 s")));
}

TEST_F(CaptionTest, VerticalModesRunAlongTheirEdgeInTheirDirection) {
    // "i" followed by blanks: the glyph marks where reading starts, the box spans the cell.
    settings_.SetSettingText("textcaption", "i          ");
    // Turned 300 x 200 -> 200 x 300, the cell drawn at y = 1 or y = 300 - 2 * 20 - 1, turned back.
    struct Case {
        const char* alignment;
        int left, right;  // the cell's columns afterwards
        bool bottomUp;
    };
    // A 20-pixel cell drawn at y = 1 or y = 259 on the turned 200 x 300 image becomes these
    // columns after turning back. TopDown modes sit 20 columns further in than BottomUp.
    const Case cases[] = {
        {"Vertical Left BottomUp", 1, 20, true},
        {"Vertical Left TopDown", 21, 40, false},
        {"Vertical Right BottomUp", 259, 278, true},
        {"Vertical Right TopDown", 279, 298, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        image_.raster() = Solid(300, 200, kWhiteRGB);
        Caption(c.alignment);
        ASSERT_EQ(image_.Width(), 300);
        ASSERT_EQ(image_.Height(), 200);
        const Box box = BoxOf(image_.raster(), kRed), glyph = BoxOf(image_.raster(), kBlue);
        ASSERT_FALSE(box.Empty());
        ASSERT_FALSE(glyph.Empty());
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.right, c.right);
        EXPECT_GT(box.bottom - box.top, 40);
        // The "i" marks the start of reading: in the last third of the cell for BottomUp, in the
        // first third for TopDown.
        const int third = (box.bottom - box.top) / 3;
        if (c.bottomUp) {
            EXPECT_GT(glyph.top, box.bottom - third);
        } else {
            EXPECT_LT(glyph.bottom, box.top + third);
        }
    }
}

TEST_F(CaptionTest, BorderStripSizes) {
    // Empty caption: nothing drawn, but the strip is still added (never for the middles).
    settings_.SetSettingText("textcaption", "");
    settings_.SetSettingChecked("captioninborder", true);
    settings_.SetSettingText("captionbordercolor", "#00FF00");
    // The strip is 20 pixels, one line of the 20-point font.
    const int h = 20;
    struct Case {
        const char* alignment;
        int width, height;
    };
    // Border modes add one column, or one row for vertical modes, next to the strip. "Vertical
    // Left BottomUp" adds two strips' width, and the middles add nothing.
    const Case cases[] = {
        {"Top Left", 301, 200 + h},
        {"Bottom Right", 301, 200 + h},
        {"Top Middle", 300, 200},
        {"Center Middle", 300, 200},
        {"Vertical Left BottomUp", 300 + 2 * h, 201},
        {"Vertical Left TopDown", 300 + h, 201},
        {"Vertical Right BottomUp", 300 + h, 201},
        {"Vertical Right TopDown", 300 + h, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        image_.raster() = Solid(300, 200, {0, 0, 0});
        Caption(c.alignment);
        EXPECT_EQ(image_.Width(), c.width);
        EXPECT_EQ(image_.Height(), c.height);
    }

    // "Top Left": image at (1, 1), the strip below it, the last column white outside the image.
    image_.raster() = Solid(300, 200, {0, 0, 0});
    Caption("Top Left");
    const Raster& r = image_.raster();
    EXPECT_EQ(r.PixelRGB(0, 0), (RGB{0, 255, 0}));
    EXPECT_EQ(r.PixelRGB(1, 1), (RGB{0, 0, 0}));
    // The image spans x 1..300 and y 1..200, so (300, 200) is its last pixel. Rows 201..219 are
    // the strip.
    EXPECT_EQ(r.PixelRGB(300, 200), (RGB{0, 0, 0}));
    EXPECT_EQ(r.PixelRGB(150, 200 + h - 1), (RGB{0, 255, 0}));
    // Column 300 outside the image rows is white, not border green.
    EXPECT_EQ(r.PixelRGB(300, 200 + h - 1), kWhiteRGB);
    EXPECT_EQ(r.PixelRGB(300, 0), kWhiteRGB);

    // "Vertical Left BottomUp": after the turn back the strip is on the left.
    image_.raster() = Solid(300, 200, {0, 0, 0});
    Caption("Vertical Left BottomUp");
    EXPECT_EQ(image_.raster().PixelRGB(5, 100), (RGB{0, 255, 0}));
    EXPECT_EQ(image_.raster().PixelRGB(300 + 2 * h - 5, 100), (RGB{0, 0, 0}));
}

TEST_F(CaptionTest, DiagonalAndRandomCaptionsLandOnTheImage) {
    image_.raster() = Solid(400, 300, kWhiteRGB);
    Caption("Diagonal");
    EXPECT_EQ(image_.Width(), 400);
    Box box = BoxOf(image_.raster(), kRed);
    ASSERT_FALSE(box.Empty());
    // After turning, the cell is far taller than one 20-pixel line.
    EXPECT_GT(box.bottom - box.top, 40);  // turned: the box is far taller than one line

    const TextMeasure m = MeasureText(Font(), "Hello caption");
    // Eight runs each land the box 2 pixels inside one of the four corners.
    for (int i = 0; i < 8; ++i) {
        image_.raster() = Solid(400, 300, kWhiteRGB);
        Caption("Random Corners");
        box = BoxOf(image_.raster(), kRed);
        EXPECT_TRUE(box.left == 2 || box.left == 400 - m.width - 2) << box.left;
        EXPECT_TRUE(box.top == 2 || box.top == 300 - m.height - 2) << box.top;
    }
}

TEST_F(CaptionTest, BadSettingsRaiseBeforeTheImageChanges) {
    const std::pair<const char*, const char*> cases[] = {
        {"fontsize", "big"},
        {"textxaxisoffset", "1.5"},
        {"textyaxisoffset", "x"},
        {"fontcolor", "#GG0000"},
        {"textcaptionbackgroundcolor", "#12"},
        {"captionbordercolor", "red"},
    };
    for (auto [name, value] : cases) {
        SCOPED_TRACE(name);
        // The copy is restored after each case, so only one setting is bad at a time.
        Settings saved = settings_;
        settings_.SetSettingChecked("captioninborder", true);
        settings_.SetSettingText(name, value);
        image_.raster() = Solid(100, 50, {1, 2, 3});
        const Raster before = image_.raster();
        // The vertical mode with a border would turn and widen the image, yet the pixels must stay
        // unchanged when a setting fails.
        EXPECT_THROW(Caption("Vertical Left BottomUp"), ConversionError);
        EXPECT_TRUE(SamePixels(image_.raster(), before));
        settings_ = saved;
    }
    settings_.SetSettingText("textalignment", "Top Left");
    // Row 5 does not exist in the one-row list, which is an ImageError.
    EXPECT_THROW(ApplyTextCaption(image_, borderpic_, settings_, list_, 5), ImageError);
}

TEST(CaptionLayer, SmallLayerGivesTheSamePixelsAsAWholeImageLayer) {
    struct Case {
        long long x, y;
        bool shadow;
        double opacity;
        bool box;
        int width = 420, height = 200;  // of the image
    };
    // The cases put the caption off the edges, far outside the image, at partial opacity, and on
    // one-column or one-row images.
    const Case cases[] = {
        {30, 40, false, 1.0, true},
        {30, 40, true, 1.0, false},
        {-25, 170, true, 0.6, true},
        {380, -10, true, 0.93, false},
        {5000, 5000, true, 1.0, true},
        {-40, -40, false, 0.5, false},
        // A single column or row still shows its slice of the caption.
        {-5, 40, false, 1.0, true, 1, 200},
        {30, -10, true, 1.0, true, 420, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " on " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        CaptionDrawing d;
        d.text = "Shadowy Jg";
        d.font = {"Arial", 36, true, true};
        d.color = RGBToColor(20, 200, 60);
        if (c.box) d.background = RGBToColor(250, 240, 10);
        d.x = c.x, d.y = c.y, d.shadow = c.shadow, d.opacity = c.opacity;
        WorkImage small, whole;
        Raster base(c.width, c.height, PixelFormat::ie24RGB);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) base.SetPixelRGB(x, y, {uint8_t(x / 2), uint8_t(y), 90});
        small.raster() = base;
        whole.raster() = base;
        MergeCaptionLayer(small, d, false);
        MergeCaptionLayer(whole, d, true);
        // The merge leaves only the image's own layer.
        EXPECT_EQ(small.layers.size(), 1u);
        EXPECT_TRUE(SamePixels(small.raster(), whole.raster()));
    }
}

}  // namespace
}  // namespace mirovane
