#pragma once
// The grid `ccenter` as a Qt table model over the core's ImageList: it reads
// the rows where they are and never copies them. Column 0 shows the row's
// picture; columns 1 to 6 the text fields, of which "New Filename",
// "Orientation" and "Caption" can be edited in place.
//
// The model listens to the list, so every change shows whoever made it: a
// change made on the model's thread is shown at once; one made on another
// thread (a run writing its output names back, a thumbnail loader) comes
// back through the event loop. The model's own row count follows the list's
// row insertions and removals in the order they happened.

#include <QAbstractTableModel>
#include <QPixmap>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/imagelist/image_list.h"

namespace mirovane::app {

class ImageGridModel : public QAbstractTableModel, private ImageListListener {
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

    // Listens to `list` until destroyed; the list must outlive the model.
    explicit ImageGridModel(ImageList& list, QObject* parent = nullptr);
    ~ImageGridModel() override;

    ImageList& list() const { return list_; }

    // Appends rows at the end of the list, announced to the view at once.
    void AppendRows(std::vector<ImageEntry> entries);
    // Delete: removes the first selected row; false while a run is in progress.
    bool DeleteFirstSelected();
    // Clear List: false while a run is in progress.
    bool ClearAll();
    // True while the model changes its rows: the view's selection is in flux
    // and must not be copied into the list then.
    bool Changing() const { return changing_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A row insertion or removal heard from another thread, waiting to be
    // shown on the model's thread.
    struct Move {
        bool inserted;
        int first, count;
    };
    // A row's thumbnail as the view paints it, converted once.
    struct Picture {
        std::shared_ptr<const Raster> thumb;
        QPixmap pixmap;
    };

    void RowsInserted(int first, int count) override;
    void RowChanged(int row, RowId id) override;
    void RowsRemoved(int first, int count) override;

    bool OnOwnThread() const;
    void HeardMove(const Move& move);
    void QueueMove(const Move& move);
    // Shows the moves heard from other threads, oldest first.
    void ShowPendingMoves();
    void ShowMove(const Move& move);
    void ShowRowChanged(int row);

    ImageList& list_;
    // One per row the view knows; follows the list's moves in order.
    mutable std::vector<Picture> pictures_;
    bool changing_ = false;
    std::mutex movesMutex_;
    std::deque<Move> pendingMoves_;
};

}  // namespace mirovane::app
