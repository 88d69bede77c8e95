/*
 * Tests the batch run driver, mostly through RunFixture, whose runner, settings, image list,
 * recording observer, status-log capture `written` and stop source each test drives. A test adds
 * rows as good images, broken files or missing paths, changes settings, calls StartBatch, and then
 * checks the files written, the log lines, the observer's messages, failures and warnings, and the
 * LastRun summary. Two parameterized suites cover the completion count for mixes of row kinds and
 * the points at which a stop is seen. Other tests call StatusLog and ProcessRow directly, or cover
 * naming, start-number write-back, folders, metadata, transparency, previews and the contact
 * sheet.
 */
#include "core/batch/run_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/batch/encoding.h"
#include "core/batch/file_ops.h"
#include "core/batch/row_job.h"
#include "core/batch/run_fixture.h"
#include "core/batch/status_log.h"
#include "core/codecs/image_io.h"
#include "core/imageops/effects_fixtures.h"
#include "support/edited_photo.h"

namespace mirovane {
namespace {

using testing::RowFile;
using testing::RunFixture;
using testing::WriteBytes;
using testing::WriteEditedPhoto;
using Strings = std::vector<std::string>;

// Lines() lists the newest line first. A listener hears lines in the order they are added.
TEST(StatusLog, NewestFirstWithEffectsErrorsOneLineLower) {
    StatusLog log;
    Strings heard;
    log.SetListener([&](const std::string& l) { heard.push_back(l); });
    log.Add("Error Applying Image Effects");  // an empty log: goes to the top
    log.Add("Loading a.jpg");
    log.Add("Error Applying Image Effects");
    // Trace: E gives [E]; a gives [a,E]; E goes one below the top, giving [a,E,E]; b gives
    // [b,a,E,E].
    log.Add("Loading b.jpg");
    EXPECT_EQ(log.Lines(), (Strings{"Loading b.jpg", "Loading a.jpg", "Error Applying Image Effects",
                                    "Error Applying Image Effects"}));
    EXPECT_EQ(heard, (Strings{"Error Applying Image Effects", "Loading a.jpg", "Error Applying Image Effects",
                              "Loading b.jpg"}));

    StatusLog big;
    for (int i = 0; i < 52; ++i) big.Add(std::to_string(i));
    // Newest first, the 52 lines are "51" at index 0 down to "0" at index 51. Trim drops "1",
    // leaving 51 lines with "2" at index 49 and "0" at index 50.
    big.Trim();  // 52 lines: the line at index 50 goes
    const Strings lines = big.Lines();
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[49], "2");
    EXPECT_EQ(lines[50], "0");
    StatusLog small;
    for (int i = 0; i < 50; ++i) small.Add("x");
    // At 50 lines, Trim removes nothing.
    small.Trim();
    EXPECT_EQ(small.Count(), 50u);
}

TEST_F(RunFixture, StartRefusesWithoutRowsOrSaveFolder) {
    // With no rows, StartBatch returns true and only shows the message.
    EXPECT_TRUE(runner.StartBatch());
    EXPECT_EQ(observer.messages, Strings{"There is No Photos to Process"});

    AddImage("a.png");
    // An empty or whitespace-only save folder counts as no folder.
    for (const char* blank : {"", "   "}) {
        observer.messages.clear();
        settings.SetSettingText("savefolder", blank);
        runner.StartBatch();
        EXPECT_EQ(observer.messages, Strings{"Please Select a Folder to Save the Processed Images in"});
    }
    // Focus is requested once for each missing-folder refusal (two here), and not for the refusal
    // with no rows.
    EXPECT_EQ(observer.focusRequests, 2);
    EXPECT_TRUE(written.empty());
}

TEST_F(RunFixture, StartDuringARunDoesNothing) {
    AddImage("a.png");
    AddImage("b.png");
    Strings nested;
    observer.onProgress = [&](int position) {
        // A StartBatch made from inside the running batch returns false. The outer run still
        // completes both rows and leaves both busy flags cleared.
        if (position == 1) nested.push_back(runner.StartBatch() ? "started" : "refused");
    };
    runner.StartBatch();
    EXPECT_EQ(nested, Strings{"refused"});
    EXPECT_EQ(observer.messages, Strings{"Completed Processing 2 images"});
    EXPECT_FALSE(runner.IsProcessing());
    EXPECT_FALSE(list.Processing());
}

struct CountCase {
    const char* rows;  // one letter per row: g good, b broken, m missing
    const char* expected;
};

class RunCountTest : public RunFixture, public ::testing::WithParamInterface<CountCase> {};

// The count is the position of the last written row plus one: "ggb" gives 2, "bgg" gives 3, "gmb"
// gives 1. The word "image" is singular only when the list has one row, so "gmb" reads "1 images"
// and "b" reads "0 image".
TEST_P(RunCountTest, CompletionMessageCountsUpToTheLastWrittenRow) {
    const std::string rows = GetParam().rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = RowFile(static_cast<int>(i));
        if (rows[i] == 'g') AddImage(name);
        if (rows[i] == 'b') AddBroken(name);
        if (rows[i] == 'm') AddRow(name);
    }
    runner.StartBatch();
    EXPECT_EQ(observer.messages, Strings{GetParam().expected}) << rows;
    EXPECT_TRUE(observer.errors.empty());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(OutExists(RowFile(static_cast<int>(i))), rows[i] == 'g') << rows << " row " << i;
    const RunSummary& s = runner.LastRun();
    // Each row lands in exactly one of the three tallies.
    EXPECT_EQ(s.written + s.failed + s.missing, static_cast<int>(rows.size()));
    const int n = static_cast<int>(rows.size());
    // Progress ends at (n, n) even when the last rows fail.
    EXPECT_EQ(observer.progress.back(), std::make_pair(n, n));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunCountTest,
                         ::testing::Values(CountCase{"g", "Completed Processing 1 image"},
                                           CountCase{"ggg", "Completed Processing 3 images"},
                                           CountCase{"ggb", "Completed Processing 2 images"},
                                           CountCase{"bgg", "Completed Processing 3 images"},
                                           CountCase{"gmb", "Completed Processing 1 images"},
                                           CountCase{"bmb", "Completed Processing 0 images"},
                                           CountCase{"b", "Completed Processing 0 image"}));

