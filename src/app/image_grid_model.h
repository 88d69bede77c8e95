#pragma once
// The grid `ccenter` as a Qt table model over the core's ImageList: it reads
// the rows where they are and never copies them. Column 0 shows the row's
// picture; columns 1 to 6 the text fields, of which "New Filename",
// "Orientation" and "Caption" can be edited in place. Every change of the
// row count made by the window goes through the model so that the view
// follows.

#include <QAbstractTableModel>
#include <QPixmap>
#include <vector>

#include "core/imagelist/image_list.h"

namespace mirovane::app {

class ImageGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum GridColumn {
        ThumbColumn,
        FilenameColumn,
        NewFilenameColumn,
        OrientationColumn,
        CaptionColumn,
        FilePathColumn,
        ActualPathColumn,
        ColumnCount
    };
    static constexpr int kRowHeight = 46;

    explicit ImageGridModel(ImageList& list, QObject* parent = nullptr);

    ImageList& list() const { return list_; }

    // Appends rows at the end of the list.
    void AppendRows(std::vector<ImageEntry> entries);
    // Delete: removes the first selected row; false while a run is in progress.
    bool DeleteFirstSelected();
    // Clear List: false while a run is in progress.
    bool ClearAll();
    // The row's picture (a null pixmap clears it).
    void SetThumbnail(int row, const QPixmap& picture);
    // True while the model changes its rows: the view's selection is in flux
    // and must not be copied into the list then.
    bool Changing() const { return changing_; }
    // Rows changed behind the model's back (a run writes the output names).
    void RefreshColumn(GridColumn column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ImageList& list_;
    // The pictures as the view paints them, one per row (shown from the
    // rows' cThumb, converted once).
    std::vector<QPixmap> pictures_;
    bool changing_ = false;
};

}  // namespace mirovane::app
