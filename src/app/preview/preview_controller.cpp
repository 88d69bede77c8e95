#include "app/preview/preview_controller.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include "app/bridge/raster_image.h"
#include "app/preview/full_screen_preview.h"
#include "app/preview/image_pane.h"
#include "app/preview/preview_pane.h"
#include "app/preview/zoom_view.h"
#include "app/window/dialogs.h"
#include "app/workspace/background_task.h"
#include "core/batch/load_source.h"
#include "core/imagelist/image_list.h"
#include "core/preview/pane_commands.h"
#include "core/settings/settings.h"

namespace mirovane::app {

// A preview's result as the window shows it: the rasters already turned into
// Qt images on the worker's thread.
struct PreviewController::Shown {
    PreviewResult result;
    QImage before, after;
    QSize sourceSize;  // of the source the before pane's copy stands for
};

PreviewController::PreviewController(Settings& settings, ImageList& list, StatusLog& log, BackgroundTask& previews,
                                     BackgroundTask& loads, PreviewPane* before, PreviewPane* after,
                                     FullScreenPreview* fullScreen, QWidget* window)
    : QObject(window),
      settings_(settings),
      list_(list),
      before_(before),
      after_(after),
      fullScreen_(fullScreen),
      afterPicture_(after->Picture()),
      window_(window),
      beforeMenu_(new QMenu(before)),
      afterMenu_(new QMenu(after)),
      beforeFullScreen_(beforeMenu_->addAction("Full Screen Preview")),
      setCrop_(beforeMenu_->addAction("Set Crop Dimension")),
      afterFullScreen_(afterMenu_->addAction("Full Screen Preview")),
      previews_(previews),
      fullScreenLoads_(loads),
      previewer_(std::make_unique<Previewer>(log)) {
    connect(beforeFullScreen_, &QAction::triggered, this, &PreviewController::BeforeFullScreen);
    connect(setCrop_, &QAction::triggered, this, &PreviewController::SetCropFromSelection);
    connect(afterFullScreen_, &QAction::triggered, this, &PreviewController::AfterFullScreen);
    connect(beforeMenu_, &QMenu::aboutToShow, this, &PreviewController::PrepareBeforeMenu);
    connect(afterMenu_, &QMenu::aboutToShow, this, &PreviewController::PrepareAfterMenu);

    before_->Picture()->SetSelectable(true);
    for (PreviewPane* pane : {before_, after_}) {
        QMenu* menu = pane == before_ ? beforeMenu_ : afterMenu_;
        ImagePane* picture = pane->Picture();
        picture->setContextMenuPolicy(Qt::CustomContextMenu);
        picture->installEventFilter(this);
        connect(picture, &QWidget::customContextMenuRequested, menu,
                [menu, picture](const QPoint& at) { menu->popup(picture->mapToGlobal(at)); });
    }
}

PreviewController::~PreviewController() = default;

void PreviewController::AttachGrid(QTableView* grid) {
    grid_ = grid;
    connect(grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { CellClicked(index.row(), index.column()); });
    grid->installEventFilter(this);
}

bool PreviewController::Busy() const {
    return previews_.Busy() || fullScreenLoads_.Busy();
}

bool PreviewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && !EditingInGrid()) {
        if (event->type() == QEvent::KeyPress) rowAtPress_ = grid_->currentIndex().row();
        if (event->type() == QEvent::KeyRelease) KeyReleased(static_cast<QKeyEvent*>(event)->key());
    }
    // The panes may go before this controller when the window is destroyed:
    // the picture is known by a guarded pointer, never through the pane.
    if (watched == afterPicture_ && event->type() == QEvent::Resize) paneWidth_ = afterPicture_->width();
    return QObject::eventFilter(watched, event);
}

void PreviewController::CellClicked(int row, int column) {
    if (list_.Count() == 0) return;
    crow_ = row;
    PreviewRow(column);
}

bool PreviewController::EditingInGrid() const {
    // A key an in-place editor leaves unused still reaches the grid.
    const QWidget* focus = QApplication::focusWidget();
    return grid_ && focus && focus != grid_ && grid_->isAncestorOf(focus);
}

