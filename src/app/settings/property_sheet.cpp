/*
 * A tree view wired to its own PropertyModel and PropertyDelegate, with the delegate used only for
 * the value column. CommitEdits forwards to the delegate so a value still in an open editor
 * reaches the store.
 */
#include "app/settings/property_sheet.h"

#include <QHeaderView>

#include "app/settings/property_delegate.h"
#include "app/settings/property_model.h"

namespace mirovane::app {

PropertySheet::PropertySheet(Settings& settings, const QStringList& groups, QWidget* parent)
    : QTreeView(parent), model_(new PropertyModel(settings, groups, this)), delegate_(new PropertyDelegate(this)) {
    setModel(model_);
    setItemDelegateForColumn(1, delegate_);
    // Any trigger, a single click or a keypress included, opens an editor.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    setIndentation(16);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->resizeSection(0, 320);
    header()->setStretchLastSection(true);
    // The model builds the whole tree at once, so every row shows from the start.
    expandAll();
}

void PropertySheet::CommitEdits() {
    delegate_->CommitOpenEditor();
}

}  // namespace mirovane::app