TEST_F(RunFixture, LoadErrorsAreLoggedAndMissingFilesAreNot) {
    AddBroken("bad.jpg");
    AddRow("gone.jpg");
    AddImage("ok.png");
    // A JPEG named like a PNG is loaded by its content on the second try.
    testing::WriteImage(tmp.Path("disguised.jpg"), 8, 6);
    std::filesystem::rename(tmp.Path("disguised.jpg"), tmp.Path("disguised.png"));
    AddRow("disguised.png");
    settings.SetSettingChecked("showprocessedimageafterprocessing", true);
    runner.StartBatch();
    // The broken row logs only its error line. The missing row logs nothing.
    EXPECT_EQ(written, (Strings{"Error Loading Image", "Loading ok.png", "Saving ok.png", "Loading disguised.png",
                                "Saving disguised.png"}));
    EXPECT_EQ(DetectFormat(OutDir() + "disguised.png"), FileFormat::PNG);
}

TEST_F(RunFixture, ARunWithNothingLoadableCountsZeroAfterAGoodRun) {
    AddImage("a.png");
    runner.StartBatch();
    std::filesystem::remove(tmp.Path("a.png"));
    WriteBytes(tmp.Path("a.png"), "garbage");
    runner.StartBatch();
    // The second run has one row and writes nothing, so its count is 0 with the singular word.
    EXPECT_EQ(observer.messages, (Strings{"Completed Processing 1 image", "Completed Processing 0 image"}));
}

