// A run on its own thread while the window's side edits the settings, adds
// rows and fills thumbnails, as the desktop program does. Built under
// ThreadSanitizer (-DMIROVANE_SANITIZE=thread) it also checks the sharing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "core/batch/run_driver.h"
#include "core/batch/run_fixture.h"
#include "core/codecs/image_io.h"

namespace mirovane {
namespace {

using testing::RowFile;
using testing::RunFixture;

TEST_F(RunFixture, EditsDuringARunReachEachRowWhole) {
    constexpr int kRows = 16;
    for (int i = 0; i < kRows; ++i) AddImage(RowFile(i), 64, 48);
    settings.SetSettingText("ResizingMethod", "Downsize By Pixels");
    settings.SetSettingChecked("keepratioaspect", false);
    const std::pair<int, int> sizes[] = {{30, 20}, {16, 40}};
    auto choose = [&](std::pair<int, int> size) {
        // The window applies an edit of both sides in one step.
        Settings edit(settings);
        edit.SetSettingText("resizewidth", std::to_string(size.first));
        edit.SetSettingText("resizeheight", std::to_string(size.second));
        settings.ApplyAll(edit);
    };
    choose(sizes[0]);

    std::atomic<bool> started{false}, done{false};
    // The run has fixed its rows once it shows its progress bar.
    observer.onProgress = [&](int) { started = true; };
    std::thread window([&] {
        while (!started) std::this_thread::yield();
        for (int n = 0; !done; ++n) {
            choose(sizes[n % 2]);
            // Rows added during a run are not processed by it.
            if (n % 4 == 0) AddImage("late" + std::to_string(n) + ".png", 8, 6);
            const ImageEntry row = list.Row(n % kRows);
            list.SetThumbOf(row.id, std::make_shared<const Raster>(LoadThumbnail(row.SourcePath(), 16, 16)));
            EXPECT_NE(list.Thumb(n % kRows), nullptr);
            std::this_thread::yield();
        }
    });
    std::thread run([&] {
        runner.StartBatch();
        done = true;
    });
    run.join();
    window.join();

    ASSERT_EQ(observer.finished.size(), 1u);
    EXPECT_EQ(observer.finished[0].written, kRows);
    for (int i = 0; i < kRows; ++i) {
        WorkImage out;
        LoadImage(OutDir() + RowFile(i), out);
        const std::pair<int, int> size{out.Width(), out.Height()};
        EXPECT_TRUE(size == sizes[0] || size == sizes[1]) << RowFile(i) << " " << size.first << "x" << size.second;
    }
    EXPECT_FALSE(OutExists("late0.png"));
}

}  // namespace
}  // namespace mirovane
