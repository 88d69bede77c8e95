/*
 * Fills the pictures of the grid's visible rows on one worker thread at a time. Tick starts a fill
 * when the list's count or first visible row differs from the list's marks. Each fill copies its
 * rows' paths, decodes them off the GUI thread and posts every result back through queued calls. A
 * shared generation counter ties the worker and its posted calls to one fill. Invalidate, a newer
 * fill or destruction bumps it, which stops the worker at its next row and drops whatever results
 * are still queued.
 */
#include "app/thumbnail_filler.h"

#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "app/image_grid.h"
#include "app/image_grid_model.h"
#include "app/preview/raster_image.h"
#include "core/imagelist/thumbnail.h"

namespace mirovane::app {

ThumbnailFiller::ThumbnailFiller(ImageGrid* grid, QObject* parent) : QObject(parent), grid_(grid) {
    // The timer only gets its interval and slot here; it runs once StartTimer is called.
    timer_.setInterval(kPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailFiller::Tick);
}

ThumbnailFiller::~ThumbnailFiller() {
    // Bumping the generation ends the worker's loop at its next row check, so the join waits for
    // at most the decode in progress.
    ++generation_;
    JoinWorker();
}

void ThumbnailFiller::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void ThumbnailFiller::Tick() {
    const ImageList& list = grid_->GridModel()->list();
    if (list.Count() != list.Lastcount() || grid_->FirstVisibleRow() != list.Lastpos()) FillVisibleRows();
}

void ThumbnailFiller::Invalidate() {
    ++generation_;
    ispopulateview_ = false;
}

void ThumbnailFiller::FillVisibleRows() {
    ImageList& list = grid_->GridModel()->list();
    // While a fill is in flight, further calls return at once; only the fill's completion or
    // Invalidate lets the next one start.
    if (list.Count() == 0 || ispopulateview_) return;
    ispopulateview_ = true;
    const int first = grid_->FirstVisibleRow();
    const int last = grid_->LastVisibleRow();
    list.SetVisibleRows(first, last);
    std::vector<std::string> paths;
    // A negative first row adds no path. For example, rows 3 to 7 give five paths, and path i
    // belongs to row 3 + i.
    for (int row = first; row >= 0 && row <= last; ++row) paths.push_back(list.Row(row).SourcePath());
    const unsigned generation = ++generation_;
    // An older fill has been superseded; it stops at its next row.
    JoinWorker();
    worker_ = std::thread([this, first, generation, paths = std::move(paths)] {
        for (size_t i = 0; i < paths.size() && generation_ == generation; ++i) {
            std::optional<Raster> made = MakeThumbnail(paths[i]);
            std::shared_ptr<const Raster> picture =
                made ? std::make_shared<const Raster>(std::move(*made)) : std::shared_ptr<const Raster>();
            // A failed decode still posts a null picture and an empty image, so the row is set to
            // empty rather than skipped.
            QImage image = picture ? ToQImage(*picture) : QImage();
            const int row = first + static_cast<int>(i);
            QMetaObject::invokeMethod(
                this,
                [this, row, generation, picture, image] {
                    if (generation_ != generation) return;
                    ImageGridModel* model = grid_->GridModel();
                    // Rows removed after the fill began are skipped rather than written past the
                    // model's end.
                    if (row >= model->rowCount()) return;
                    model->list().SetThumb(row, picture);
                    // The QPixmap is made here on the GUI thread; the worker only builds the
                    // QImage.
                    model->SetThumbnail(row, QPixmap::fromImage(image));
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, first, generation] {
                if (generation_ != generation) return;
                ImageList& rows = grid_->GridModel()->list();
                // Records the fill's first row and the current count, which Tick later compares
                // against.
                rows.SetThumbnailMark(first, rows.Count());
                ispopulateview_ = false;
                emit Filled();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace mirovane::app
