/*
 * Gives batch-run tests a real setting on disk. RunFixture points the save folder at "out/" inside
 * a fresh temporary folder, builds a BatchRunner over its own settings, image list and observer,
 * and collects each log line the runner writes. RecordingObserver turns every callback of a run
 * into an entry in a public vector or counter, so a test can compare what the run showed once it
 * is over. Its two optional hooks, onProgress and onCaption, let a test act at the moment a
 * progress step or caption arrives.
 */
#pragma once
// A run over real files: settings with a save folder in a temporary folder,
// an image list, and an observer that records what the run shows.

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/batch/run_driver.h"
#include "core/batch/test_files.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

namespace mirovane::testing {

// "r<i><extension>": the file name of row i in the tests.
inline std::string RowFile(int i, const char* extension = ".png") {
    // Builds the name as "r", the index, then the extension: RowFile(3) gives "r3.png" and
    // RowFile(3, ".jpg") gives "r3.jpg".
    std::string name = "r";
    name += std::to_string(i);
    name += extension;
    return name;
}

class RecordingObserver : public RunObserver {
    // Formats a size as "WxH", so an 8 by 6 raster records as "8x6" and previews or contact-sheet
    // entries compare as plain strings.
    static std::string SizeOf(const Raster& r) { return std::to_string(r.Width()) + "x" + std::to_string(r.Height()); }

public:
    void Progress(int position, int maximum) override {
        progress.emplace_back(position, maximum);
        // The hook runs after the pair is stored and on whichever thread calls Progress, so a test
        // that reads shared state from it must synchronise itself.
        if (onProgress) onProgress(position);
    }
    void Message(const std::string& text) override { messages.push_back(text); }
    void ErrorMessage(const std::string& text) override { errors.push_back(text); }
    void RowFailed(int row, const CoreError& error) override { failures.emplace_back(row, error); }
    // Stored as "row:text", for example "2:" followed by the text for row 2.
    void RowWarning(int row, const std::string& text) override { warnings.push_back(std::to_string(row) + ":" + text); }
    void Finished(RunSummary summary) override { finished.push_back(summary); }
    void FocusSelectFolder() override { ++focusRequests; }
    void PanelCaption(PreviewPanel panel, const std::string& caption) override {
        // Captions are not stored: they reach the test only through onCaption, and are dropped
        // when it is unset.
        if (onCaption) onCaption(panel, caption);
    }
    // Stays 0 unless a test sets previewWidth before the run.
    int PreviewWidth() const override { return previewWidth; }
    void PreviewImage(PreviewPanel panel, const Raster& copy) override {
        // Entries read like "before 8x6" or "after 4x3".
        previews.push_back(std::string(panel == PreviewPanel::Before ? "before " : "after ") + SizeOf(copy));
    }
    void FullScreenImage(const Raster& image) override { previews.push_back("full screen " + SizeOf(image)); }
    void AddToContactSheet(int row, const WorkImage& image, const std::string& name) override {
        contactSheet.push_back(std::to_string(row) + ":" + name + " " + SizeOf(image.raster()));
    }
    void PrintContactSheet() override { ++printed; }

    std::vector<std::pair<int, int>> progress;
    std::vector<std::pair<int, CoreError>> failures;
    std::vector<RunSummary> finished;
    std::vector<std::string> messages, errors, contactSheet, previews, warnings;
    int focusRequests = 0, printed = 0, previewWidth = 0;
    std::function<void(int)> onProgress;
    std::function<void(PreviewPanel, const std::string&)> onCaption;
};

class RunFixture : public ::testing::Test {
protected:
    RunFixture() {
        // Set before any test body runs, so every run in these tests writes below tmp.Dir() +
        // "out/".
        settings.SetSettingText("savefolder", OutDir());
        // The listener captures this fixture and appends each log line to written in the order it
        // arrives.
        runner.Log().SetListener([this](const std::string& line) { written.push_back(line); });
    }

    std::string OutDir() const { return tmp.Dir() + "out/"; }

    // A row for a file below the temporary folder, added like a single file.
    int AddRow(const std::string& relative) { return list.Append(SingleFileRow(tmp.Path(relative))); }
    int AddImage(const std::string& relative, int width = 8, int height = 6) {
        WriteImage(tmp.Path(relative), width, height);
        return AddRow(relative);
    }
    int AddBroken(const std::string& relative) {
        // The bytes are text under an image name, so any attempt to load this row fails.
        WriteBytes(tmp.Path(relative), "this is no image");
        return AddRow(relative);
    }

    // Checks the disk itself, not anything the observer recorded.
    bool OutExists(const std::string& name) const { return std::filesystem::exists(OutDir() + name); }

    TempFolder tmp;
    Settings settings;
    ImageList list;
    RecordingObserver observer;
    // Members are constructed in declaration order, so settings, list and observer already exist
    // when runner's initializer receives them.
    BatchRunner runner{settings, list, observer};
    std::stop_source stop;
    std::vector<std::string> written;  // status lines in the order written
};

}  // namespace mirovane::testing