// count is the text after "Completed Processing ", and startNumberAfter is the start number read
// back after the run.
struct StopCase {
    const char* what;
    bool atTopOfRow;  // false: during the row, seen after its save
    bool restart;
    const char* count;
    int filesWritten;
    int startNumberAfter;
};

class RunStopTest : public RunFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RunStopTest, StopsAtTheNextStopTest) {
    const StopCase& c = GetParam();
    for (int i = 0; i < 5; ++i) AddImage(RowFile(i));
    settings.SetSettingChecked("restartnumberateachrun", c.restart);
    settings.SetSettingChecked("showprocessedimageafterprocessing", true);
    if (c.atTopOfRow) {
        // Requested once row 2 has passed its own stop test: seen at the top of row 3.
        observer.onCaption = [&, shown = 0](PreviewPanel panel, const std::string& caption) mutable {
            if (panel == PreviewPanel::After && caption != "After" && ++shown == 2) stop.request_stop();
        };
    } else {
        // Position 1 is the second row, and its save comes before the stop is seen.
        observer.onProgress = [&](int position) {
            if (position == 1) stop.request_stop();  // during row 2
        };
    }
    runner.StartBatch(stop.get_token());
    EXPECT_EQ(observer.messages, (Strings{"Process Stopped", std::string("Completed Processing ") + c.count}))
        << c.what;
    int files = 0;
    for (int i = 0; i < 5; ++i) files += OutExists(RowFile(i));
    EXPECT_EQ(files, c.filesWritten) << c.what;
    EXPECT_EQ(settings.SettingText("startnumber"), std::to_string(c.startNumberAfter)) << c.what;
    EXPECT_EQ(runner.LastRun().outcome, RunSummary::Outcome::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunStopTest,
                         ::testing::Values(  // Row 2 was saved before the stop was seen: it counts as passed,
                                             // so the next run does not number another file like it.
                             StopCase{"during row 2", false, true, "2 images", 2, 3},
                             StopCase{"top of row 3", true, true, "3 images", 2, 3},
                             StopCase{"no restart numbering", true, false, "3 images", 2, 1}));

// Ten images plus one missing row make 11 rows passed, so the start goes from 1 to 12. The missing
// row would have been n11.
TEST_F(RunFixture, RestartNumberAdvancesByTheRowsPassed) {
    for (int i = 0; i < 10; ++i) AddImage(RowFile(i));
    AddRow("missing.png");  // skipped rows count as passed
    settings.SetSettingChecked("restartnumberateachrun", true);
    settings.SetSettingChecked("filenamechangeruse", true);
    settings.SetSettingText("prefix", "n");
    settings.SetSettingText("NumberOfDigits", "2");
    runner.StartBatch();
    EXPECT_EQ(settings.SettingText("startnumber"), "12");
    EXPECT_TRUE(OutExists("n01.png"));
    EXPECT_TRUE(OutExists("n10.png"));
    // The second run starts at n12, and 12+11 gives 23.
    runner.StartBatch();  // the second run names on from the new start
    EXPECT_TRUE(OutExists("n12.png"));
    EXPECT_EQ(settings.SettingText("startnumber"), "23");
}

TEST_F(RunFixture, StartNumberWriteBack) {
    for (int i = 0; i < 3; ++i) AddImage(RowFile(i));
    settings.SetSettingChecked("restartnumberateachrun", true);
    // Edited during the run: the user's number wins over the run's.
    observer.onProgress = [&](int position) {
        if (position == 1) settings.SetSettingText("startnumber", "40");
    };
    runner.StartBatch();
    EXPECT_EQ(settings.SettingText("startnumber"), "40");
    observer.onProgress = nullptr;

    // Past the integer range the number is not stored: the next run could not read it.
    settings.SetSettingText("startnumber", "2147483646");
    observer.messages.clear();
    runner.StartBatch();
    EXPECT_EQ(settings.SettingText("startnumber"), "2147483646");
    ASSERT_FALSE(observer.errors.empty());
    EXPECT_NE(observer.errors.back().find("2147483649"), std::string::npos) << observer.errors.back();
}

TEST_F(RunFixture, AStoppedRowLeavesNoTemporaryFile) {
    AddImage("a.png", 64, 48);
    RowJob job;
    job.entry = list.Row(0);
    job.settings = settings.Snapshot();
    job.outputName = "a.png";
    job.folder = OutDir();
    const RunConfig config;
    std::stop_source stopped;
    // The token is stopped before ProcessRow starts, so the row must end Cancelled with no output
    // and leave the output folder absent or empty.
    stopped.request_stop();
    const RowResult result = ProcessRow(job, config, stopped.get_token());
    EXPECT_EQ(result.status, RowResult::Status::Cancelled);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->Kind(), ErrorKind::Cancelled);
    EXPECT_FALSE(result.output);
    EXPECT_FALSE(std::filesystem::exists(OutDir()) && !std::filesystem::is_empty(OutDir()));
}

