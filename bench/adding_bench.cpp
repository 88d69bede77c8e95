// Adding 10 000 files in nested folders to the real window by a drop: the
// time until every row is listed, and the longest gap between two turns of
// the window's event loop meanwhile (counters "rows" and "longest_gap_ms").
// Run under QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/window/main_window.h"
#include "support/temp_folder.h"

namespace {

// `prefix` followed by `n` and `suffix` (appended: GCC 12 warns falsely of
// overlapping copies in "text" + std::string).
std::string Numbered(const char* prefix, int n, const char* suffix = "") {
    std::string name = prefix;
    name += std::to_string(n);
    name += suffix;
    return name;
}

// 10 000 small files, 100 per folder, in folders three levels deep.
void MakeTree(const mirovane::testing::TempFolder& root) {
    for (int i = 0; i < 10000; ++i) {
        const int folder = i / 100;
        const std::filesystem::path dir =
            root.Path() / Numbered("a", folder % 4) / Numbered("b", folder % 5) / Numbered("c", folder);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / Numbered("photo", i, ".jpg")) << "x";
    }
}

void BM_AddTenThousandFiles(benchmark::State& state) {
    mirovane::testing::TempFolder config;
    qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config.Path().string()));
    mirovane::testing::TempFolder tree;
    MakeTree(tree);
    qint64 longest = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<mirovane::app::MainWindow>();
        window->show();
        QApplication::processEvents();
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start(1);
        state.ResumeTiming();
        clock.start();
        window->DropPaths({QString::fromStdString(tree.Dir())});
        while (window->IsAdding()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        beat.stop();
        rows = window->list().Count();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["longest_gap_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_AddTenThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
