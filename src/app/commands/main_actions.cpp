/*
 * Builds the main window's QActions, each owned by the given parent. Each action gets its caption
 * and shortcut, and the pop-up menu's assignment entries also carry the value each one stands for
 * as data.
 */
#include "app/commands/main_actions.h"

#include <QAction>

#include "core/imagelist/assignment.h"

namespace mirovane::app {

namespace {

// An empty key sequence leaves the action without a shortcut.
QAction* Make(QObject* parent, const char* caption, const QKeySequence& shortcut = {}) {
    auto* action = new QAction(QString::fromUtf8(caption), parent);
    action->setShortcut(shortcut);
    return action;
}

// Makes one action per entry, in the entries' order, captioned for the menu and holding the
// entry's value as its QString data.
QList<QAction*> MakeEntries(QObject* parent, const std::vector<AssignmentEntry>& entries) {
    QList<QAction*> actions;
    for (const AssignmentEntry& e : entries) {
        QAction* a = new QAction(QString::fromStdString(e.caption), parent);
        a->setData(QString::fromStdString(e.value));
        actions.push_back(a);
    }
    return actions;
}

}  // namespace

// The parent owns every action, so they live as long as it does.
MainActions CreateMainActions(QObject* parent) {
    MainActions a;
    a.loadFiles = Make(parent, "Load Files", QKeySequence(Qt::CTRL | Qt::Key_O));
    a.loadFolders = Make(parent, "Load Folders", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    a.clearList = Make(parent, "Clear List");
    a.loadProfile = Make(parent, "Load Settings Profile");
    a.saveProfile = Make(parent, "Save Settings Profile");
    a.zipOriginals = Make(parent, "Zip Originals");
    a.exit = Make(parent, "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    a.start = Make(parent, "Start");
    a.stop = Make(parent, "Stop");
    a.printContactSheet = Make(parent, "Print Contact Sheet");
    a.helpFile = Make(parent, "Help File", QKeySequence(Qt::Key_F1));
    a.checkForUpdates = Make(parent, "Check for Updates");
    a.about = Make(parent, "About");
    a.preview = Make(parent, "Preview");
    a.deleteRow = Make(parent, "Delete", QKeySequence(Qt::Key_Delete));
    // Delete belongs to the grid alone: in an editor or a text field it deletes text.
    a.deleteRow->setShortcutContext(Qt::WidgetShortcut);
    // Each list is built separately, so the set-all and set-selected menus get distinct action
    // objects from the same entries.
    a.setAllOrientation = MakeEntries(parent, OrientationAssignmentEntries());
    a.setSelectedOrientation = MakeEntries(parent, OrientationAssignmentEntries());
    a.setAllCaption = MakeEntries(parent, CaptionAssignmentEntries());
    a.setSelectedCaption = MakeEntries(parent, CaptionAssignmentEntries());
    return a;
}

}  // namespace mirovane::app
