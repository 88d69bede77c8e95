#pragma once
// The one place that decides which command is enabled, from everything that
// may forbid one. Menus, buttons and pop-up menus all read the result, so a
// command is refused the same way however it is reached.

#include <QMap>

#include "app/commands/main_actions.h"

class QAction;
class QPushButton;

namespace mirovane::app {

struct CommandInputs {
    bool running = false;     // a batch run is in progress
    bool adding = false;      // images are being added
    bool zipping = false;     // Zip Originals writes its archive
    bool collecting = false;  // the contact sheet is collected or printed
    bool selection = false;   // rows are selected
    bool rows = false;        // the list has rows
};

// Sets the enabled state of every action and of every button; a button
// follows its action, and also rests while images are added or the list's
// work goes on, the two loading buttons during a run too.
void SetCommandStates(const MainActions& actions, const QMap<QAction*, QPushButton*>& buttons, const CommandInputs& in);

}  // namespace mirovane::app
