/*
 * Drives the Previewer end to end on images written into a temporary folder. A row of an ImageList
 * is loaded and its before pane filled. When change preview is ticked, the settings' processing
 * stages also run, giving a full-size processed raster and a pane-sized after copy. The tests
 * cover clicks that load nothing, captions and sizes, reduced JPEG decoding, load and stage
 * failures, stage order, stop requests and the grid menu's PreviewFile. Each test builds settings
 * and rows through the fixture and reads a PreviewResult whose outcome names the path taken.
 */
#include "core/preview/preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/batch/status_log.h"
#include "core/batch/test_files.h"
#include "core/imagelist/image_list.h"
#include "core/preview/pane_commands.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

using Strings = std::vector<std::string>;
using testing::WriteImage;

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MIROVANE_CONFIG_DIR points at the test's own temp folder. Change preview is ticked so
        // the stages run unless a test unticks it.
        setenv("MIROVANE_CONFIG_DIR", tmp.Path().c_str(), 1);
        settings.SetSettingChecked("enablechangepreview", true);
    }

    // Append returns the new row's index, which callers pass on as the row to preview.
    int AddRow(const std::string& name) { return list.Append(testing::SingleFileRow(tmp.Path(name))); }
    int AddImage(const std::string& name, int width, int height) {
        WriteImage(tmp.Path(name), width, height);
        return AddRow(name);
    }
    // Column 0 and pane width 0 are the defaults; the width-0 case of the JPEG test shows that 0
    // leaves the source unreduced.
    PreviewResult Preview(int row, int column = 0, int paneWidth = 0) {
        return previewer.PreviewRow(list, row, column, settings, paneWidth);
    }

    testing::TempFolder tmp;
    Settings settings;
    ImageList list;
    StatusLog log;
    // Members are built in declaration order, so log exists before previewer takes it.
    Previewer previewer{log};
};

// Distinct colours of a 24-bit raster.
size_t ColourCount(const Raster& r) {
    // A set of RGB triples keeps each colour once, so its size is the number of distinct colours.
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const RGB p = r.PixelRGB(x, y);
            colours.emplace(p.r, p.g, p.b);
        }
    return colours.size();
}

TEST_F(PreviewTest, ClicksThatLoadNothing) {
    // An empty list, a row past the end (rows were deleted) and a click on a
    // column other than the thumbnail or the file name.
    EXPECT_EQ(Preview(0).outcome, PreviewOutcome::Nothing);
    AddImage("a.png", 8, 6);
    // Row 1 is one past the only row and -1 lies before it; both give Nothing rather than an
    // error.
    EXPECT_EQ(Preview(1).outcome, PreviewOutcome::Nothing);
    EXPECT_EQ(Preview(-1).outcome, PreviewOutcome::Nothing);
    // A click on a column other than 0 or 1 clears both panes, and the captions keep their
    // trailing space with no size after it.
    for (int column : {2, 3, 4, 5}) {
        const PreviewResult r = Preview(0, column);
        EXPECT_EQ(r.outcome, PreviewOutcome::Cleared) << column;
        EXPECT_EQ(r.beforeCaption, "Before ");
        EXPECT_EQ(r.afterCaption, "After ");
        EXPECT_TRUE(r.before.Empty());
        EXPECT_TRUE(r.pfilename.empty());
    }
    // None of these clicks writes a line to the status log.
    EXPECT_EQ(log.Count(), 0u);
}

// The same 64 x 48 image in four formats must report width before height, and pfilename is the
// folder followed by the name.
TEST_F(PreviewTest, BeforeCaptionGivesWidthFirstForEveryFormat) {
    for (const char* name : {"wide.png", "wide.jpg", "wide.tif", "wide.bmp"}) {
        const int row = AddImage(name, 64, 48);
        const PreviewResult r = Preview(row, 1);
        EXPECT_EQ(r.beforeCaption, "Before - (64 x 48)") << name;
        EXPECT_EQ(r.before.Width(), 64);
        EXPECT_EQ(r.pfilename, tmp.Dir() + name);
    }
}

