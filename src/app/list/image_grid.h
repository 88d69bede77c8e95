#pragma once
// The image list's grid view: 46-pixel rows, several rows selectable, the
// in-place editors of its three editable columns, and drops of files and
// folders. (Clicks and the Up and Down keys preview rows through the
// preview controller.)

#include <QStringList>
#include <QTableView>

namespace mirovane::app {

class ImageGridModel;

class ImageGrid : public QTableView {
    Q_OBJECT
public:
    ImageGrid(ImageGridModel* model, QWidget* parent = nullptr);

    ImageGridModel* GridModel() const { return model_; }
    // First and last row the view shows now (-1 when none).
    int FirstVisibleRow() const;
    int LastVisibleRow() const;

signals:
    void PathsDropped(const QStringList& paths);
    void PopupRequested(const QPoint& globalPos);
    // The visible rows may have changed (scrolled, resized).
    void ViewMoved();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectionToList();

    ImageGridModel* model_;
};

}  // namespace mirovane::app