TEST_F(RunFixture, PreparesTheOutputNameInTheRow) {
    AddImage("empty.png");
    // A blank new name falls back to the source name. A name without an extension gets .JPG here
    // under "As Is", and the case option changes the whole name.
    list.SetField(0, Column::Col_NewFilename, "  ");
    AddImage("noext.png");
    list.SetField(1, Column::Col_NewFilename, "holiday");
    AddImage("kept.png");
    settings.SetSettingText("imageformat", "As Is");
    settings.SetSettingText("caseoption", "Uppercase");
    runner.StartBatch();
    EXPECT_EQ(list.Field(0, Column::Col_NewFilename), "EMPTY.PNG");
    EXPECT_EQ(list.Field(1, Column::Col_NewFilename), "HOLIDAY.JPG");
    EXPECT_EQ(list.Field(2, Column::Col_NewFilename), "KEPT.PNG");
    EXPECT_EQ(DetectFormat(OutDir() + "HOLIDAY.JPG"), FileFormat::JPEG);
    EXPECT_EQ(DetectFormat(OutDir() + "EMPTY.PNG"), FileFormat::PNG);
    // Afilename holds the full output path of the last row.
    EXPECT_EQ(runner.Afilename(), OutDir() + "KEPT.PNG");
}

TEST_F(RunFixture, FoldersFollowTheSaveFolderRules) {
    // Retained structure is taken relative to the row's ActualPath (pics/), so pics/2019/may/a.png
    // goes to 2019/may/a.png.
    AddImage("pics/2019/may/a.png");
    list.SetField(0, Column::Col_ActualPath, tmp.Dir() + "pics/");
    AddImage("pics/b.png");
    list.SetField(1, Column::Col_ActualPath, tmp.Dir() + "pics/");
    settings.SetSettingChecked("retainfolderstructure", true);
    runner.StartBatch();
    EXPECT_TRUE(OutExists("2019/may/a.png"));
    EXPECT_TRUE(OutExists("b.png"));

    // [Source Folder] follows ActualPath too: a.png lands in pics/small/, not in
    // pics/2019/may/small/.
    settings.SetSettingText("savefolder", "[Source Folder]/small/");
    settings.SetSettingChecked("retainfolderstructure", false);
    runner.StartBatch();
    EXPECT_TRUE(std::filesystem::exists(tmp.Path("pics/small/a.png")));
    EXPECT_TRUE(std::filesystem::exists(tmp.Path("pics/small/b.png")));
}