TEST_F(PreviewTest, HalfSizeResizeFillsBothPanesAndTheFullScreenCopy) {
    settings.SetSettingText("ResizingMethod", "By Percentage");
    settings.SetSettingText("percentage", "50");
    AddImage("big.png", 400, 300);

    // 50 percent of 400 x 300 gives 200 x 150. The after copy is scaled to twice the 60-pixel
    // pane, 120 wide, and its height follows the ratio: 150 x 120 / 200 = 90.
    const PreviewResult r = Preview(0, 0, 60);
    ASSERT_EQ(r.outcome, PreviewOutcome::Processed) << r.error;
    EXPECT_EQ(r.beforeCaption, "Before - (400 x 300)");
    EXPECT_EQ(r.afterCaption, "After - (200 x 150)");
    EXPECT_EQ(r.afilename, "Processed big.png");
    EXPECT_EQ(r.before.Width(), 400);  // the source at full size
    EXPECT_EQ(r.processed.Width(), 200);
    EXPECT_EQ(r.processed.Height(), 150);
    EXPECT_EQ(r.after.Width(), 120);  // twice the pane
    EXPECT_EQ(r.after.Height(), 90);
    EXPECT_EQ(log.Lines(), Strings{"Previewing big.png"});

    // A caller that takes the source as it loads gets it before the stages.
    Raster seen;
    const PreviewResult handed =
        previewer.PreviewRow(list, 0, 0, settings, 60, {}, [&](const Raster& source, int width, int height) {
            seen = source;
            EXPECT_EQ(width, 400);
            EXPECT_EQ(height, 300);
        });
    EXPECT_EQ(seen.Width(), 400);
    EXPECT_TRUE(handed.before.Empty());
    EXPECT_EQ(handed.processed.Width(), 200);

    // A result no wider than the pane goes to it unscaled.
    const PreviewResult narrow = Preview(0, 0, 200);
    EXPECT_EQ(narrow.after.Width(), 200);
    EXPECT_EQ(narrow.after.Height(), 150);
}

TEST_F(PreviewTest, UntickedChangePreviewFillsOnlyTheBeforePane) {
    // With change preview unticked, the outcome is SourceOnly and no stage output is made.
    settings.SetSettingChecked("enablechangepreview", false);
    AddImage("a.png", 30, 20);
    const PreviewResult r = Preview(0);
    EXPECT_EQ(r.outcome, PreviewOutcome::SourceOnly);
    EXPECT_EQ(r.beforeCaption, "Before - (30 x 20)");
    EXPECT_EQ(r.afterCaption, "After ");
    EXPECT_TRUE(r.after.Empty());
    EXPECT_TRUE(r.processed.Empty());
    EXPECT_TRUE(r.afilename.empty());  // the caller keeps its afilename
}

// Only shown, a JPEG is decoded reduced as far as the pane's copy (twice the
// pane wide) allows; captions and the size handed on are the file's. With
// the after pane the stages get the full picture.
TEST_F(PreviewTest, DisplayOnlyJpegDecodesReducedToFillThePane) {
    AddImage("big.jpg", 1600, 1200);
    AddImage("big.png", 1600, 1200);
    struct Case {
        int row;
        bool changePreview;
        int paneWidth, decodedWidth;
    } cases[] = {
        {0, false, 100, 200},   // 1/8
        {0, false, 310, 800},   // 1/2: 1/4 would be 400 wide
        {0, false, 0, 1600},    // no pane width: full size
        {0, true, 100, 1600},   // the stages need the full picture
        {1, false, 100, 1600},  // only JPEGs decode reduced
    };
    // One previewer and one settings store serve every case, so each case sets change preview
    // itself. The callback reports the decoded width apart from the file's own size, which stays
    // 1600 x 1200 whatever the decode.
    for (const Case& c : cases) {
        settings.SetSettingChecked("enablechangepreview", c.changePreview);
        int fileWidth = 0, fileHeight = 0, decodedWidth = 0;
        const PreviewResult r = previewer.PreviewRow(list, c.row, 0, settings, c.paneWidth, {},
                                                     [&](const Raster& source, int width, int height) {
                                                         decodedWidth = source.Width();
                                                         fileWidth = width;
                                                         fileHeight = height;
                                                     });
        EXPECT_EQ(decodedWidth, c.decodedWidth) << c.row << " " << c.paneWidth;
        EXPECT_EQ(fileWidth, 1600);
        EXPECT_EQ(fileHeight, 1200);
        EXPECT_EQ(r.beforeCaption, "Before - (1600 x 1200)");
    }

    // PreviewFile previews the selected row. With 200 it hands back a 200-wide image while still
    // reporting the file's full size and naming the file in the caption.
    list.SetSelected(0, true);
    const PreviewFileResult file = PreviewFile(list, 200);
    ASSERT_TRUE(file.loaded);
    EXPECT_EQ(file.image.Width(), 200);
    EXPECT_EQ(file.fileWidth, 1600);
    EXPECT_EQ(file.fileHeight, 1200);
    EXPECT_EQ(file.caption, "Before - big.jpg (1600 x 1200)");
}

