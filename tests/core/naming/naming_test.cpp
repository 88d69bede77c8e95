/*
 * Table-driven tests for output naming. BuildOutputName forms a file name from a source path, a
 * zero-based row, a mode string and the settings. DestinationFolder places an ImageList row under
 * the save folder, optionally keeping the folder structure below the folder that was added.
 * SaveFolderBox keeps the save-folder drop-down's list of recent folders. MakeSettings and With
 * build each case's settings from default Settings plus a map of overrides, so any setting a case
 * leaves out keeps its default.
 */
#include "core/naming/naming.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

using Overrides = std::map<std::string, std::string>;

// Overrides are applied in the map's key order onto a default Settings object.
Settings MakeSettings(const Overrides& overrides) {
    Settings s;
    for (const auto& [name, value] : overrides) s.SetSettingText(name, value);
    return s;
}

// row is zero-based and is added to startnumber when numbering is on; mode is the string passed to
// BuildOutputName, such as "new", "newnoext", "old" or "oldnoext".
struct NameCase {
    const char* what;
    Overrides settings;
    const char* target;
    int row;
    const char* mode;
    const char* expected;
};

class BuildOutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BuildOutputNameTest, ComposesTheName) {
    const NameCase& c = GetParam();
    const Settings s = MakeSettings(c.settings);
    EXPECT_EQ(BuildOutputName(c.target, c.row, c.mode, s), c.expected) << c.what;
}

// Numbering with prefix trip_, starting at 1 and padded to four digits, with JPEG output so the
// extension becomes .jpg.
const Overrides kNumbering = {{"filenamechangeruse", "true"},
                              {"prefix", "trip_"},
                              {"startnumber", "1"},
                              {"NumberOfDigits", "4"},
                              {"imageformat", "JPEG"}};

