/*
 * Implements the update dialog and the checker that fills it. Check reads the configured addresses
 * and runs the version comparison as a job on the given BackgroundTask, posting the outcome back
 * under that job's generation. Show then clears the busy flag and either fills and raises the
 * non-modal Update Info window, or reports the message in a box; Checked is emitted either way.
 * The two buttons open whichever addresses the last ShowNewer stored.
 */
#include "app/window/update_window.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "app/window/app_texts.h"
#include "app/window/dialogs.h"
#include "app/workspace/background_task.h"

namespace mirovane::app {

UpdateWindow::UpdateWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update Info"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    exe_ = new QPushButton(this);
    msi_ = new QPushButton(this);
    layout->addWidget(message_, 1);
    layout->addWidget(exe_);
    layout->addWidget(msi_);
    setFixedSize(420, 170);
    // A failure to open an address is not reported.
    connect(exe_, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(exelink)); });
    connect(msi_, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(msilink)); });
}

void UpdateWindow::ShowNewer(const UpdateCheck& check, const UpdateAddresses& addresses) {
    vernum = QString::fromStdString(check.vernum);
    exelink = QString::fromStdString(addresses.exe);
    msilink = QString::fromStdString(addresses.msi);
    message_->setText(QString::fromStdString(check.message));
    exe_->setText(QStringLiteral("EXE Installer ") + vernum + vertype());
    msi_->setText(QStringLiteral("MSI Installer ") + vernum + vertype());
    // Centred on the primary screen's free area: for a 1920×1040 area centred at (960,520), the
    // fixed 420×170 window gets its top-left at (750,435).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    // Raising and activating brings the window to the front if it is already open from an earlier
    // check.
    raise();
    activateWindow();
}

UpdateChecker::UpdateChecker(UpdateWindow& window, BackgroundTask& task, QWidget* parent)
    : QObject(parent), window_(window), parent_(parent), task_(task) {}

void UpdateChecker::Check() {
    if (busy_) return;
    busy_ = true;
    const UpdateAddresses addresses = ConfiguredUpdateAddresses();
    task_.Start(
        [this, addresses, own = kVersion.toStdString()](std::stop_token stop, BackgroundTask::Generation generation) {
            const UpdateCheck check = CheckForUpdates(own, addresses.version);
            if (stop.stop_requested()) return;  // the program ends
            // Posted under this job's generation: if another job starts on the same task
            // meanwhile, this outcome is dropped.
            task_.Post(generation, [this, check, addresses] { Show(check, addresses); });
        });
}

void UpdateChecker::Show(const UpdateCheck& check, const UpdateAddresses& addresses) {
    busy_ = false;
    if (check.outcome == UpdateCheck::Outcome::NewerVersion)
        window_.ShowNewer(check, addresses);
    else
        Inform(parent_, QString::fromStdString(check.message));
    emit Checked(QString::fromStdString(check.message));
}

}  // namespace mirovane::app
