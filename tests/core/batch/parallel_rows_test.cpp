// Rows processed side by side: whatever the number of rows in flight, a run
// leaves the same files and shows the same things in the same order as a
// run that processes one row at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/batch/rows_in_flight.h"
#include "core/batch/run_driver.h"
#include "core/batch/run_fixture.h"
#include "core/batch/test_files.h"
#include "core/codecs/image_io.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::RecordingObserver;
using testing::TempFolder;

// Everything a run leaves and shows.
struct RunRecord {
    std::map<std::string, std::string> files;  // output name -> bytes
    std::vector<std::string> lines, messages, failures, contactSheet, previews;
    std::vector<std::pair<int, int>> progress;
    std::string startNumber;
    int written = 0, failed = 0, missing = 0;
};

struct Scenario {
    const char* what;
    bool stops;
    // Adds the rows and chooses the settings; may stop the run through the observer.
    std::function<void(const TempFolder& sources, ImageList&, Settings&, RecordingObserver&, std::stop_source&)> setUp;
};

RunRecord RunWithJobs(const Scenario& scenario, const TempFolder& sources, int jobs) {
    TempFolder out;
    Settings settings;
    settings.SetSettingText("savefolder", out.Dir());
    ImageList list;
    RecordingObserver observer;
    std::stop_source stop;
    scenario.setUp(sources, list, settings, observer, stop);
    BatchRunner runner(settings, list, observer);
    runner.SetJobs(jobs);
    RunRecord record;
    runner.Log().SetListener([&](const std::string& line) { record.lines.push_back(line); });
    runner.StartBatch(stop.get_token());

    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
        record.files[entry.path().filename().string()] = ReadBytes(entry.path());
    record.messages = observer.messages;
    for (const auto& [row, error] : observer.failures)
        record.failures.push_back(std::to_string(row) + " " + error.what());
    record.contactSheet = observer.contactSheet;
    record.previews = observer.previews;
    record.progress = observer.progress;
    record.startNumber = settings.SettingText("startnumber");
    record.written = runner.LastRun().written;
    record.failed = runner.LastRun().failed;
    record.missing = runner.LastRun().missing;
    return record;
}

// Rows of different sizes, so that they take different times, with a broken
// file and a missing one among them.
void AddMixedRows(const TempFolder& sources, ImageList& list) {
    for (const char* name : {"a.png", "b.jpg", "broken.png", "c.png", "missing.png", "d.jpg", "e.png", "f.png"})
        list.Append(testing::SingleFileRow(sources.Path(name)));
}

void CaptionAndWatermark(const TempFolder& sources, Settings& settings) {
    settings.SetSettingText("textcaption", "Trip");
    settings.SetSettingText("textalignment", "Bottom Right");
    settings.SetSettingText("watermarkimage", sources.Path("mark.png"));
    settings.SetSettingText("watermarkalignment", "Top Left");
}

const Scenario kScenarios[] = {
    {"numbered names, caption, watermark, previews and contact sheet", false,
     [](const TempFolder& sources, ImageList& list, Settings& settings, RecordingObserver& observer,
        std::stop_source&) {
         AddMixedRows(sources, list);
         settings.SetSettingChecked("filenamechangeruse", true);
         settings.SetSettingText("prefix", "trip_");
         settings.SetSettingText("NumberOfDigits", "3");
         settings.SetSettingChecked("restartnumberateachrun", true);
         settings.SetSettingChecked("showprocessedimageafterprocessing", true);
         settings.SetSettingChecked("enablecontactsheetprinting", true);
         observer.previewWidth = 20;
         CaptionAndWatermark(sources, settings);
     }},
    {"a stop while row 5 is committed", true,
     [](const TempFolder& sources, ImageList& list, Settings& settings, RecordingObserver& observer,
        std::stop_source& stop) {
         AddMixedRows(sources, list);
         settings.SetSettingChecked("filenamechangeruse", true);
         settings.SetSettingText("prefix", "n");
         settings.SetSettingChecked("restartnumberateachrun", true);
         CaptionAndWatermark(sources, settings);
         observer.onProgress = [&stop](int position) {
             if (position == 5) stop.request_stop();
         };
     }},
    {"a stop before row 3's turn, after row 2 was shown", true,
     [](const TempFolder& sources, ImageList& list, Settings& settings, RecordingObserver& observer,
        std::stop_source& stop) {
         AddMixedRows(sources, list);
         settings.SetSettingChecked("showprocessedimageafterprocessing", true);
         observer.onCaption = [&stop, shown = 0](PreviewPanel panel, const std::string& caption) mutable {
             if (panel == PreviewPanel::After && caption != "After" && ++shown == 2) stop.request_stop();
         };
     }},
    {"two rows with one target: the later one wins", false,
     [](const TempFolder& sources, ImageList& list, Settings&, RecordingObserver&, std::stop_source&) {
         AddMixedRows(sources, list);
         list.SetField(0, Column::Col_NewFilename, "same.png");
         list.SetField(5, Column::Col_NewFilename, "same.png");
     }},
};