// base is taken by value, so the shared kNumbering map is never altered; keys in more overwrite
// those in base.
Overrides With(Overrides base, const Overrides& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

// Worked numbers: row 2 with start 1 gives 1 + 2 = 3, padded to 0003. "-5" is padded to four
// characters as 00-5, and 12345 keeps all five digits. Smart replace runs on the whole name,
// extension included, and before the case option, so "A" → "Bb" under Uppercase gives BB.JPG. Only
// the last extension is swapped, a dot in a folder name does not count as one, and a mode string
// in the wrong case yields an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildOutputNameTest,
    ::testing::Values(
        NameCase{"changer off, PNG", {{"imageformat", "PNG"}}, "IMG_0001.JPG", 0, "new", "IMG_0001.png"},
        NameCase{"As Is keeps the extension as written",
                 {{"imageformat", "As Is"}},
                 "IMG_0001.JPG",
                 0,
                 "new",
                 "IMG_0001.JPG"},
        NameCase{"unknown format keeps the extension", {{"imageformat", "WEBP"}}, "a.Tif", 0, "new", "a.Tif"},
        NameCase{"extension lowercase only",
                 {{"caseoption", "File Extension Lowercase Only"}},
                 "IMG_0001.JPG",
                 0,
                 "new",
                 "IMG_0001.jpg"},
        NameCase{"extension uppercase only",
                 {{"caseoption", "File Extension Uppercase Only"}},
                 "img.jpg",
                 0,
                 "new",
                 "img.JPG"},
        NameCase{"lowercase", {{"caseoption", "Lowercase"}}, "IMG_0001.JPG", 0, "new", "img_0001.jpg"},
        NameCase{"uppercase leaves non-ASCII alone", {{"caseoption", "Uppercase"}}, "été.jpg", 0, "new", "éTé.JPG"},
        NameCase{"numbering row 0", kNumbering, "x.png", 0, "new", "trip_0001.jpg"},
        NameCase{"numbering row 2", kNumbering, "x.png", 2, "new", "trip_0003.jpg"},
        NameCase{"no padding with 0 digits", With(kNumbering, {{"NumberOfDigits", "0"}}), "x.png", 0, "new",
                 "trip_1.jpg"},
        NameCase{"long numbers are not cut", With(kNumbering, {{"startnumber", "12345"}}), "x.png", 0, "new",
                 "trip_12345.jpg"},
        NameCase{"zeros go before the minus sign", With(kNumbering, {{"startnumber", "-5"}}), "x.png", 0, "new",
                 "trip_00-5.jpg"},
        NameCase{"numbering newnoext", With(kNumbering, {{"Suffix", "_z"}}), "x.png", 1, "newnoext", "trip_0002_z"},
        NameCase{
            "prefix and suffix only",
            {{"filenamechangeruse", "true"}, {"addprefixandsuffixonly", "true"}, {"prefix", "a_"}, {"Suffix", "_b"}},
            "x.png",
            0,
            "new",
            "a_x_b.png"},
        NameCase{"smart replace first occurrence, case ignored",
                 {{"usesmartreplace", "true"}, {"smartreplacefrom", "img"}, {"smartreplaceto", "pic"}},
                 "IMG_img.jpg",
                 0,
                 "new",
                 "pic_img.jpg"},
        NameCase{"smart replace reaches the extension",
                 {{"usesmartreplace", "true"}, {"smartreplacefrom", ".jpg"}, {"smartreplaceto", "-web.jpeg"}},
                 "a.jpg",
                 0,
                 "new",
                 "a-web.jpeg"},
        NameCase{"empty replace-from changes nothing",
                 {{"usesmartreplace", "true"}, {"smartreplacefrom", ""}, {"smartreplaceto", "x"}},
                 "a.jpg",
                 0,
                 "new",
                 "a.jpg"},
        NameCase{"smart replace before the case option",
                 {{"usesmartreplace", "true"},
                  {"smartreplacefrom", "A"},
                  {"smartreplaceto", "Bb"},
                  {"caseoption", "Uppercase"}},
                 "a.jpg",
                 0,
                 "new",
                 "BB.JPG"},
        NameCase{"only the final extension goes", {{"imageformat", "PNG"}}, "a.jpg.jpg", 0, "new", "a.jpg.png"},
        NameCase{"no extension, As Is", {}, "README", 0, "new", "README"},
        NameCase{"folder part is dropped", {{"imageformat", "GIF"}}, "/pics/2019/x.tif", 0, "new", "x.gif"},
        NameCase{
            "a dot in a folder is not an extension", {{"imageformat", "BMP"}}, "/a.b/photo", 0, "new", "photo.bmp"},
        NameCase{"oldnoext", {{"imageformat", "PNG"}}, "x.tif", 0, "oldnoext", "x"},
        NameCase{"old returns the input", With(kNumbering, {}), "/p/x.tif", 0, "old", "/p/x.tif"},
        NameCase{
            "newnoext is taken before the case option", {{"caseoption", "Uppercase"}}, "ab.jpg", 0, "newnoext", "ab"},
        NameCase{"unknown mode", {}, "x.jpg", 0, "NEW", ""},
        NameCase{"JPEG 2000 and TIFF", {{"imageformat", "JPEG 2000"}}, "x.tif", 0, "new", "x.jp2"}));

// Once a setting is changed to "1a", numbering throws ConversionError.
TEST(BuildOutputName, NumberingRejectsNonIntegerSettings) {
    for (const char* name : {"startnumber", "NumberOfDigits"}) {
        Settings s = MakeSettings(kNumbering);
        s.SetSettingText(name, "1a");
        EXPECT_THROW(BuildOutputName("x.jpg", 0, "new", s), ConversionError) << name;
        // Without numbering neither is read.
        s.SetSettingChecked("addprefixandsuffixonly", true);
        // The bad value is still present here, so a successful prefix-and-stem name proves neither
        // number is parsed in that mode.
        EXPECT_EQ(BuildOutputName("x.jpg", 0, "new", s), "trip_x.jpg") << name;
    }
}

// filePath is the folder that holds the file, and actualPath is the folder that was added to the
// list; the part of filePath below actualPath is what "retain" carries over.
struct FolderCase {
    const char* what;
    const char* savefolder;
    bool retain;
    const char* filePath;
    const char* actualPath;
    const char* expected;
};

