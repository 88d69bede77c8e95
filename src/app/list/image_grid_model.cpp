/*
 * Mirrors an ImageList as a Qt table model by registering as the list's listener. The list reports
 * inserted, removed and changed rows, and these are applied to pictures_, a per-row cache whose
 * size is the row count the view sees. Reports from other threads are queued under movesMutex_ and
 * replayed in order on the model's thread. Pending moves are flushed before the model acts on the
 * list, so row numbers agree. changing_ marks the model's own announcements, and same-thread
 * reports are ignored meanwhile.
 */
#include "app/list/image_grid_model.h"

#include <QSize>
#include <QThread>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/bridge/raster_image.h"

namespace mirovane::app {

namespace {

Column FieldOf(int column) {
    switch (column) {
        case ImageGridModel::FilenameColumn:
            return Column::Col_Filename;
        case ImageGridModel::NewFilenameColumn:
            return Column::Col_NewFilename;
        case ImageGridModel::OrientationColumn:
            return Column::Col_Orientation;
        case ImageGridModel::CaptionColumn:
            return Column::Col_Caption;
        case ImageGridModel::FilePathColumn:
            return Column::Col_FilePath;
        default:
            return Column::Col_ActualPath;
    }
}

}  // namespace

ImageGridModel::ImageGridModel(ImageList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {
    pictures_.resize(static_cast<size_t>(list_.Count()));
    // From here on, the list calls RowsInserted, RowsRemoved and RowChanged on this model.
    list_.SetListener(this);
}

ImageGridModel::~ImageGridModel() {
    // Calls still queued for this model are dropped with it.
    list_.SetListener(nullptr);
}

void ImageGridModel::AppendRows(std::vector<ImageEntry> entries) {
    if (entries.empty()) return;
    // Moves queued from other threads are shown first, so rowCount matches the list before the new
    // rows are numbered.
    ShowPendingMoves();
    const int first = rowCount();
    const int count = static_cast<int>(entries.size());
    // One announcement for the whole batch: the list's own reports of these
    // rows, one per row, are ignored while changing_ is set.
    changing_ = true;
    beginInsertRows({}, first, first + count - 1);
    for (ImageEntry& e : entries) list_.Append(std::move(e));
    // Pictures grow at the end, one empty picture per entry.
    pictures_.resize(pictures_.size() + entries.size());
    endInsertRows();
    changing_ = false;
}

bool ImageGridModel::DeleteFirstSelected() {
    // Flushed first, so the list's removal report indexes the same rows the view shows.
    ShowPendingMoves();
    return list_.DeleteCommand();  // the removal is shown when the list reports it
}

bool ImageGridModel::ClearAll() {
    // As with delete, the view changes only through the reports the list makes.
    ShowPendingMoves();
    return list_.ClearCommand();
}

bool ImageGridModel::OnOwnThread() const {
    // Compares the calling thread with the model's thread affinity.
    return QThread::currentThread() == thread();
}

void ImageGridModel::RowsInserted(int first, int count) {
    HeardMove({true, first, count});
}

void ImageGridModel::RowsRemoved(int first, int count) {
    HeardMove({false, first, count});
}

void ImageGridModel::HeardMove(const Move& move) {
    if (!OnOwnThread()) {
        // Off the model's thread the view may not be touched, so the move waits in the queue.
        QueueMove(move);
    } else if (!changing_) {  // a change the model makes announces itself
        // Earlier queued moves are shown first, keeping the reports in order.
        ShowPendingMoves();
        ShowMove(move);
    }
}

void ImageGridModel::RowChanged(int row, RowId id) {
    if (OnOwnThread()) {
        ShowRowChanged(row);
        return;
    }
    // By the time this runs the row may have moved or gone.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            const int now = list_.RowOf(id);
            if (now >= 0) ShowRowChanged(now);
        },
        Qt::QueuedConnection);
}

