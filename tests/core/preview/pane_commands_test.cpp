/*
 * Checks the pure helpers behind the preview panes' menus and crop picking: when each pane's
 * full-screen entry is enabled, what caption a full-screen view gets, and how a picked rectangle
 * becomes crop settings.
 */
#include "core/preview/pane_commands.h"

#include <gtest/gtest.h>

#include "core/batch/test_files.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

TEST(PaneMenus, FullScreenEntriesFollowTheFilesAndThePanes) {
    testing::TempFolder tmp;
    const std::string file = tmp.Path("a.jpg");
    testing::WriteBytes(file, "x");
    const std::string gone = tmp.Path("gone.jpg");

    // The before entry is enabled only when the pane is filled and pfilename names an existing
    // regular file. An empty pane, a missing file, an empty name or a folder each disable it.
    struct BeforeCase {
        std::string pfilename;
        bool paneEmpty;
        bool enabled;
    } beforeCases[] = {
        {file, false, true}, {file, true, false},       {gone, false, false},
        {"", false, false},  {tmp.Dir(), false, false},  // a folder is no file
    };
    for (const auto& c : beforeCases)
        EXPECT_EQ(BeforeFullScreenEnabled(c.pfilename, c.paneEmpty), c.enabled) << c.pfilename << c.paneEmpty;

    // With a filled pane, the name "Processed a.jpg" still enables the entry although it is no
    // file in the folder, while a missing path does not. With an empty pane the result is
    // previous, whatever the name.
    struct AfterCase {
        std::string afilename;
        bool paneEmpty, previous, enabled;
    } afterCases[] = {
        {file, false, false, true}, {"Processed a.jpg", false, false, true},
        {gone, false, true, false}, {"", false, true, false},
        {gone, true, true, true},    // an empty pane keeps the entry as it was
        {file, true, false, false},  // even when the file exists
    };
    for (const auto& c : afterCases)
        EXPECT_EQ(AfterFullScreenEnabled(c.afilename, c.paneEmpty, c.previous), c.enabled)
            << c.afilename << c.paneEmpty << c.previous;
}

// The before caption keeps only the last path component, while the after caption shows its text
// unchanged.
TEST(PaneMenus, FullScreenCaptions) {
    EXPECT_EQ(BeforeFullScreenCaption("/photos/trip/a.jpg"), "Previewing a.jpg");
    EXPECT_EQ(AfterFullScreenCaption("Processed a.jpg"), "Previewing Processed a.jpg");
    EXPECT_EQ(AfterFullScreenCaption("/out/a.jpg"), "Previewing /out/a.jpg");
}

// Selection corners are inclusive, so each size is the difference plus one: 299 - 100 + 1 = 200
// wide and 149 - 50 + 1 = 100 high. Corners may come in either order, and the smaller of each pair
// becomes CropX or CropY.
TEST(SetCropDimension, InclusiveSelectionBecomesTheCropSettings) {
    struct Case {
        CropSelection selection;
        const char *x, *y, *width, *height;
    } cases[] = {
        {{100, 50, 299, 149}, "100", "50", "200", "100"},
        {{299, 149, 100, 50}, "100", "50", "200", "100"},  // dragged up and to the left
        {{7, 9, 7, 9}, "7", "9", "1", "1"},                // a single pixel
    };
    for (const auto& c : cases) {
        Settings settings;
        SetCropDimension(settings, c.selection);
        EXPECT_EQ(settings.SettingText("ResizingMethod"), "By Cropping");
        EXPECT_EQ(settings.SettingText("CropX"), c.x);
        EXPECT_EQ(settings.SettingText("CropY"), c.y);
        EXPECT_EQ(settings.SettingText("resizewidth"), c.width);
        EXPECT_EQ(settings.SettingText("resizeheight"), c.height);
    }
}

}  // namespace
}  // namespace mirovane
