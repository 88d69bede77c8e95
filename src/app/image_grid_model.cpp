/*
 * Presents an ImageList as a Qt table. Its row count comes from pictures_, a per-row pixmap vector
 * kept in step with the list only by this model's own insert, remove and reset calls. Text columns
 * read the list's fields directly, and column 0 shows the stored pixmap. changing_ is set while
 * rows are added, removed or reset, so callers can ignore the selection changes this causes.
 */
#include "app/image_grid_model.h"

#include <QSize>

namespace mirovane::app {

namespace {

// Maps a grid column to the list's field. ActualPathColumn and any other column, thumbnail
// included, fall to Col_ActualPath, so data handles column 0 before asking.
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
    // Starts with one empty pixmap for each row already in the list.
    pictures_.resize(static_cast<size_t>(list_.Count()));
}

void ImageGridModel::AppendRows(std::vector<ImageEntry> entries) {
    if (entries.empty()) return;
    // The first new index is taken before appending: 3 rows plus 2 entries announce rows 3 to 4.
    const int first = list_.Count();
    changing_ = true;
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    for (ImageEntry& e : entries) list_.Append(std::move(e));
    pictures_.resize(static_cast<size_t>(list_.Count()));
    endInsertRows();
    changing_ = false;
}

bool ImageGridModel::DeleteFirstSelected() {
    const int row = list_.FirstSelected();
    if (row < 0 || list_.Processing()) return false;
    changing_ = true;
    beginRemoveRows({}, row, row);
    const bool removed = list_.DeleteCommand();
    // The picture is dropped only if the list actually removed the row, keeping pictures_ aligned
    // with it.
    if (removed) pictures_.erase(pictures_.begin() + row);
    endRemoveRows();
    changing_ = false;
    return removed;
}

bool ImageGridModel::ClearAll() {
    if (list_.Processing()) return false;
    changing_ = true;
    beginResetModel();
    const bool cleared = list_.ClearCommand();
    // Afterwards every remaining row, if any, has a null picture.
    pictures_.assign(static_cast<size_t>(list_.Count()), QPixmap());
    endResetModel();
    changing_ = false;
    return cleared;
}

void ImageGridModel::SetThumbnail(int row, const QPixmap& picture) {
    // Rows outside pictures_ are ignored, and only the decoration role is announced.
    if (row < 0 || row >= static_cast<int>(pictures_.size())) return;
    pictures_[static_cast<size_t>(row)] = picture;
    const QModelIndex cell = index(row, ThumbColumn);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

void ImageGridModel::RefreshColumn(GridColumn column) {
    // An empty list emits nothing, since index(-1) would be invalid.
    if (list_.Count() > 0) emit dataChanged(index(0, column), index(list_.Count() - 1, column));
}

int ImageGridModel::rowCount(const QModelIndex& parent) const {
    // Counted from pictures_, not from the list, so the view's row count changes only inside the
    // begin and end calls.
    return parent.isValid() ? 0 : static_cast<int>(pictures_.size());
}

int ImageGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImageGridModel::data(const QModelIndex& index, int role) const {
    // Also checked against the list, in case it holds fewer rows than pictures_.
    if (!index.isValid() || index.row() >= list_.Count()) return {};
    if (index.column() == ThumbColumn) {
        if (role == Qt::DecorationRole) {
            const QPixmap& picture = pictures_[static_cast<size_t>(index.row())];
            // A null picture gives no icon rather than an empty one.
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
        if (role == Qt::SizeHintRole) return QSize(kRowHeight, kRowHeight);
        return {};
    }
    // Display, edit and tooltip all show the same field text.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return QString::fromStdString(list_.Field(index.row(), FieldOf(index.column())));
    return {};
}

bool ImageGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the three editable columns accept edits, as checked through flags().
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= list_.Count()) return false;
    list_.SetField(index.row(), FieldOf(index.column()), value.toString().toStdString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ImageGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int c = index.column();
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
            // The thumbnail column and any unknown section have no caption.
            return QString();
    }
}

}  // namespace mirovane::app