void ImageGridModel::QueueMove(const Move& move) {
    bool wake;
    {
        std::lock_guard lock(movesMutex_);
        // Only the move that finds the queue empty schedules a drain, so a burst of reports costs
        // one queued call. If ShowPendingMoves has already drained the queue, the queued call has
        // nothing to do.
        wake = pendingMoves_.empty();
        pendingMoves_.push_back(move);
    }
    if (wake)
        QMetaObject::invokeMethod(
            this, [this] { ShowPendingMoves(); }, Qt::QueuedConnection);
}

void ImageGridModel::ShowPendingMoves() {
    for (;;) {
        Move move;
        {
            std::lock_guard lock(movesMutex_);
            if (pendingMoves_.empty()) return;
            // Each move is taken under the lock and shown outside it, so reporting threads do not
            // wait on the view's update.
            move = pendingMoves_.front();
            pendingMoves_.pop_front();
        }
        ShowMove(move);
    }
}

void ImageGridModel::ShowMove(const Move& move) {
    const int rows = rowCount();
    // The previous value is restored afterwards, so a move shown inside AppendRows leaves
    // changing_ set.
    const bool was = std::exchange(changing_, true);
    if (move.inserted) {
        // Insert positions are clamped: first 12 with 10 rows inserts at 10.
        const int first = std::clamp(move.first, 0, rows);
        beginInsertRows({}, first, first + move.count - 1);
        pictures_.insert(pictures_.begin() + first, static_cast<size_t>(move.count), Picture{});
        endInsertRows();
    } else if (move.first >= 0 && move.first < rows) {
        // A removal that starts outside the rows is skipped, and one running past the end is
        // trimmed: first 8 and count 5 with 10 rows removes rows 8 and 9.
        const int count = std::min(move.count, rows - move.first);
        beginRemoveRows({}, move.first, move.first + count - 1);
        pictures_.erase(pictures_.begin() + move.first, pictures_.begin() + move.first + count);
        endRemoveRows();
    }
    changing_ = was;
}

void ImageGridModel::ShowRowChanged(int row) {
    // The whole row is repainted, text and picture alike.
    if (row < rowCount()) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int ImageGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pictures_.size());
}

int ImageGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImageGridModel::data(const QModelIndex& index, int role) const {
    // Checked against the shown rows, which can differ from the list's until queued moves arrive.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    try {
        if (index.column() == ThumbColumn) {
            if (role == Qt::SizeHintRole) return QSize(kRowHeight, kRowHeight);
            if (role != Qt::DecorationRole) return {};
            Picture& shown = pictures_[static_cast<size_t>(row)];
            std::shared_ptr<const Raster> thumb = list_.Thumb(row);
            // Converted only when the list hands out a different thumbnail object, so repaints
            // reuse the pixmap.
            if (thumb != shown.thumb) {
                // A missing thumbnail becomes a null pixmap, shown as no icon.
                shown.pixmap = thumb ? QPixmap::fromImage(ToQImage(*thumb)) : QPixmap();
                shown.thumb = std::move(thumb);
            }
            return shown.pixmap.isNull() ? QVariant() : QVariant(shown.pixmap);
        }
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return QString::fromStdString(list_.Field(row, FieldOf(index.column())));
    } catch (const std::out_of_range&) {
        // Removed on another thread a moment ago; the removal is on its way.
    }
    return {};
}

bool ImageGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the three editable columns, and only rows the list still has, accept edits.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= list_.Count()) return false;
    list_.SetField(index.row(), FieldOf(index.column()), value.toString().toStdString());
    return true;  // the list reports the change, and the row is repainted then
}

Qt::ItemFlags ImageGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int c = index.column();
    // New filename, orientation and caption are editable; the other columns are only selectable.
    if (c == NewFilenameColumn || c == OrientationColumn || c == CaptionColumn) f |= Qt::ItemIsEditable;
    return f;
}

QVariant ImageGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case FilenameColumn:
            return tr("Filename");
        case NewFilenameColumn:
            return tr("New Filename");
        case OrientationColumn:
            return tr("Orientation");
        case CaptionColumn:
            return tr("Caption");
        case FilePathColumn:
            return tr("File Path");
        case ActualPathColumn:
            return tr("Actual Path");
        default:
            // The thumbnail column has no caption.
            return QString();
    }
}

}  // namespace mirovane::app
