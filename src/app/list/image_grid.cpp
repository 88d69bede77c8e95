/*
 * Sets up the grid view over ImageGridModel, with combo-box editors for orientation and caption,
 * fixed 46-pixel rows, extended row selection and file drops. The view's selection is copied into
 * the list's own selected flags whenever the selection, the row set or the model changes, except
 * while the model reports that it is changing. Scrolling and resizing raise ViewMoved, so
 * listeners can reload the visible rows.
 */
#include "app/list/image_grid.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>

#include "app/list/image_grid_model.h"

namespace mirovane::app {

namespace {

// A drop-down editor offering a fixed list; typing allowed or not.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList choices, bool typing, QObject* parent)
        : QStyledItemDelegate(parent), choices_(std::move(choices)), typing_(typing) {}

    // NoInsert keeps typed text out of the drop-down's list, so the text stays only in the editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->addItems(choices_);
        box->setEditable(typing_);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Text that is not among the choices leaves the box on its first item, unless typing is
        // allowed; then the exact text is shown instead.
        const int i = box->findText(text);
        if (i >= 0) box->setCurrentIndex(i);
        if (typing_) box->setEditText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // An editable box returns the typed text from currentText, so captions outside the
        // vocabulary can be stored.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList choices_;
    bool typing_;
};

QStringList ToQt(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts) list << QString::fromStdString(t);
    return list;
}

}  // namespace

ImageGrid::ImageGrid(ImageGridModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model_);
    // Orientation offers only the fixed texts, while captions may be typed freely.
    setItemDelegateForColumn(ImageGridModel::OrientationColumn,
                             new ChoiceDelegate(ToQt(OrientationTexts()), false, this));
    setItemDelegateForColumn(ImageGridModel::CaptionColumn, new ChoiceDelegate(ToQt(CaptionVocabulary()), true, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setIconSize(QSize(40, 40));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ImageGridModel::kRowHeight);
    verticalHeader()->hide();
    // The thumbnail column is four pixels wider than the row, which holds the 40-pixel icon with
    // room around it.
    horizontalHeader()->resizeSection(ImageGridModel::ThumbColumn, ImageGridModel::kRowHeight + 4);
    const int widths[] = {250, 250, 200, 200, 400, 800};
    // widths holds columns 1 to 6 in order, indexed from FilenameColumn.
    for (int c = ImageGridModel::FilenameColumn; c < ImageGridModel::ColumnCount; ++c)
        horizontalHeader()->resizeSection(c, widths[c - ImageGridModel::FilenameColumn]);
    setAcceptDrops(true);
    // Drops arrive at the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ImageGrid::SelectionToList);
    // A reset or a removal changes the rows under the selection, so the list's flags are synced
    // again.
    connect(model_, &QAbstractItemModel::modelReset, this, &ImageGrid::SelectionToList);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ImageGrid::SelectionToList);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ImageGrid::ViewMoved);
    // Horizontal scrolling shows no new rows, so it only repaints.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

int ImageGrid::FirstVisibleRow() const {
    if (model_->rowCount() == 0) return -1;
    return rowAt(0);
}

int ImageGrid::LastVisibleRow() const {
    const int rows = model_->rowCount();
    if (rows == 0) return -1;
    // rowAt returns -1 below the last row. Three 46-pixel rows in a 400-pixel viewport give
    // rowAt(399) = -1, so the last row, 2, is returned.
    const int last = rowAt(viewport()->height() - 1);
    return last < 0 ? rows - 1 : last;
}

void ImageGrid::SelectionToList() {
    // While the model is changing, the view's selection is in flux; the reset or removal signal
    // that follows syncs it.
    if (model_->Changing()) return;
    ImageList& list = model_->list();
    const int rows = list.Count();
    std::vector<bool> selected(static_cast<size_t>(rows), false);
    // Selected rows beyond the list's count are ignored.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() < rows) selected[static_cast<size_t>(index.row())] = true;
    // Only rows whose flag differs are written, so an unchanged selection makes no list calls.
    for (int row = 0; row < rows; ++row)
        if (list.Selected(row) != selected[static_cast<size_t>(row)])
            list.SetSelected(row, selected[static_cast<size_t>(row)]);
}

void ImageGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageGrid::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Only local files and folders are kept, so the signal may carry an empty list.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    emit PathsDropped(paths);
}

void ImageGrid::contextMenuEvent(QContextMenuEvent* event) {
    // Building the menu is left to whoever handles PopupRequested, which gets the cursor's screen
    // position.
    emit PopupRequested(event->globalPos());
}

void ImageGrid::resizeEvent(QResizeEvent* event) {
    // The base resize runs first, so rowAt already sees the new viewport height.
    QTableView::resizeEvent(event);
    emit ViewMoved();
}

}  // namespace mirovane::app
