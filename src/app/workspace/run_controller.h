#pragma once
// A batch run from the window: Start hands the core's BatchRunner to the
// run's background task; what the run reports comes back to the window as
// queued signals. Stop only requests a stop on the run's stop token.

#include <QImage>
#include <QObject>
#include <atomic>

#include "core/batch/contact_sheet.h"
#include "core/batch/run_driver.h"

namespace mirovane::app {

class BackgroundTask;

class RunController : public QObject, public RunObserver {
    Q_OBJECT
public:
    RunController(Settings& settings, ImageList& list, BackgroundTask& task);

    // The Start command: false (nothing started) while a run is in progress.
    bool Start();
    // The Stop command (and File > Exit).
    void RequestStop();
    // From the moment Start hands over until the run has returned.
    bool isprocessing() const { return active_; }

    BatchRunner& Runner() { return runner_; }
    StatusLog& Log() { return runner_.Log(); }
    // The preview panes' width, read by the run for the copies it hands over.
    void SetPreviewWidth(int width) { previewWidth_ = width; }
    // Where a run collects its contact sheet (fed from the run's thread).
    void SetContactSheetGallery(ContactSheetGallery* gallery) { gallery_ = gallery; }

signals:
    void ProgressChanged(int position, int maximum);
    void MessageRequested(const QString& text);
    void ErrorRequested(const QString& text);
    void FocusSelectFolderRequested();
    void PanelCaptionChanged(mirovane::PreviewPanel panel, const QString& caption);
    void PreviewImageReady(mirovane::PreviewPanel panel, const QImage& image);
    void FullScreenImageReady(const QImage& image);
    // The run ended without a stop and wants its contact sheet printed.
    void ContactSheetPrintRequested();
    // The status log has new lines (from either thread).
    void LogChanged();
    // The run has returned; isprocessing() is false again.
    void Finished();
    // How a run that started went (before Finished; none for a refused start).
    void Summarised(const mirovane::RunSummary& summary);

private:
    void Progress(int position, int maximum) override;
    void Message(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;
    void FocusSelectFolder() override;
    void PanelCaption(PreviewPanel panel, const std::string& caption) override;
    int PreviewWidth() const override { return previewWidth_; }
    void PreviewImage(PreviewPanel panel, const Raster& copy) override;
    void FullScreenImage(const Raster& image) override;
    void ClearContactSheet() override;
    void AddToContactSheet(int row, const WorkImage& image, const std::string& outputName) override;
    void PrintContactSheet() override;
    void RowFailed(int row, const CoreError& error) override;
    void Finished(RunSummary summary) override;

    BatchRunner runner_;
    BackgroundTask& task_;
    std::atomic<bool> active_{false};
    std::atomic<int> previewWidth_{0};
    ContactSheetGallery* gallery_ = nullptr;
};

}  // namespace mirovane::app