// A folder no file can be written into is named once, before the first
// picture, not once per row. A row whose source is missing needs no folder
// (its folder here is below the file "blocker" too).
TEST_F(RunFixture, AnUnwritableSaveFolderEndsTheRunBeforeItsFirstRow) {
    WriteBytes(tmp.Path("blocker"), "a file where a folder should be");
    struct Case {
        const char* name;
        std::string savefolder;
        std::string named;  // the folder the error names
    };
    const Case cases[] = {
        {"one folder", tmp.Path("blocker") + "/out/", tmp.Path("blocker") + "/out/"},
        {"one of the source folders", "[Source Folder]/blocker/out/", tmp.Path("b") + "/blocker/out/"},
    };
    testing::WriteImage(tmp.Path("b/blocker"), 4, 4);  // a file named like the folder
    AddRow("blocker/missing.png");
    AddImage("a/a.png");
    AddImage("b/b.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        // The observer is replaced on each pass, so every check below sees only that pass.
        observer = testing::RecordingObserver{};
        settings.SetSettingText("savefolder", c.savefolder);
        // The contact sheet is enabled so that the check below shows an aborted run prints
        // nothing.
        settings.SetSettingChecked("enablecontactsheetprinting", true);
        runner.StartBatch();
        EXPECT_TRUE(written.empty());
        EXPECT_TRUE(observer.failures.empty());
        EXPECT_TRUE(observer.messages.empty());
        ASSERT_EQ(observer.errors.size(), 1u);
        EXPECT_EQ(observer.errors[0], c.named + ": cannot write into this folder: Not a directory");
        ASSERT_EQ(observer.finished.size(), 1u);
        EXPECT_EQ(observer.finished[0].outcome, RunSummary::Outcome::Aborted);
        EXPECT_EQ(observer.printed, 0);
        // a/blocker is never made: the run stops before any row, including a's, creates a folder.
        EXPECT_FALSE(std::filesystem::exists(tmp.Path("a/blocker")));
    }
}

// Metadata never costs a picture: the row is written and counted, and one
// line after its lines says what its file lacks and why.
TEST_F(RunFixture, ARowWrittenWithoutPartOfItsMetadataSaysSoOnce) {
    ASSERT_NO_FATAL_FAILURE(WriteEditedPhoto(tmp.Path("edited.jpg"), testing::kDuplicatePropertyXmp));
    AddRow("edited.jpg");
    AddImage("plain.png");
    runner.StartBatch();
    EXPECT_EQ(runner.LastRun().written, 2);
    EXPECT_TRUE(observer.failures.empty());
    const std::string warning = OutDir() +
                                "edited.jpg: warning: written without its XMP packet (exiv2 setXmpPacket: XMP Toolkit "
                                "error 203: Duplicate property or field node)";
    // The warning line follows the row's own lines and comes before the next row's lines. The
    // observer gets it prefixed with the row index, "0:".
    EXPECT_EQ(written, (Strings{"Loading edited.jpg", warning, "Loading plain.png"}));
    EXPECT_EQ(observer.warnings, Strings{"0:" + warning});
    const IOParams back = LoadParameters(OutDir() + "edited.jpg");
    EXPECT_EQ(back.exif.dateTimeOriginal, "2019:05:06 07:08:09");
    EXPECT_EQ(back.iptc.empty(), false);
}

TEST_F(RunFixture, RowFailuresKeepPathStageAndReason) {
    AddRow("missing.png");
    AddBroken("broken.png");
    AddImage("good.png");
    runner.StartBatch();
    // The status log keeps its texts; a missing source is not logged.
    EXPECT_EQ(written, (Strings{"Error Loading Image", "Loading good.png"}));
    ASSERT_EQ(observer.failures.size(), 2u);
    const auto& [missingRow, missing] = observer.failures[0];
    EXPECT_EQ(missingRow, 0);
    EXPECT_EQ(missing.Kind(), ErrorKind::Missing);
    EXPECT_EQ(missing.Path(), tmp.Path("missing.png"));
    EXPECT_EQ(missing.SystemError(), std::errc::no_such_file_or_directory);
    const auto& [brokenRow, broken] = observer.failures[1];
    EXPECT_EQ(brokenRow, 1);
    EXPECT_EQ(broken.Kind(), ErrorKind::Image);
    EXPECT_EQ(broken.Stage(), "Error Loading Image");
    EXPECT_EQ(broken.Path(), tmp.Path("broken.png"));
    EXPECT_FALSE(broken.Reason().empty());
    // what() joins the path and the reason with ": ".
    EXPECT_EQ(std::string(broken.what()), broken.Path() + ": " + broken.Reason());

    ASSERT_EQ(observer.finished.size(), 1u);
    const RunSummary& summary = observer.finished[0];
    EXPECT_EQ(summary.outcome, RunSummary::Outcome::Completed);
    EXPECT_EQ(summary.missing, 1);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(summary.count, 3);
    // The summary line reports the missing row as skipped, not as failed.
    EXPECT_EQ(RunSummaryLine(summary), "1 written, 1 failed, 1 skipped (missing source)");
}

