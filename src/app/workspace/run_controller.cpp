/*
 * Adapts the core's BatchRunner to the window. The controller is the runner's observer, and it
 * turns each observer call into a signal that carries Qt types (QString, QImage) instead of core
 * ones. Start hands StartBatch to the background task. active_ is set on the window's thread and
 * cleared on the task's thread once the run returns. The contact-sheet calls feed a gallery that
 * is set from outside, and they do nothing while none is set.
 */
#include "app/workspace/run_controller.h"

#include "app/bridge/raster_image.h"
#include "app/workspace/background_task.h"

namespace mirovane::app {

RunController::RunController(Settings& settings, ImageList& list, BackgroundTask& task)
    : runner_(settings, list, *this), task_(task) {
    // PreviewPanel and RunSummary travel in signals emitted from the run's thread, and a queued
    // connection can carry a type only once it is registered.
    qRegisterMetaType<mirovane::PreviewPanel>("mirovane::PreviewPanel");
    qRegisterMetaType<mirovane::RunSummary>("mirovane::RunSummary");
    runner_.Log().SetListener([this](const std::string&) { emit LogChanged(); });
}

bool RunController::Start() {
    if (active_) return false;
    active_ = true;
    // A fresh job brings a fresh stop request: a stop asked for before this
    // run never reaches it.
    task_.Start([this](std::stop_token stop, BackgroundTask::Generation) {
        try {
            runner_.StartBatch(stop);
        } catch (const std::exception& e) {
            emit ErrorRequested(QString::fromStdString(e.what()));
        }
        // This is cleared before Finished, so a handler that reads isprocessing() sees false. It
        // is also cleared after a throwing StartBatch, once ErrorRequested has gone out.
        active_ = false;
        emit Finished();
    });
    return true;
}

void RunController::RequestStop() {
    task_.RequestStop();
}

void RunController::Progress(int position, int maximum) {
    emit ProgressChanged(position, maximum);
}

void RunController::Message(const std::string& text) {
    emit MessageRequested(QString::fromStdString(text));
}

void RunController::ErrorMessage(const std::string& text) {
    emit ErrorRequested(QString::fromStdString(text));
}

void RunController::FocusSelectFolder() {
    emit FocusSelectFolderRequested();
}

void RunController::PanelCaption(PreviewPanel panel, const std::string& caption) {
    emit PanelCaptionChanged(panel, QString::fromStdString(caption));
}

void RunController::PreviewImage(PreviewPanel panel, const Raster& copy) {
    // The core Raster is converted to a QImage here, on the run's thread, before it leaves in the
    // signal.
    emit PreviewImageReady(panel, ToQImage(copy));
}

void RunController::FullScreenImage(const Raster& image) {
    emit FullScreenImageReady(ToQImage(image));
}

void RunController::ClearContactSheet() {
    if (gallery_) gallery_->Clear();
}

void RunController::AddToContactSheet(int, const WorkImage& image, const std::string& outputName) {
    // The row index is not used; the gallery keeps the images in the order the calls arrive.
    if (gallery_) gallery_->Add(image.raster(), outputName);
}

void RunController::RowFailed(int, const CoreError& error) {
    // The line above says which step failed; this one says why. A missing
    // source is passed over without a word.
    if (error.Kind() != ErrorKind::Missing) runner_.Log().Add(error.what());
}

void RunController::PrintContactSheet() {
    emit ContactSheetPrintRequested();
}

void RunController::Finished(RunSummary summary) {
    emit Summarised(summary);
}

}  // namespace mirovane::app
