// Mistakes mirovane-batch catches before the first picture: setting values
// that the run would fail on, and settings that would quietly do nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "core/batch/test_files.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;
using testing::Case;
using testing::Cli;
using testing::Has;
using testing::Result;
using testing::Strings;

// A profile holding a non-integer width is saved first, so the last case sees the same bad value
// arrive from a file rather than from --set. Every case expects exit status 2 and the quoted text
// in the error. The cropy case expects the message to spell the setting as CropY, and
// tilecolumns=30 is an integer yet still refused because it is not among the listed choices.
TEST_F(Cli, IntegerSettingsAreCheckedBeforeTheFolderSearch) {
    Settings profile;
    profile.SetSettingText("resizewidth", "wide");
    SaveSettingsProfile(profile, tmp.Path("wide.xml"));
    Check({
        {{"-o", "OUT", "-s", "resizewidth=abc", "IN"},
         2,
         "bad value 'abc' for setting resizewidth: it takes an integer"},
        {{"-o", "OUT", "-s", "cropy=1.5", "IN"}, 2, "bad value '1.5' for setting CropY: it takes an integer"},
        {{"-o", "OUT", "-s", "textxaxisoffset=left", "IN"}, 2, "setting textxaxisoffset"},
        {{"-o", "OUT", "-s", "watermarkheight=", "IN"}, 2, "bad value '' for setting watermarkheight"},
        {{"-o", "OUT", "-s", "NumberOfDigits=four", "IN"}, 2, "setting NumberOfDigits"},
        {{"-o", "OUT", "-s", "contactsheetrows=2x", "IN"}, 2, "setting contactsheetrows"},
        {{"-o", "OUT", "-s", "tilecolumns=30", "IN"}, 2, "setting tilecolumns: it takes one of \"1\""},
        {{"-o", "OUT", "-s", "percentage=half", "IN"}, 2, "it takes an integer, suggested \"200\""},
        // From a profile, and a later --set that mends it.
        {{"-o", "OUT", "-p", "TMP/wide.xml", "IN"}, 2, "bad value 'wide' for setting resizewidth: it takes an integer"},
    });
    // None of the refused runs may create the save folder.
    EXPECT_FALSE(fs::exists(Out()));
    // A --set given after -p overrides the profile's value, so the same profile now passes and the
    // run exits 0.
    const Result r = tool.Run({"-o", Out(), "-p", tmp.Path("wide.xml"), "-s", "resizewidth=8", In()});
    EXPECT_EQ(r.status, 0) << r.err;

    // Nothing is searched before the error.
    const Result bad = tool.Run({"-o", Out(), "-p", tmp.Path("wide.xml"), In()});
    // An empty standard output means not even "Searching for Images..." was printed, so the
    // integer check runs before any folder is searched.
    EXPECT_EQ(bad.out, "");
}

// Setting names and choice values are matched in any letter case, and --list-settings prints each
// value in its listed spelling: "bottom right" comes back as "Bottom Right", and "webp" as "WebP".
TEST_F(Cli, ChoicesAreTakenInAnyLetterCase) {
    const Result r = tool.Run(
        {"--list-settings", "-s", "textalignment=bottom right", "-s", "IMAGEFORMAT=webp", "-s", "percentage=50"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\ntextalignment=Bottom Right\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\nimageformat=WebP\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\npercentage=50\n")) << r.out;
}

// One run and the text its standard error must hold; an empty text instead requires that "warning"
// appear nowhere on standard error.
struct Warning {
    Strings args;
    std::string says;  // empty: no warning at all
};

TEST_F(Cli, SettingsThatWouldDoNothingAreWarnedOf) {
    testing::WriteImage(tmp.Path("wm.png"), 4, 4);
    testing::WriteJpegWithOrientation(tmp.Path("turn/t.jpg"), 16, 12, 6);
    testing::WriteJpegWithOrientation(tmp.Path("turn/u.jpg"), 16, 12, 8);
    // t.jpg and u.jpg carry EXIF orientations 6 and 8, both of which turn the picture, so writing
    // them without EXIF loses the turn. A font name in lower case, a rename-only run, PNG output,
    // the default settings and --exif-orientation are all expected to give no warning.
    const std::string turned = " turned by EXIF orientation, which is lost with the EXIF block";
    const std::vector<Warning> cases = {
        {{"-s", "textcaption=[Filename]", "IN"},
         "warning: \"Text Caption\" is set but not drawn while \"Text Alignment\" is \"None\""},
        {{"-s", "watermarkimage=" + tmp.Path("wm.png"), "IN"},
         "warning: \"Watermark Image\" is set but not drawn while \"Watermark Alignment\" is \"None\""},
        {{"-s", "textcaption=x", "-s", "textalignment=Top Left", "-s", "fontname=No Such Family Here", "IN"},
         "warning: the font \"No Such Family Here\" is not installed; captions are drawn with \""},
        {{"-s", "textcaption=x", "-s", "textalignment=Top Left", "-s", "fontname=dejavu sans", "IN"}, ""},
        {{"--rename-only", "-s", "textcaption=[Filename]", "IN"}, ""},
        // A turned photo written without its EXIF block.
        {{"-s", "exifheader=false", "TMP/turn/t.jpg"}, tmp.Path("turn/t.jpg") + " is" + turned},
        {{"--format", "bmp", "TMP/turn"}, "2 photos (the first " + tmp.Path("turn/t.jpg") + ") are" + turned},
        {{"--format", "png", "TMP/turn"}, ""},
        {{"TMP/turn"}, ""},
        {{"--exif-orientation", "-s", "exifheader=false", "TMP/turn"}, ""},
    };
    for (const Warning& c : cases) {
        Strings args = Expand(c.args);
        // Every case writes into the same save folder, given ahead of its own arguments.
        args.insert(args.begin(), {"-o", Out()});
        const Result r = tool.Run(args);
        // A warning never fails the run: each case must still exit 0.
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << "\n" << r.err;
        if (c.says.empty())
            EXPECT_FALSE(Has(r.err, "warning")) << ::testing::PrintToString(args) << "\n" << r.err;
        else
            EXPECT_TRUE(Has(r.err, c.says)) << ::testing::PrintToString(args) << "\n" << r.err;
        // Removed so that the next case starts with no output folder.
        fs::remove_all(Out());
    }
}

}  // namespace
}  // namespace mirovane