TEST_F(RunFixture, AStopRequestedBeforeTheRunIsNotLost) {
    AddImage("a.png");
    AddImage("b.png");
    stop.request_stop();
    runner.StartBatch(stop.get_token());
    // The stop is seen at the top of the first row, and that row is counted, as in the
    // top-of-row-3 case: "1 images" with no file written.
    EXPECT_EQ(observer.messages, (Strings{"Process Stopped", "Completed Processing 1 images"}));
    EXPECT_FALSE(OutExists("a.png"));
    EXPECT_TRUE(written.empty());
    ASSERT_EQ(observer.finished.size(), 1u);
    EXPECT_EQ(observer.finished[0].outcome, RunSummary::Outcome::Stopped);
}

TEST_F(RunFixture, StageErrorLogsItsMessageAndGoesOn) {
    AddImage("a.png");
    AddImage("b.png");
    settings.SetSettingText("ResizingMethod", "By Percentage");
    // "half" is not a percentage, so each row fails at the resize step, is logged, and the run
    // goes on. No file is written, so the count is 0.
    settings.SetSettingText("percentage", "half");
    runner.StartBatch();
    EXPECT_EQ(written, (Strings{"Loading a.png", "Error Resizing Image", "Loading b.png", "Error Resizing Image"}));
    EXPECT_EQ(observer.messages, Strings{"Completed Processing 0 images"});
    EXPECT_EQ(runner.LastRun().failed, 2);
}

TEST_F(RunFixture, ErrorsOutsideTheGuardedStepsEndTheRun) {
    struct Case {
        const char* setting;
        const char* value;
    };
    // Each bad value ends the run with no completion message and a single error that quotes the
    // value. The outcome is Aborted.
    for (const Case c : {Case{"dpi", "many"}, Case{"startnumber", "one"}}) {
        observer.messages.clear();
        observer.errors.clear();
        list.ClearCommand();
        AddImage("a.png");
        AddImage("b.png");
        settings.SetSettingChecked("filenamechangeruse", true);
        settings.SetSettingText(c.setting, c.value);
        runner.StartBatch();
        EXPECT_TRUE(observer.messages.empty()) << c.setting;
        ASSERT_EQ(observer.errors.size(), 1u) << c.setting;
        EXPECT_NE(observer.errors[0].find(c.value), std::string::npos) << observer.errors[0];
        EXPECT_EQ(runner.LastRun().outcome, RunSummary::Outcome::Aborted);
        EXPECT_FALSE(runner.IsProcessing());
        EXPECT_FALSE(OutExists("0001.png")) << c.setting;
        // Both settings are reset at the end of each pass, so the next case fails only on its own
        // value.
        settings.SetSettingText("dpi", "As Is");
        settings.SetSettingText("startnumber", "1");
    }
}