TEST_F(PreviewTest, UnreadableFileLeavesBothPanesEmpty) {
    testing::WriteBytes(tmp.Path("broken.jpg"), "this is no image");
    AddRow("broken.jpg");
    AddRow("missing.png");
    // Row 0 holds bytes that are no image and row 1 names no file; both fail the same way.
    for (int row : {0, 1}) {
        const PreviewResult r = Preview(row);
        EXPECT_EQ(r.outcome, PreviewOutcome::LoadFailed);
        EXPECT_EQ(r.beforeCaption, "Before ");
        EXPECT_TRUE(r.before.Empty());
        EXPECT_TRUE(r.error.empty());  // no message for an unreadable file
    }
    // Lines() is expected newest first, since row 0 (broken.jpg) was previewed before row 1
    // (missing.png). A failed load still writes its line.
    EXPECT_EQ(log.Lines(), (Strings{"Previewing missing.png", "Previewing broken.jpg"}));
}

TEST_F(PreviewTest, MisnamedFileLoadsByItsContentAsInTheRun) {
    WriteImage(tmp.Path("real.png"), 20, 10);
    // PNG bytes under a .jpg name: the load must go by content to succeed with the PNG's 20 x 10.
    std::filesystem::rename(tmp.Path("real.png"), tmp.Path("named.jpg"));
    AddRow("named.jpg");
    const PreviewResult r = Preview(0);
    EXPECT_EQ(r.outcome, PreviewOutcome::Processed) << r.error;
    EXPECT_EQ(r.beforeCaption, "Before - (20 x 10)");
}

TEST_F(PreviewTest, StageErrorEndsThePreviewWithItsText) {
    AddImage("a.png", 120, 60);
    settings.SetSettingText("textcaption", "Hello");
    settings.SetSettingText("textalignment", "Top Left");
    // "1.5" is no integer for textxaxisoffset, so the caption stage fails and the error names that
    // setting.
    settings.SetSettingText("textxaxisoffset", "1.5");
    const PreviewResult r = Preview(0);
    EXPECT_EQ(r.outcome, PreviewOutcome::StageFailed);
    EXPECT_NE(r.error.find("textxaxisoffset"), std::string::npos) << r.error;
    EXPECT_EQ(r.beforeCaption, "Before - (120 x 60)");  // the before pane is filled
    EXPECT_EQ(r.afterCaption, "After ");
    EXPECT_TRUE(r.after.Empty());
    EXPECT_TRUE(r.afilename.empty());
}

TEST_F(PreviewTest, EffectsComeAfterTheCaption) {
    // On a flat image a crisp caption leaves a handful of colours; blurred
    // after it, its edges take many in-between shades.
    {
        // A 160 x 60 raster of one grey, saved as PNG, gives the caption a uniform ground.
        WorkImage flat;
        flat.raster() = Raster(160, 60, PixelFormat::ie24RGB);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 160; ++x) flat.raster().SetPixelRGB(x, y, RGB{200, 200, 200});
        SaveImage(tmp.Path("flat.png"), flat, FileFormat::PNG);
    }
    AddRow("flat.png");
    settings.SetSettingText("textcaption", "Hello");
    settings.SetSettingText("textalignment", "Top Left");
    settings.SetSettingText("fontsize", "20");

    const PreviewResult crisp = Preview(0);
    ASSERT_EQ(crisp.outcome, PreviewOutcome::Processed) << crisp.error;
    // Without blur the output keeps at most 3 colours. More than 6 with blur shows the blur
    // reached the caption's edges, which the flat grey alone could not give.
    EXPECT_LE(ColourCount(crisp.processed), 3u);

    settings.SetSettingChecked("blur", true);
    const PreviewResult blurred = Preview(0);
    ASSERT_EQ(blurred.outcome, PreviewOutcome::Processed) << blurred.error;
    EXPECT_GT(ColourCount(blurred.processed), 6u);
}

