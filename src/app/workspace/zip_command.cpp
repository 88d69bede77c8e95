/*
 * Runs the Zip Originals command. It refuses an empty list, asks for the archive path with a
 * suggested name built from the local time, copies the source paths, and then zips them on the
 * background task. Progress is counted per mille: each fraction ZipFiles reports becomes a 0..1000
 * position, posted back with the job's generation. Finished then clears busy_, fills the bar,
 * shows any error and emits Done. A cancel returns without posting Finished.
 */
#include "app/workspace/zip_command.h"

#include <QDateTime>
#include <QWidget>
#include <ctime>
#include <string>
#include <vector>

#include "app/window/dialogs.h"
#include "app/workspace/background_task.h"
#include "core/batch/zip_originals.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"

namespace mirovane::app {

namespace {

const char* const kZipDialogTitle = "Zip Originals In";
const char* const kZipFilter = "*.zip|*.zip";

std::string SuggestedName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    return SuggestedBackupName(local);
}

}  // namespace

ZipCommand::ZipCommand(ImageList& list, BackgroundTask& task, QWidget* window)
    : QObject(window), list_(list), task_(task), window_(window) {}

void ZipCommand::Run() {
    // While an archive is being written, a second Run does nothing.
    if (busy_) return;
    if (list_.Count() == 0) {
        Inform(window_, QString::fromUtf8(kNoPhotos));
        return;
    }
    const QString archive = AskSaveFile(window_, QString::fromUtf8(kZipDialogTitle), QString::fromUtf8(kZipFilter),
                                        QStringLiteral("zip"), QString::fromStdString(SuggestedName()));
    if (archive.isEmpty()) return;

    // The rows as they are now; the worker never touches the list.
    std::vector<std::string> sources;
    for (int i = 0; i < list_.Count(); ++i) sources.push_back(list_.Row(i).SourcePath());
    busy_ = true;
    emit BusyChanged(true);
    emit Progress(0, 1000);
    task_.Start([this, sources = std::move(sources), path = archive.toStdString()](
                    std::stop_token, BackgroundTask::Generation generation) {
        QString error;
        try {
            ZipFiles(sources, path, [this, generation](double fraction) {
                // Truncates: 0.5 gives 500 and 0.9996 gives 999; only Finished shows 1000.
                const int position = static_cast<int>(fraction * 1000);
                task_.Post(generation, [this, position] { emit Progress(position, 1000); });
            });
        } catch (const CancelledError&) {
            return;  // the program ends; no archive is left behind
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // Posted for success and failure alike; an empty error means the archive was written.
        task_.Post(generation, [this, error] { Finished(error); });
    });
}

void ZipCommand::Finished(const QString& error) {
    busy_ = false;
    emit Progress(1000, 1000);
    emit BusyChanged(false);
    if (!error.isEmpty()) ShowError(window_, error);
    emit Done(error);
}

}  // namespace mirovane::app
