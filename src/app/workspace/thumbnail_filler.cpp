#include "app/workspace/thumbnail_filler.h"

#include <memory>
#include <vector>

#include "app/list/image_grid.h"
#include "app/list/image_grid_model.h"
#include "app/workspace/background_task.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/thumbnail.h"

namespace mirovane::app {

ThumbnailFiller::ThumbnailFiller(ImageGrid* grid, BackgroundTask& task, QObject* parent)
    : QObject(parent), grid_(grid), task_(task) {
    timer_.setInterval(kPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailFiller::Tick);
}

void ThumbnailFiller::Tick() {
    const ImageList& list = grid_->GridModel()->list();
    // Rows a taller grid reveals below the last filled one count as a move too.
    if (list.Count() != list.Lastcount() || grid_->FirstVisibleRow() != list.Lastpos() ||
        grid_->LastVisibleRow() > list.LastVisible())
        FillVisibleRows();
}

void ThumbnailFiller::Invalidate() {
    task_.Cancel();
    ispopulateview_ = false;
}

void ThumbnailFiller::FillVisibleRows() {
    ImageList& list = grid_->GridModel()->list();
    if (list.Count() == 0 || ispopulateview_) return;
    ispopulateview_ = true;
    const int first = grid_->FirstVisibleRow();
    const int last = grid_->LastVisibleRow();
    list.SetVisibleRows(first, last);
    std::vector<ImageEntry> rows;
    for (int row = first; row >= 0 && row <= last; ++row) rows.push_back(list.Row(row));
    // An older fill has been superseded: it stops where it is, even inside
    // the decode of a large picture.
    task_.Start(
        [this, &list, first, rows = std::move(rows)](std::stop_token stop, BackgroundTask::Generation generation) {
            for (size_t i = 0; i < rows.size() && !stop.stop_requested(); ++i) {
                std::optional<Raster> made;
                try {
                    made = MakeThumbnail(rows[i].SourcePath());
                } catch (const CancelledError&) {
                    return;  // superseded: a newer fill reports instead
                }
                // The picture goes to the row by its id, wherever it is now; the
                // grid hears of it from the list.
                list.SetThumbOf(rows[i].id, made ? std::make_shared<const Raster>(std::move(*made))
                                                 : std::shared_ptr<const Raster>());
            }
            task_.Post(generation, [this, first] {
                ImageList& rows = grid_->GridModel()->list();
                rows.SetThumbnailMark(first, rows.Count());
                ispopulateview_ = false;
                emit Filled();
            });
        });
}

}  // namespace mirovane::app
