#pragma once
// The program's modal boxes and file dialogs. Plain boxes carry the product
// name as their caption; questions act only on Yes. The file dialogs are
// Qt's own (never the desktop's), so that they look and behave the same
// everywhere and the window tests can answer them.

#include <QString>
#include <QStringList>

class QWidget;

namespace mirovane::app {

// "Name|*.a;*.b|Other|*.c" (the filter notation the program's texts use)
// -> "Name (*.a *.b);;Other (*.c)".
QString QtFileFilter(const QString& filter);

// An information box with one OK button.
void Inform(QWidget* parent, const QString& text);
// An error box (an error outside the guarded steps of a command).
void ShowError(QWidget* parent, const QString& text);
// A question with Yes and No; true on Yes.
bool AskYesNo(QWidget* parent, const QString& text);

// Existing files to open; empty when cancelled.
QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filter, bool several,
                         const QString& initialName = {});
// A file to save into (an existing one is replaced without a question).
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                    const QString& initialName);
// An existing folder; empty when cancelled. `label` is the text above the folder view.
QString AskFolder(QWidget* parent, const QString& title, const QString& label, bool allowNewFolder);

}  // namespace mirovane::app
