#pragma once
// Every command of the main window as one QAction, created in one place and
// shared by the menus, the button bar and the pop-up menus. Which of them is
// enabled is decided by SetCommandStates (command_state.h) alone.

#include <QList>

class QAction;
class QObject;

namespace mirovane::app {

struct MainActions {
    // File
    QAction* loadFiles = nullptr;
    QAction* loadFolders = nullptr;
    QAction* clearList = nullptr;
    QAction* loadProfile = nullptr;
    QAction* saveProfile = nullptr;
    QAction* zipOriginals = nullptr;
    QAction* exit = nullptr;
    // Process
    QAction* start = nullptr;
    QAction* stop = nullptr;
    QAction* printContactSheet = nullptr;
    // Help
    QAction* helpFile = nullptr;
    QAction* checkForUpdates = nullptr;
    QAction* about = nullptr;
    // The grid's pop-up menu. Each assignment entry carries the value it
    // passes as its data().
    QAction* preview = nullptr;
    QAction* deleteRow = nullptr;
    QList<QAction*> setAllOrientation;
    QList<QAction*> setSelectedOrientation;
    QList<QAction*> setAllCaption;
    QList<QAction*> setSelectedCaption;
};

MainActions CreateMainActions(QObject* parent);

}  // namespace mirovane::app