void PreviewController::KeyReleased(int key) {
    if (list_.Count() == 0 || (key != Qt::Key_Up && key != Qt::Key_Down)) return;
    // When the grid moved its current row as the key went down, the preview
    // follows the row the user sees marked.
    const int current = grid_ ? grid_->currentIndex().row() : -1;
    const bool moved = rowAtPress_ && *rowAtPress_ != current;
    rowAtPress_.reset();
    if (moved && current >= 0 && current < list_.Count()) {
        crow_ = current;
        PreviewRow(0);
    } else if (key == Qt::Key_Up && crow_ > 0) {
        --crow_;
        PreviewRow(0);
    } else if (key == Qt::Key_Down && crow_ < list_.Count() - 1) {
        ++crow_;
        PreviewRow(0);
    }
}

void PreviewController::PreviewRow(int column) {
    // Whatever is still on its way belongs to an older request.
    previews_.Cancel();
    before_->ClearImage();
    after_->ClearImage();
    before_->setTitle("Before ");
    after_->setTitle("After ");
    if (!IsPreviewColumn(column) || crow_ < 0 || crow_ >= list_.Count()) return;

    // The stages read a copy, so that the window may go on editing the store.
    auto snapshot = std::make_shared<Settings>(settings_);
    const int paneWidth = paneWidth_;
    // The row as it is now: a Delete while the preview runs changes nothing of it.
    const int row = crow_;
    const ImageEntry entry = list_.Row(row);
    previews_.Start(
        [this, snapshot, paneWidth, entry, row, column](std::stop_token stop, BackgroundTask::Generation generation) {
            const std::lock_guard one(previewerMutex_);
            if (stop.stop_requested()) return;
            auto shown = std::make_shared<Shown>();
            Raster processed;
            try {
                // The before pane is given a copy twice its width and the source's size.
                shown->result = previewer_->PreviewEntry(entry, row, column, *snapshot, paneWidth, stop,
                                                         [&](const Raster& source, int fileWidth, int fileHeight) {
                                                             shown->before = DisplayImage(source, 2 * paneWidth);
                                                             shown->sourceSize = QSize(fileWidth, fileHeight);
                                                         });
                if (shown->result.outcome == PreviewOutcome::Superseded || stop.stop_requested()) return;
                shown->after = ToQImage(shown->result.after);
            } catch (const std::exception& e) {
                // Out of memory for the copies, say: reported like a stage error.
                shown->result.outcome = PreviewOutcome::StageFailed;
                shown->result.error = e.what();
                shown->before = QImage();
            }
            processed = std::move(shown->result.processed);
            shown->result.after = Raster();
            previews_.Post(generation, [this, shown] { Show(*shown); });
            if (processed.Empty() || stop.stop_requested()) return;

            // The full-screen view's copy follows the panes: converting the
            // full-size result need not hold them up.
            auto full = std::make_shared<QImage>();
            try {
                *full = ToQImage(processed);
            } catch (const std::exception&) {
                return;  // the view keeps what it had
            }
            previews_.Post(generation, [this, full] {
                if (shownProcessed_) fullScreen_->SetImage(*full);
            });
        });
}

void PreviewController::Show(const Shown& shown) {
    const PreviewResult& r = shown.result;
    if (r.outcome == PreviewOutcome::Nothing || r.outcome == PreviewOutcome::Cleared) {
        emit PreviewShown();
        return;
    }
    pfilename_ = QString::fromStdString(r.pfilename);
    if (r.outcome != PreviewOutcome::LoadFailed) {
        before_->setTitle(QString::fromStdString(r.beforeCaption));
        before_->SetImage(shown.before, shown.sourceSize);
    }
    // Unticked while the preview ran: the after pane stays empty.
    const bool changePreview = settings_.SettingChecked("enablechangepreview");
    shownProcessed_ = r.outcome == PreviewOutcome::Processed && changePreview;
    if (shownProcessed_) {
        afilename_ = QString::fromStdString(r.afilename);
        after_->setTitle(QString::fromStdString(r.afterCaption));
        after_->SetImage(shown.after);
    }
    emit PreviewShown();
    if (r.outcome == PreviewOutcome::StageFailed) ShowError(window_, QString::fromStdString(r.error));
}

