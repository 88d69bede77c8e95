// The before/after preview of one camera-sized JPEG (6000 x 4000, 24
// megapixels) with a 50 % resize, a caption and a watermark: the time from
// a click on its row to both panes filled and painted, next to one full
// run row of the same image with the same settings (load, stages, save).
// With "Enable Change Preview" unticked (the default) only the before pane
// is filled, from a decode reduced to what the pane shows; the core's part
// is also timed with the full decode it used to take (pane width 0).
// Runs the real panes under the offscreen platform.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QVBoxLayout>
#include <filesystem>

#include "app/preview/full_screen_preview.h"
#include "app/preview/image_pane.h"
#include "app/preview/preview_controller.h"
#include "app/preview/preview_pane.h"
#include "app/workspace/background_task.h"
#include "core/batch/run_driver.h"
#include "core/batch/status_log.h"
#include "core/codecs/image_io.h"
#include "core/imagelist/image_list.h"
#include "core/preview/preview.h"
#include "core/settings/settings.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;

// The photograph, the watermark and the settings both measurements share.
class Scene {
public:
    Scene() : dir_(fs::temp_directory_path() / ("mirovane-preview-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        WorkImage photo;
        photo.raster() = SyntheticPhoto(6000, 4000, 2024u);
        photo.params.jpegQuality = 92;
        SaveImage(Path("photo.jpg"), photo, FileFormat::JPEG);
        WorkImage mark;
        mark.raster() = SyntheticPhoto(600, 300, 7u);
        SaveImage(Path("mark.png"), mark, FileFormat::PNG);

        settings.SetSettingText("savefolder", Path("out") + "/");
        settings.SetSettingText("ResizingMethod", "By Percentage");
        settings.SetSettingText("percentage", "50");
        settings.SetSettingText("textcaption", "Mirovane before and after");
        settings.SetSettingText("textalignment", "Bottom Right");
        settings.SetSettingText("fontsize", "72");
        settings.SetSettingText("watermarkimage", Path("mark.png"));
        settings.SetSettingText("watermarkalignment", "Center Middle");
        settings.SetSettingChecked("enablechangepreview", true);

        ImageEntry e;
        e.Col_Filename = "photo.jpg";
        e.Col_NewFilename = "photo.jpg";
        e.Col_FilePath = dir_.string() + "/";
        e.Col_ActualPath = e.Col_FilePath;
        list.Append(e);
    }
    ~Scene() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    Settings settings;
    ImageList list;

private:
    fs::path dir_;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Argument: 1 with "Enable Change Preview" (both panes), 0 without (the
// before pane only).
void BM_PreviewClickToPanes(benchmark::State& state) {
    Scene& scene = TheScene();
    const bool changePreview = state.range(0) != 0;
    scene.settings.SetSettingChecked("enablechangepreview", changePreview);
    StatusLog log;
    QWidget window;
    auto* before = new app::PreviewPane("Before", &window);
    auto* after = new app::PreviewPane("After", &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(after);
    app::FullScreenPreview fullScreen(&window);
    QThreadPool pool;
    app::BackgroundTask previews(pool), loads(pool);
    app::PreviewController controller(scene.settings, scene.list, log, previews, loads, before, after, &fullScreen,
                                      &window);
    window.resize(300, 500);
    window.show();
    QApplication::processEvents();

    for (auto _ : state) {
        QEventLoop wait;
        QObject::connect(&controller, &app::PreviewController::PreviewShown, &wait, &QEventLoop::quit);
        controller.CellClicked(0, 1);
        wait.exec();
        before->Picture()->repaint();
        after->Picture()->repaint();
        if ((changePreview ? after : before)->Image().isNull()) state.SkipWithError("a pane stayed empty");
        // The full-screen copy is still being made; the next click waits for
        // nothing of this one.
        state.PauseTiming();
        while (controller.Busy()) QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["after_width"] = after->Image().width();
}
BENCHMARK(BM_PreviewClickToPanes)
    ->ArgName("changepreview")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The core's part alone: load, stages and the pane copy, without the window.
// Arguments: "Enable Change Preview" (1 or 0), the pane width (0: the full
// decode a display-only preview took before it was reduced).
void BM_PreviewRowCore(benchmark::State& state) {
    Scene& scene = TheScene();
    const bool changePreview = state.range(0) != 0;
    scene.settings.SetSettingChecked("enablechangepreview", changePreview);
    StatusLog log;
    Previewer previewer(log);
    for (auto _ : state) {
        const PreviewResult r =
            previewer.PreviewRow(scene.list, 0, 1, scene.settings, static_cast<int>(state.range(1)));
        if (r.outcome != (changePreview ? PreviewOutcome::Processed : PreviewOutcome::SourceOnly))
            state.SkipWithError("the preview failed");
    }
}
BENCHMARK(BM_PreviewRowCore)
    ->ArgNames({"changepreview", "pane"})
    ->Args({1, 264})
    ->Args({0, 264})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_RunRowSameImage(benchmark::State& state) {
    Scene& scene = TheScene();
    RunObserver quiet;
    BatchRunner runner(scene.settings, scene.list, quiet);
    for (auto _ : state) {
        runner.StartBatch();
        if (runner.LastRun().written != 1) state.SkipWithError("the row was not written");
    }
}
BENCHMARK(BM_RunRowSameImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace mirovane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
