#include "app/workspace/thumbnail_filler.h"

#include <memory>
#include <string>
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
    std::vector<RowId> ids;
    std::vector<std::string> paths;
    for (int row = first; row >= 0 && row <= last; ++row) {
        const ImageEntry entry = list.Row(row);
        ids.push_back(entry.id);
        paths.push_back(entry.SourcePath());
    }
    // An older fill has been superseded: it stops where it is, even inside
    // the decode of a large picture.
    task_.Start([this, &list, first, ids = std::move(ids), paths = std::move(paths)](
                    std::stop_token, BackgroundTask::Generation generation) {
        try {
            // The rows are made on every core, from the top of the screen down;
            // each picture goes to its row by the row's id as soon as it is
            // made, wherever the row is now, and the grid hears of it from the list.
            MakeThumbnails(paths, [&list, &ids](size_t i, std::optional<Raster> made) {
                list.SetThumbOf(
                    ids[i], made ? std::make_shared<const Raster>(std::move(*made)) : std::shared_ptr<const Raster>());
            });
        } catch (const CancelledError&) {
            return;  // superseded: a newer fill reports instead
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