class DestinationFolderTest : public ::testing::TestWithParam<FolderCase> {};

// The list holds one entry, so row 0 refers to it.
TEST_P(DestinationFolderTest, PlacesTheRow) {
    const FolderCase& c = GetParam();
    Settings s;
    s.SetSettingText("savefolder", c.savefolder);
    s.SetSettingChecked("retainfolderstructure", c.retain);
    ImageList list;
    ImageEntry e;
    e.Col_Filename = "x.jpg";
    e.Col_FilePath = c.filePath;
    e.Col_ActualPath = c.actualPath;
    list.Append(e);
    EXPECT_EQ(DestinationFolder(list, 0, s), c.expected) << c.what;
}

// With structure kept, "/pics/2019/may/" minus "/pics/" leaves "2019/may/", which goes under
// "/out/"; a delimiter is added when the save folder lacks one. "[Source Folder]" becomes the
// file's added folder, or the file's own folder when structure is kept, so "small/" lands under
// "/pics/" or "/pics/2019/". Any other spelling of the token is kept literally.
INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationFolderTest,
    ::testing::Values(
        FolderCase{"plain folder, structure retained", "/out/", true, "/pics/2019/may/", "/pics/", "/out/2019/may/"},
        FolderCase{"file directly in the added folder", "/out/", true, "/pics/", "/pics/", "/out/"},
        FolderCase{"plain folder without a trailing delimiter", "/out", true, "/pics/a/", "/pics/", "/out/a/"},
        FolderCase{"plain folder flattens", "/out", false, "/pics/2019/may/", "/pics/", "/out/"},
        FolderCase{"source token without structure", "[Source Folder]/small/", false, "/pics/2019/", "/pics/",
                   "/pics/small/"},
        FolderCase{"source token with structure", "[Source Folder]/small/", true, "/pics/2019/", "/pics/",
                   "/pics/2019/small/"},
        FolderCase{"bare source token", "[Source Folder]/", true, "/pics/2019/", "/pics/", "/pics/2019/"},
        FolderCase{"token is recognised by its exact spelling only", "/out/[source folder]/", false, "/pics/a/",
                   "/pics/", "/out/[source folder]/"}));

// The list starts with two fixed entries, the empty one and the source-folder token, followed by
// at most six chosen folders.
TEST(SaveFolderBox, KeepsTheFixedEntriesAndDropsTheOldestChosenFolder) {
    SaveFolderBox box;
    for (int i = 1; i <= 6; ++i) box.FolderChosen("/f" + std::to_string(i));
    EXPECT_EQ(box.items.size(), 8u);
    // A folder already listed, compared without regard to case, is not added again, but it still
    // becomes the box text with a trailing delimiter.
    box.FolderChosen("/F3");  // already there, case ignored: nothing is added
    EXPECT_EQ(box.items.size(), 8u);
    EXPECT_EQ(box.text, "/F3/");
    // A seventh distinct folder pushes out the oldest chosen one, /f1, so /f2 moves up to the
    // first slot after the fixed entries.
    box.FolderChosen("/f7");
    ASSERT_EQ(box.items.size(), 8u);
    EXPECT_EQ(box.items[0], "");
    EXPECT_EQ(box.items[1], "[Source Folder]/");
    EXPECT_EQ(box.items[2], "/f2");
    EXPECT_EQ(box.items[7], "/f7");
    EXPECT_EQ(box.text, "/f7/");

    // Closing the list leaves text made only of spaces unchanged, but adds a trailing delimiter to
    // a typed folder.
    box.text = "  ";
    box.ListClosed();
    EXPECT_EQ(box.text, "  ");
    box.text = "/typed";
    box.ListClosed();
    EXPECT_EQ(box.text, "/typed/");
    // Clearing the list removes only the chosen folders; the two fixed entries and the current
    // text stay.
    box.ClearList();
    EXPECT_EQ(box.items, (std::vector<std::string>{"", "[Source Folder]/"}));
    EXPECT_EQ(box.text, "/typed/");
}

}  // namespace
}  // namespace mirovane
