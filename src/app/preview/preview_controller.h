#pragma once
// PreviewController: the before/after preview in the window. It turns grid
// clicks and arrow keys into previews of the current row (`crow`), runs them
// as background tasks on a WorkImage of their own, shows the newest
// result in the panes and the full-screen view, and serves the panes' pop-up
// menus ("Full Screen Preview", "Set Crop Dimension"). A newer request
// supersedes a preview still running: its result is dropped, never shown.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "core/batch/run_driver.h"
#include "core/preview/preview.h"

class QTableView;
class QAction;
class QMenu;

namespace mirovane {
class ImageList;
class Settings;
class StatusLog;
}  // namespace mirovane

namespace mirovane::app {

class BackgroundTask;
class FullScreenPreview;
class ImagePane;
class PreviewPane;

class PreviewController : public QObject {
    Q_OBJECT
public:
    // `previews` runs the previews, `loads` the full-screen loads.
    PreviewController(Settings& settings, ImageList& list, StatusLog& log, BackgroundTask& previews,
                      BackgroundTask& loads, PreviewPane* before, PreviewPane* after, FullScreenPreview* fullScreen,
                      QWidget* window);
    ~PreviewController() override;

    // Clicks and released Up/Down keys of this grid preview rows.
    void AttachGrid(QTableView* grid);

    int crow() const { return crow_; }
    const QString& pfilename() const { return pfilename_; }
    const QString& afilename() const { return afilename_; }
    // A run shares both names with the preview.
    void SetPfilename(const QString& path) { pfilename_ = path; }
    void SetAfilename(const QString& path) { afilename_ = path; }

    QMenu* BeforeMenu() const { return beforeMenu_; }
    QMenu* AfterMenu() const { return afterMenu_; }
    QAction* BeforeFullScreenAction() const { return beforeFullScreen_; }
    QAction* SetCropAction() const { return setCrop_; }
    QAction* AfterFullScreenAction() const { return afterFullScreen_; }

    // The panes' width in pixels, from any thread (a run scales its copies to twice it).
    int PaneWidth() const { return paneWidth_; }

    // True while a preview or a full-screen load is on its way.
    bool Busy() const;

public slots:
    // A click on the cell (row, column) of the grid.
    void CellClicked(int row, int column);
    // A key released in the grid itself; only Up and Down do something.
    void KeyReleased(int key);
    // The image list was cleared: no current row, no selection in "Before".
    void ListCleared();
    // The grid menu's "Preview".
    void PreviewSelectedFile();
    // "Enable Change Preview" became unticked.
    void ChangePreviewUnticked();

    // A run's display updates.
    void ShowRunCaption(mirovane::PreviewPanel panel, const QString& caption);
    void ShowRunImage(mirovane::PreviewPanel panel, const QImage& image);
    void ShowRunFullScreenImage(const QImage& image);

    // The pane menus' commands.
    void BeforeFullScreen();
    void SetCropFromSelection();
    void AfterFullScreen();

signals:
    // A preview's result (or the full-screen load) has been shown; for tests
    // and the benchmark.
    void PreviewShown();
    void FullScreenShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown;
    void PreviewRow(int column);
    // The keyboard focus is in an editor inside the grid.
    bool EditingInGrid() const;
    void Show(const Shown& shown);
    void PrepareBeforeMenu();
    void PrepareAfterMenu();

    Settings& settings_;
    ImageList& list_;
    PreviewPane* before_;
    PreviewPane* after_;
    FullScreenPreview* fullScreen_;
    QPointer<ImagePane> afterPicture_;  // watched for its width
    QPointer<QWidget> window_;
    QPointer<QTableView> grid_;

    int crow_ = -1;
    std::optional<int> rowAtPress_;  // the grid's current row when a key went down
    QString pfilename_, afilename_;
    std::atomic<int> paneWidth_{0};
    bool shownProcessed_ = false;  // the newest preview filled the after pane

    QMenu* beforeMenu_;
    QMenu* afterMenu_;
    QAction* beforeFullScreen_;
    QAction* setCrop_;
    QAction* afterFullScreen_;

    BackgroundTask& previews_;
    BackgroundTask& fullScreenLoads_;
    // One preview at a time: a newer one waits, off the window's thread, for
    // the superseded one to stop.
    std::mutex previewerMutex_;
    std::unique_ptr<Previewer> previewer_;
};

}  // namespace mirovane::app
