#pragma once
// The editors of a property sheet, one per setting kind: a drop-down for
// choices (editable when typing is allowed) and font names, a line for
// texts, a spin box for numbers, a slider for track bars, a colour field
// with a picker, and a file field whose button opens the watermark dialog.
// Check boxes need no editor. Every change is committed as it is made.

#include <QPointer>
#include <QStyledItemDelegate>

namespace mirovane::app {

class PropertyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Hands the value of the open editor, if any, to the store.
    void CommitOpenEditor();

private:
    void Changed(QWidget* editor);

    mutable QPointer<QWidget> open_;
};

}  // namespace mirovane::app