// Two billion digits of padding: the name is too long for any file system, so
// each row fails to save; the run goes on and the process lives.
TEST_F(RunFixture, ANameTooLongForTheFileSystemFailsItsRow) {
    AddImage("a.png");
    AddImage("b.png");
    settings.SetSettingChecked("filenamechangeruse", true);
    settings.SetSettingText("NumberOfDigits", "2000000000");
    runner.StartBatch();
    // Each row logs two lines; the second line of the first row starts with "Error Saving ".
    // substr keeps the failure text short.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1].rfind("Error Saving ", 0), 0u) << written[1].substr(0, 40);
    EXPECT_EQ(runner.LastRun().failed, 2);
    EXPECT_EQ(observer.messages, Strings{"Completed Processing 0 images"});
}

TEST_F(RunFixture, TransparencyIsKeptUnlessTheImageIsTurned) {
    for (const char* orientation : {"As Is", "Rotate 180º"}) {
        list.ClearCommand();
        // The last argument asks for an alpha channel. Per the checks below, column 0 is
        // transparent and column 7 opaque in the 8x4 image.
        testing::WriteImage(tmp.Path("t.png"), 8, 4, true);
        AddRow("t.png");
        list.SetField(0, Column::Col_Orientation, orientation);
        runner.StartBatch();
        WorkImage out;
        LoadImage(OutDir() + "t.png", out);
        const Raster& r = out.raster();
        if (std::string(orientation) == "As Is") {
            ASSERT_TRUE(r.HasAlpha());
            EXPECT_EQ(r.AlphaRow(0)[0], 0);
            EXPECT_EQ(r.AlphaRow(0)[7], 255);
        } else {
            // Turned half way: the transparent half is now on the right, white and opaque.
            EXPECT_TRUE(r.AlphaFullyOpaque() || r.AlphaRow(0)[7] == 255);
            EXPECT_EQ(r.PixelRGB(7, 0), (RGB{255, 255, 255}));
            EXPECT_NE(r.PixelRGB(0, 0), (RGB{255, 255, 255}));
        }
    }
}

TEST_F(RunFixture, ResolutionAndSourceQuality) {
    WorkImage src = testing::GradientImage(64, 48);
    src.params.dpiX = 300;
    src.params.dpiY = 72;
    src.params.jpegQuality = 50;
    for (const char* name : {"a.JPG", "b.jpeg"}) {
        SaveImage(tmp.Path(name), src, FileFormat::JPEG);
        AddRow(name);
    }
    // With quality 100, a.JPG keeps about 50 (within 2), while b.jpeg is written at 98 or above.
    settings.SetSettingText("jpgquality", "100");  // keeps the source's quality
    runner.StartBatch();
    const IOParams a = LoadParameters(OutDir() + "a.JPG");
    EXPECT_EQ(a.dpiX, 300);
    // The source's horizontal 300 dpi is used for both axes; the vertical 72 is not kept.
    EXPECT_EQ(a.dpiY, 300);
    EXPECT_NEAR(EstimateJpegQuality(OutDir() + "a.JPG"), 50, 2);
    EXPECT_GE(EstimateJpegQuality(OutDir() + "b.jpeg"), 98);

    settings.SetSettingText("dpi", "96");
    runner.StartBatch();
    // A set dpi of 96 replaces the source's resolution.
    EXPECT_EQ(LoadParameters(OutDir() + "b.jpeg").dpiY, 96);
}

TEST_F(RunFixture, ExifThumbnailIsRegeneratedOrDropped) {
    testing::WriteJpegWithOrientation(tmp.Path("e.jpg"), 400, 300, 1);
    AddRow("e.jpg");
    runner.StartBatch();
    IOParams out = LoadParameters(OutDir() + "e.jpg");
    ASSERT_TRUE(out.exif.present);
    ASSERT_FALSE(out.exif.thumbnail.empty());
    // The thumbnail bytes are written out to a file so they can be decoded and measured like any
    // image.
    const std::string thumbPath = tmp.Path("thumb.jpg");
    std::ofstream(thumbPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.exif.thumbnail.data()),
               static_cast<std::streamsize>(out.exif.thumbnail.size()));
    WorkImage thumb;
    LoadImage(thumbPath, thumb);
    // A 400x300 picture gets a 160x120 thumbnail, keeping the 4:3 shape.
    EXPECT_EQ(thumb.Width(), 160);
    EXPECT_EQ(thumb.Height(), 120);

    settings.SetSettingChecked("exifheader", false);
    runner.StartBatch();
    // With the EXIF header setting off, the output carries no EXIF at all.
    EXPECT_FALSE(LoadParameters(OutDir() + "e.jpg").exif.present);
}