class ParallelRowsTest : public ::testing::TestWithParam<Scenario> {
protected:
    static void SetUpTestSuite() {
        sources_ = new TempFolder;
        const std::pair<const char*, int> sizes[] = {{"a.png", 120}, {"b.jpg", 40}, {"c.png", 300},
                                                     {"d.jpg", 90},  {"e.png", 16}, {"f.png", 200}};
        for (const auto& [name, width] : sizes) testing::WriteImage(sources_->Path(name), width, width * 3 / 4);
        testing::WriteBytes(sources_->Path("broken.png"), "this is no image");
        testing::WriteImage(sources_->Path("mark.png"), 6, 6);
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }
    static TempFolder* sources_;
};

TempFolder* ParallelRowsTest::sources_ = nullptr;

TEST_P(ParallelRowsTest, AnyNumberOfJobsGivesTheRunOfOne) {
    const RunRecord one = RunWithJobs(GetParam(), *sources_, 1);
    ASSERT_FALSE(one.files.empty());
    ASSERT_FALSE(one.messages.empty());
    EXPECT_EQ(one.messages.front() == "Process Stopped", GetParam().stops) << GetParam().what;
    for (int jobs : {2, 3, 8}) {
        SCOPED_TRACE(jobs);
        const RunRecord many = RunWithJobs(GetParam(), *sources_, jobs);
        EXPECT_EQ(many.files, one.files);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.messages, one.messages);
        EXPECT_EQ(many.failures, one.failures);
        EXPECT_EQ(many.contactSheet, one.contactSheet);
        EXPECT_EQ(many.previews, one.previews);
        EXPECT_EQ(many.progress, one.progress);
        EXPECT_EQ(many.startNumber, one.startNumber);
        EXPECT_EQ(std::tie(many.written, many.failed, many.missing), std::tie(one.written, one.failed, one.missing));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParallelRowsTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Rows in flight share the memory budget: a row waits while the decoded
// sizes of the rows in flight and its own would pass it, a row alone always
// starts, and a row handed back gives its share back.
TEST(RowsInFlight, RowsShareTheMemoryBudget) {
    SetMemoryBudget(1000);
    TempFolder tmp;
    RunConfig config;
    config.rows = 3;
    std::stop_source stop;
    RowsInFlight rows(config, 4, stop.get_token());
    RowJob job;
    job.entry = testing::SingleFileRow(tmp.Path("missing.png"));
    job.settings = Settings().Snapshot();

    EXPECT_TRUE(rows.Admits(5000));  // alone: its load says it is too large
    rows.Start(job, 600);
    EXPECT_FALSE(rows.Admits(600));
    EXPECT_FALSE(rows.Admits(5000));
    EXPECT_TRUE(rows.Admits(400));
    rows.Start(job, 400);
    EXPECT_FALSE(rows.Admits(1));
    EXPECT_EQ(rows.TakeOldest().status, RowResult::Status::Missing);
    EXPECT_TRUE(rows.Admits(600));
    EXPECT_EQ(rows.TakeOldest().status, RowResult::Status::Missing);
    SetMemoryBudget(uint64_t{1} << 30);
}

// What the budget is shared by: the headers' sizes, without a decode.
TEST(RowsInFlight, DecodedSizesComeFromTheHeaders) {
    TempFolder tmp;
    for (const char* name : {"a.png", "a.jpg", "a.tif", "a.gif", "a.bmp", "a.jp2", "a.webp", "a.heic", "a.avif"}) {
        testing::WriteImage(tmp.Path(name), 120, 90);
        // HEVC codes whole blocks: its header states the padded size.
        EXPECT_GE(DecodedBytes(tmp.Path(name)), 120u * 90 * 4) << name;
        EXPECT_LE(DecodedBytes(tmp.Path(name)), 128u * 96 * 4) << name;
    }
    testing::WriteBytes(tmp.Path("broken.png"), "this is no image");
    EXPECT_EQ(DecodedBytes(tmp.Path("broken.png")), 0u);
    EXPECT_EQ(DecodedBytes(tmp.Path("missing.png")), 0u);
}

}  // namespace
}  // namespace mirovane
