/*
 * Wraps the program's message boxes and file dialogs. Every box uses the product name as its
 * caption, and every file dialog is Qt's own, application-modal. Filters written in the program's
 * "Name|masks" notation are turned into Qt's notation before the dialog sees them. Each dialog
 * returns an empty result when cancelled.
 */
#include "app/window/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/window/app_texts.h"

namespace mirovane::app {

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Items are taken in pairs, and a trailing unpaired item is ignored. For example,
    // "Profile|*.xml" gives "Profile (*.xml)", and an empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        // Semicolons between masks become spaces, the separator Qt expects inside the parentheses.
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

void Inform(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, kProductName, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, kProductName, text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, kProductName, text, QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

void MakeQtDialog(QFileDialog& dialog) {
    // The non-native flag makes the dialog Qt's own, so its widgets can be reached and answered
    // from inside the program.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filter, bool several,
                         const QString& initialName) {
    QFileDialog dialog(parent, title);
    MakeQtDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(filter));
    // A file is preselected only when a name is given.
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                    const QString& initialName) {
    QFileDialog dialog(parent, title);
    MakeQtDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwriting is not confirmed, so the caller gets the chosen path even if the file exists.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QtFileFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(initialName);
    // Both cancelling and an accept without any selected file give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString AskFolder(QWidget* parent, const QString& title, const QString& label, bool allowNewFolder) {
    QFileDialog dialog(parent, title);
    MakeQtDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The dialog is read-only, so new folders cannot be made, unless allowNewFolder is set.
    dialog.setOption(QFileDialog::ReadOnly, !allowNewFolder);
    // The label replaces the "Look in" caption of the dialog.
    dialog.setLabelText(QFileDialog::LookIn, label);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace mirovane::app