TEST_F(RunFixture, IdenticalRowsGiveIdenticalOutputs) {
    // Round corners leave transparent corners for the caption strip's merge;
    // the watermark stage switches that canvas's alpha use off.
    settings.SetSettingChecked("roundcorners", true);
    settings.SetSettingText("roundcornerssize", "10");
    settings.SetSettingText("textalignment", "Top Left");
    settings.SetSettingText("textcaption", "x");
    settings.SetSettingChecked("captioninborder", true);
    settings.SetSettingText("captionbordercolor", "#00FF00");
    testing::WriteImage(tmp.Path("mark.png"), 4, 4);
    settings.SetSettingText("watermarkimage", tmp.Path("mark.png"));
    settings.SetSettingText("watermarkalignment", "Bottom Right");
    settings.SetSettingText("usealphachannel", "false");
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        testing::WriteImage(tmp.Path(name), 40, 30);
        AddRow(name);
    }
    runner.StartBatch();
    WorkImage first, later;
    LoadImage(OutDir() + "a.png", first);
    for (const char* name : {"b.png", "c.png"}) {
        LoadImage(OutDir() + name, later);
        EXPECT_TRUE(testing::SamePixels(later.raster(), first.raster())) << name;
    }
}

TEST_F(RunFixture, RetainedFileTimeKeepsFullPrecision) {
    AddImage("a.png");
    // The nanosecond field uses all nine digits, so any truncation shows.
    const struct timespec when { 1262304000 + 12345, 123456789 };
    SetFileWriteTime(tmp.Path("a.png"), when);
    settings.SetSettingChecked("retainorgdatetime", true);
    runner.StartBatch();
    const struct timespec got = FileWriteTime(OutDir() + "a.png");
    EXPECT_EQ(got.tv_sec, when.tv_sec);
    EXPECT_EQ(got.tv_nsec, when.tv_nsec);
}

TEST_F(RunFixture, PanesGetScaledCopiesAndTheFullScreenViewTheWholeImage) {
    AddImage("wide.png", 300, 200);
    AddImage("narrow.png", 50, 40);
    observer.previewWidth = 100;
    settings.SetSettingChecked("showprocessedimageafterprocessing", true);
    runner.StartBatch();
    // The before copy is scaled only when wider than the pane, the after copy always.
    EXPECT_EQ(observer.previews, (Strings{"before 200x133", "after 200x133", "full screen 300x200", "before 50x40",
                                          "after 200x160", "full screen 50x40"}));
}

// The sheet gets the row's copy already reduced to the gallery's size, so a
// large picture is never held twice at full size.
TEST_F(RunFixture, ContactSheetGetsEveryWrittenImage) {
    AddImage("a.png");
    AddBroken("b.png");
    AddImage("c.png", 3000, 600);
    settings.SetSettingChecked("enablecontactsheetprinting", true);
    settings.SetSettingText("imageformat", "GIF");
    runner.StartBatch();
    // The broken row b is left out, so the entries keep row indices 0 and 2 with .gif names. The
    // 3000x600 image arrives reduced to 1920x384, a factor of 0.64. One print follows.
    EXPECT_EQ(observer.contactSheet, (Strings{"0:a.gif 8x6", "2:c.gif 1920x384"}));
    EXPECT_EQ(observer.printed, 1);
}

}  // namespace
}  // namespace mirovane
