#include "app/workspace/zip_command.h"

#include <QDateTime>
#include <QWidget>
#include <ctime>
#include <string>
#include <vector>

#include "app/window/dialogs.h"
#include "core/batch/zip_originals.h"
#include "core/imagelist/image_list.h"

namespace mirovane::app {

namespace {

const char* const kZipDialogTitle = "Zip Originals In";
const char* const kZipFilter = "*.zip|*.zip";

std::string SuggestedName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SuggestedBackupName(local);
}

}  // namespace

ZipCommand::ZipCommand(ImageList& list, QWidget* window) : QObject(window), list_(list), window_(window) {}

ZipCommand::~ZipCommand() {
    if (worker_.joinable()) worker_.join();
}

void ZipCommand::Run() {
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
    if (worker_.joinable()) worker_.join();
    busy_ = true;
    emit BusyChanged(true);
    emit Progress(0, 1000);
    worker_ = std::thread([this, sources = std::move(sources), path = archive.toStdString()] {
        QString error;
        try {
            ZipFiles(sources, path, [this](double fraction) {
                const int position = static_cast<int>(fraction * 1000);
                QMetaObject::invokeMethod(
                    this, [this, position] { emit Progress(position, 1000); }, Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, error] { Finished(error); }, Qt::QueuedConnection);
    });
}

void ZipCommand::Finished(const QString& error) {
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    emit Progress(1000, 1000);
    emit BusyChanged(false);
    if (!error.isEmpty()) ShowError(window_, error);
    emit Done(error);
}

}  // namespace mirovane::app