TEST_F(PreviewTest, APreviewDoesNotDependOnThePreviousOne) {
    // The caption strip merges a transparent source; the watermark stage
    // switches that canvas's alpha use off.
    WriteImage(tmp.Path("t.png"), 40, 30, true);
    AddRow("t.png");
    settings.SetSettingText("textalignment", "Top Left");
    settings.SetSettingText("textcaption", "x");
    settings.SetSettingChecked("captioninborder", true);
    settings.SetSettingText("captionbordercolor", "#00FF00");
    WriteImage(tmp.Path("mark.png"), 4, 4);
    settings.SetSettingText("watermarkimage", tmp.Path("mark.png"));
    settings.SetSettingText("watermarkalignment", "Bottom Right");
    settings.SetSettingText("usealphachannel", "false");
    // Two runs share the previewer and settings. Any state left by the first, such as an alpha
    // flag on a canvas, would show as a pixel difference.
    const PreviewResult first = Preview(0), second = Preview(0);
    ASSERT_EQ(first.outcome, PreviewOutcome::Processed) << first.error;
    ASSERT_EQ(second.outcome, PreviewOutcome::Processed) << second.error;
    ASSERT_EQ(first.processed.Width(), second.processed.Width());
    ASSERT_EQ(first.processed.Height(), second.processed.Height());
    for (int y = 0; y < first.processed.Height(); ++y)
        for (int x = 0; x < first.processed.Width(); ++x)
            ASSERT_EQ(first.processed.PixelRGB(x, y), second.processed.PixelRGB(x, y)) << x << "," << y;
}

TEST_F(PreviewTest, OrientationRunsBeforeResizing) {
    // Turned first, then cut: a 60 x 40 source cropped to 30 x 50 from the
    // top left can only give 30 x 50 when it stands upright (40 x 60) first.
    AddImage("a.jpg", 60, 40);
    // kOrientationRotate90CW in the orientation column turns 60 x 40 into 40 x 60 before the crop
    // from 0,0 to 29,49 takes 30 x 50.
    list.SetField(0, Column::Col_Orientation, kOrientationRotate90CW);
    SetCropDimension(settings, {0, 0, 29, 49});
    const PreviewResult r = Preview(0);
    ASSERT_EQ(r.outcome, PreviewOutcome::Processed) << r.error;
    EXPECT_EQ(r.beforeCaption, "Before - (60 x 40)");
    EXPECT_EQ(r.afterCaption, "After - (30 x 50)");
}

TEST_F(PreviewTest, PickedCropCutsThatRectangleFromTheSource) {
    AddImage("a.png", 400, 300);
    SetCropDimension(settings, {100, 50, 299, 149});
    const PreviewResult r = Preview(0);
    ASSERT_EQ(r.outcome, PreviewOutcome::Processed) << r.error;
    EXPECT_EQ(r.afterCaption, "After - (200 x 100)");
    // The crop's first and last pixels equal the source pixels at the inclusive corners (100,50)
    // and (299,149).
    EXPECT_EQ(r.processed.PixelRGB(0, 0), r.before.PixelRGB(100, 50));
    EXPECT_EQ(r.processed.PixelRGB(199, 99), r.before.PixelRGB(299, 149));
}

TEST_F(PreviewTest, StopRequestDropsThePreview) {
    AddImage("a.png", 40, 30);
    std::stop_source source;
    // The stop is requested before the call, so the preview ends as Superseded with no processed
    // raster.
    source.request_stop();
    const PreviewResult r = previewer.PreviewRow(list, 0, 0, settings, 0, source.get_token());
    EXPECT_EQ(r.outcome, PreviewOutcome::Superseded);
    EXPECT_TRUE(r.processed.Empty());
    // The next preview starts afresh.
    EXPECT_EQ(Preview(0).outcome, PreviewOutcome::Processed);
}

TEST_F(PreviewTest, GridMenuPreviewLoadsTheSelectedFile) {
    AddImage("a.png", 30, 20);
    AddImage("b.png", 12, 10);
    // With no row selected, PreviewFile loads nothing.
    EXPECT_FALSE(PreviewFile(list).loaded);  // nothing selected

    list.SetSelected(1, true);
    const PreviewFileResult r = PreviewFile(list);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.caption, "Before - b.png (12 x 10)");
    EXPECT_EQ(r.image.Width(), 12);
    EXPECT_EQ(log.Count(), 0u);  // the status log is not touched

    // Overwriting b.png with bytes that are no image makes the same call fail.
    testing::WriteBytes(tmp.Path("b.png"), "broken");
    EXPECT_FALSE(PreviewFile(list).loaded);
}

}  // namespace
}  // namespace mirovane