void PreviewController::PreviewSelectedFile() {
    const int paneWidth = paneWidth_;
    previews_.Start([this, paneWidth](std::stop_token, BackgroundTask::Generation generation) {
        auto file = std::make_shared<PreviewFileResult>(PreviewFile(list_, 2 * paneWidth));
        if (!file->loaded) return;
        QImage display;
        try {
            display = DisplayImage(file->image, 2 * paneWidth);
        } catch (const std::exception&) {
            return;  // treated like a file that cannot be loaded
        }
        const QSize size(file->fileWidth, file->fileHeight);
        file->image = Raster();
        previews_.Post(generation, [this, file, display, size] {
            before_->setTitle(QString::fromStdString(file->caption));
            before_->SetImage(display, size);
            emit PreviewShown();
        });
    });
}

void PreviewController::ListCleared() {
    crow_ = -1;
    before_->Picture()->ClearSelection();
}

void PreviewController::ChangePreviewUnticked() {
    after_->ClearImage();
    after_->setTitle("After ");
}

void PreviewController::ShowRunCaption(PreviewPanel panel, const QString& caption) {
    (panel == PreviewPanel::Before ? before_ : after_)->setTitle(caption);
}

void PreviewController::ShowRunImage(PreviewPanel panel, const QImage& image) {
    (panel == PreviewPanel::Before ? before_ : after_)->SetImage(image);
}

void PreviewController::ShowRunFullScreenImage(const QImage& image) {
    fullScreen_->SetImage(image);
}

void PreviewController::PrepareBeforeMenu() {
    beforeFullScreen_->setEnabled(BeforeFullScreenEnabled(pfilename_.toStdString(), before_->Picture()->IsEmpty()));
    setCrop_->setEnabled(before_->Picture()->HasSelection());
}

void PreviewController::PrepareAfterMenu() {
    afterFullScreen_->setEnabled(
        AfterFullScreenEnabled(afilename_.toStdString(), after_->Picture()->IsEmpty(), afterFullScreen_->isEnabled()));
}

void PreviewController::BeforeFullScreen() {
    const std::string path = pfilename_.toStdString();
    const QSize view = fullScreen_->size();
    // A newer request ends this load where it is.
    fullScreenLoads_.Start([this, path, view](std::stop_token stop, BackgroundTask::Generation generation) {
        // The first paint needs only what fills the window; the full picture
        // follows for zooming in.
        for (const bool firstPaint : {true, false}) {
            WorkImage image;
            try {
                LoadSource(path, image, firstPaint ? DisplayMinimum(view.width(), view.height()) : MinimumSize{});
            } catch (const std::exception&) {
                return;  // no message: the window just does not open
            }
            if (image.Empty() || stop.stop_requested()) return;
            std::shared_ptr<QImage> shown;
            try {
                shown = std::make_shared<QImage>(ToQImage(image.raster()));
            } catch (const std::exception&) {
                return;
            }
            fullScreenLoads_.Post(generation, [this, shown, path, firstPaint] {
                if (!firstPaint) return fullScreen_->View()->SharpenImage(*shown);
                fullScreen_->SetImage(*shown);
                fullScreen_->ShowWith(QString::fromStdString(BeforeFullScreenCaption(path)));
                emit FullScreenShown();
            });
            if (image.params.shrunkFromWidth == 0) return;  // already the full picture
        }
    });
}

void PreviewController::SetCropFromSelection() {
    const auto selection = before_->Picture()->Selection();
    if (selection) SetCropDimension(settings_, *selection);
}

void PreviewController::AfterFullScreen() {
    // A before load still on its way must not replace what this shows.
    fullScreenLoads_.Cancel();
    fullScreen_->ShowWith(QString::fromStdString(AfterFullScreenCaption(afilename_.toStdString())));
    emit FullScreenShown();
}

}  // namespace mirovane::app
