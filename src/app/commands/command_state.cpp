#include "app/commands/command_state.h"

#include <QAction>
#include <QPushButton>

namespace mirovane::app {

void SetCommandStates(const MainActions& actions, const QMap<QAction*, QPushButton*>& buttons,
                      const CommandInputs& in) {
    // Zipping and the contact sheet read the rows by their place in the list:
    // nothing may remove rows or start another pass over them meanwhile.
    const bool listBusy = in.zipping || in.collecting;
    for (QAction* a : {actions.clearList, actions.start, actions.zipOriginals, actions.printContactSheet})
        a->setEnabled(!in.running && !listBusy);
    actions.deleteRow->setEnabled(in.selection && !in.running && !listBusy);
    actions.preview->setEnabled(in.selection);
    for (QAction* a : actions.setSelectedOrientation) a->setEnabled(in.selection);
    for (QAction* a : actions.setAllCaption) a->setEnabled(in.selection);
    for (QAction* a : actions.setSelectedCaption) a->setEnabled(in.selection);
    for (QAction* a : actions.setAllOrientation) a->setEnabled(in.rows);
    for (auto it = buttons.begin(); it != buttons.end(); ++it) {
        const bool loading = it.key() == actions.loadFiles || it.key() == actions.loadFolders;
        it.value()->setEnabled(it.key()->isEnabled() && !in.adding && !listBusy && !(loading && in.running));
    }
}

}  // namespace mirovane::app
