#pragma once
// Help > Check for Updates: the version check as a background task (a dead
// network never freezes the window, and ending the program stops it), its outcome in a message box, and the
// "Update Info" window with the two installer buttons when a newer version
// exists.

#include <QDialog>
#include <QObject>

#include "core/update/version_check.h"

class QLabel;
class QPushButton;

namespace mirovane::app {

class BackgroundTask;

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    // Fills the window for a newer version and shows it (not modal).
    void ShowNewer(const UpdateCheck& check, const UpdateAddresses& addresses);

    QString vernum, exelink, msilink;
    QLabel* Message() const { return message_; }
    QPushButton* ExeButton() const { return exe_; }
    QPushButton* MsiButton() const { return msi_; }

private:
    QLabel* message_;
    QPushButton* exe_;
    QPushButton* msi_;
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(UpdateWindow& window, BackgroundTask& task, QWidget* parent);

    // The command; a second request while one is under way is dropped.
    void Check();
    bool Busy() const { return busy_; }

signals:
    // The outcome was shown.
    void Checked(const QString& message);

private:
    void Show(const UpdateCheck& check, const UpdateAddresses& addresses);

    UpdateWindow& window_;
    QWidget* parent_;
    BackgroundTask& task_;
    bool busy_ = false;
};

}  // namespace mirovane::app
