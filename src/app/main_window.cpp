/*
 * Builds the program's one window and ties it to the core's settings store, status log and image
 * list, which it holds by value and hands to the sheets, preview, zip command and contact sheet
 * printer it creates. The constructor's steps run in a fixed order: actions first, because menus
 * and buttons read them; the layout before the settings observers, because those observers call
 * into the saving options, the sheets and the preview. Changes reported from worker threads are
 * passed to this thread through queued calls before they touch any widget. Settings are saved at
 * most once, by whichever of Exit, closing and destruction comes first.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_box.h"
#include "app/app_texts.h"
#include "app/contact_sheet_printer.h"
#include "app/dialogs.h"
#include "app/preview/full_screen_preview.h"
#include "app/preview/preview_controller.h"
#include "app/preview_pane.h"
#include "app/property_model.h"
#include "app/property_sheet.h"
#include "app/saving_options.h"
#include "app/status_box.h"
#include "app/update_window.h"
#include "app/zip_command.h"
#include "core/settings/persistence.h"

namespace mirovane::app {

namespace {

// Exit and closeEvent both ask this, so the menu entry and the window's close button behave the
// same.
const char* const kExitQuestion = "Do You Want to Exit?";
const char* const kClearQuestion = "Do You Want to Clear this list?";
const char* const kProfileFilter = "Settings Profile File|*.xml";

// The three property sheets: tab caption and the catalogue groups shown.
struct SheetTab {
    const char* caption;
    QStringList groups;
};
// The sheets are added after the grid tab in this order, so sheets_ and Sheet(i) use the same
// indices as this array; the doubled `&&` shows one ampersand, because a single `&` marks a
// shortcut letter in tab captions.
const SheetTab kSheetTabs[] = {
    {"Image && Filename Settings", {QStringLiteral("Image Settings"), QStringLiteral("Filename Changer")}},
    {"Text Captions && Watermarks Settings",
     {QStringLiteral("Text Caption Properties"), QStringLiteral("Watermark Settings")}},
    {"Image Effects && Contact Sheet Printing Settings",
     {QStringLiteral("Image Effects"), QStringLiteral("Contact Sheet Printing")}},
};

}  // namespace

// ReadSettings must follow CreateLayout because its observers use saving_, sheets_ and preview_;
// the last two calls fill the count label and the enabled states from the restored state.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(WindowTitle());
    CreateActions();
    CreateMenus();
    CreateLayout();
    CreateCommands();
    ReadSettings();
    ShowCount();
    UpdateCommandStates();
}

// Saving comes first, while the sheets still exist to commit edits; settingsSaved_ makes this a
// no-op after Exit or an accepted close.
MainWindow::~MainWindow() {
    SaveSettings();
    // Its worker may still be previewing from the list and the log below.
    delete preview_;
}

void MainWindow::CreateActions() {
    // The menus and button bar built next read these actions, so they must exist first.
    actions_ = CreateMainActions(this);
    connect(actions_.loadProfile, &QAction::triggered, this, &MainWindow::LoadSettingsProfile);
    connect(actions_.saveProfile, &QAction::triggered, this, &MainWindow::SaveSettingsProfile);
    connect(actions_.clearList, &QAction::triggered, this, &MainWindow::ClearList);
    connect(actions_.zipOriginals, &QAction::triggered, this, &MainWindow::ZipOriginals);
    connect(actions_.exit, &QAction::triggered, this, &MainWindow::Exit);
    connect(actions_.printContactSheet, &QAction::triggered, this, &MainWindow::PrintContactSheet);
    connect(actions_.helpFile, &QAction::triggered, this, &MainWindow::OpenHelpFile);
    connect(actions_.checkForUpdates, &QAction::triggered, this, &MainWindow::CheckForUpdates);
    connect(actions_.about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::CreateCommands() {
    // Progress from both commands goes to the one progress bar, and each busy change re-runs
    // UpdateCommandStates so the buttons rest while the command works.
    zip_ = new ZipCommand(list_, this);
    connect(zip_, &ZipCommand::Progress, this, &MainWindow::ShowProgress);
    connect(zip_, &ZipCommand::BusyChanged, this, &MainWindow::UpdateCommandStates);
    sheetPrinter_ = new ContactSheetPrinter(settings_, list_, Log(), this);
    connect(sheetPrinter_, &ContactSheetPrinter::Progress, this, &MainWindow::ShowProgress);
    connect(sheetPrinter_, &ContactSheetPrinter::BusyChanged, this, &MainWindow::UpdateCommandStates);
    updateWindow_ = new UpdateWindow(this);
    updateChecker_ = new UpdateChecker(*updateWindow_, this);
}

void MainWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(tr("File"));
    file->addAction(actions_.loadFiles);
    file->addAction(actions_.loadFolders);
    file->addAction(actions_.clearList);
    file->addSeparator();
    file->addAction(actions_.loadProfile);
    file->addAction(actions_.saveProfile);
    file->addAction(actions_.zipOriginals);
    file->addSeparator();
    file->addAction(actions_.exit);
    QMenu* process = menuBar()->addMenu(tr("Process"));
    process->addAction(actions_.start);
    process->addAction(actions_.stop);
    QMenu* help = menuBar()->addMenu(tr("Help"));
    help->addAction(actions_.helpFile);
    help->addSeparator();
    help->addAction(actions_.checkForUpdates);
    help->addAction(actions_.about);
}

void MainWindow::CreateLayout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* buttonBar = new QHBoxLayout;
    // Each button only triggers its action, so the action stays the single entry point; buttons_
    // maps the action to its button for UpdateCommandStates, and the caption is copied once from
    // the action's text.
    for (QAction* action : {actions_.loadFiles, actions_.loadFolders, actions_.clearList, actions_.start, actions_.stop,
                            actions_.printContactSheet, actions_.zipOriginals}) {
        auto* button = new QPushButton(action->text(), central);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        buttons_.insert(action, button);
        buttonBar->addWidget(button);
    }
    buttonBar->addStretch(1);
    layout->addLayout(buttonBar);

    tabs_ = new QTabWidget(central);
    grid_ = new QTableView(tabs_);
    grid_->setObjectName(QStringLiteral("ccenter"));
    tabs_->addTab(grid_, tr("Control Center"));
    for (const SheetTab& tab : kSheetTabs) {
        auto* sheet = new PropertySheet(settings_, tab.groups, tabs_);
        sheets_.push_back(sheet);
        tabs_->addTab(sheet, QString::fromUtf8(tab.caption));
    }

    previewSplitter_ = new QSplitter(Qt::Vertical, central);
    before_ = new PreviewPane(tr("Before"), previewSplitter_);
    before_->setObjectName(QStringLiteral("beforepanel"));
    after_ = new PreviewPane(tr("After"), previewSplitter_);
    after_->setObjectName(QStringLiteral("afterpanel"));
    previewmax_ = new FullScreenPreview(this);
    // The controller shares settings_, list_ and log_ with the window and drives both panes and
    // the full-screen window; AttachGrid lets it follow the grid's rows.
    preview_ = new PreviewController(settings_, list_, log_, before_, after_, previewmax_, this);
    preview_->AttachGrid(grid_);
    connect(actions_.preview, &QAction::triggered, preview_, &PreviewController::PreviewSelectedFile);
    mainSplitter_ = new QSplitter(Qt::Horizontal, central);
    mainSplitter_->addWidget(tabs_);
    mainSplitter_->addWidget(previewSplitter_);
    // The tabs get three parts of any extra width and the preview column one; the starting sizes
    // split about 800 to 300 pixels.
    mainSplitter_->setStretchFactor(0, 3);
    mainSplitter_->setStretchFactor(1, 1);
    mainSplitter_->setSizes({800, 300});
    layout->addWidget(mainSplitter_, 1);

    saving_ = new SavingOptions(settings_, central);
    layout->addWidget(saving_);
    status_ = new StatusBox(central);
    layout->addWidget(status_);
    // Lines may be written on a worker's thread (a preview's "Previewing ").
    log_.SetListener([this](const std::string&) {
        QMetaObject::invokeMethod(
            status_, [this] { status_->ShowLines(log_.Lines()); }, Qt::QueuedConnection);
    });

    auto* footer = new QHBoxLayout;
    notice_ = new QLabel(NoticeText(), central);
    countlist_ = new QLabel(central);
    countlist_->setObjectName(QStringLiteral("countlist"));
    progressbar_ = new QProgressBar(central);
    progressbar_->setObjectName(QStringLiteral("progressbar"));
    // A range of 0 to 1 at value 0 shows an empty bar; a 0 to 0 range would show Qt's busy
    // indicator instead.
    progressbar_->setRange(0, 1);
    progressbar_->setValue(0);
    progressbar_->setMaximumWidth(300);
    footer->addWidget(notice_);
    footer->addStretch(1);
    footer->addWidget(countlist_);
    footer->addWidget(progressbar_);
    layout->addLayout(footer);

    setCentralWidget(central);
    setMinimumSize(1100, 700);
    resize(1136, 724);
    // Centring on the available area: on a 1920×1040 desktop at the origin, the centre (960, 520)
    // minus half of 1136×724 puts the window at (392, 158); without a primary screen the window
    // stays where Qt put it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
}

void MainWindow::ReadSettings() {
    // The reactions and every change, from wherever it comes (a run's worker
    // thread moves `startnumber`), are shown on this thread.
    settings_.SetChangeObserver([this](const std::string& name) {
        const QString changed = QString::fromStdString(name);
        if (QThread::currentThread() == thread())
            SettingChanged(changed);
        else
            QMetaObject::invokeMethod(
                this, [this, changed] { SettingChanged(changed); }, Qt::QueuedConnection);
    });
    // AutoConnection calls the preview directly when already on its thread and queues the call
    // otherwise.
    settings_.SetPreviewDisabledObserver([this] {
        QMetaObject::invokeMethod(
            preview_, [this] { preview_->ChangePreviewUnticked(); }, Qt::AutoConnection);
    });
    // A failed restore is only reported; the window still opens with whatever settings_ then
    // holds.
    try {
        RestoreFromUserStore(settings_);
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::SaveSettings() {
    // The flag is set before saving, so an error dialog shown during a save cannot lead to a
    // second save.
    if (settingsSaved_) return;
    settingsSaved_ = true;
    CommitEdits();
    try {
        SaveToUserStore(settings_);
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::SettingChanged(const QString& name) {
    saving_->Refresh(name);
    for (PropertySheet* sheet : sheets_) sheet->Model()->SettingChanged(name);
}

void MainWindow::CommitEdits() {
    for (PropertySheet* sheet : sheets_) sheet->CommitEdits();
}

bool MainWindow::isprocessing() const {
    return false;
}

// A button is enabled only when its own action is enabled, no images are being added and neither
// the zip nor the sheet printer is busy.
void MainWindow::UpdateCommandStates() {
    const bool running = isprocessing();
    for (QAction* a :
         {actions_.clearList, actions_.start, actions_.zipOriginals, actions_.printContactSheet, actions_.deleteRow})
        a->setEnabled(!running);
    // The buttons also rest while images are being added, and the two
    // loading buttons during a run (their menu entries stay available).
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it) {
        const bool loading = it.key() == actions_.loadFiles || it.key() == actions_.loadFolders;
        it.value()->setEnabled(!adding_ && !Busy() && it.key()->isEnabled() && !(loading && running));
    }
}

bool MainWindow::Busy() const {
    // The null checks let this run before CreateCommands has created the two commands.
    return (zip_ && zip_->Busy()) || (sheetPrinter_ && sheetPrinter_->Busy());
}


void MainWindow::ShowProgress(int position, int maximum) {
    // Clamping the maximum to 1 avoids the busy indicator: Progress(0, 0) shows an empty bar with
    // range 0 to 1.
    progressbar_->setRange(0, std::max(1, maximum));
    progressbar_->setValue(position);
}

void MainWindow::ShowCount() {
    countlist_->setText(QString::fromStdString(list_.CountText()));
}

void MainWindow::LoadSettingsProfile() {
    // Committing first writes any value still open in a sheet's editor into settings_ before the
    // profile is loaded.
    CommitEdits();
    const QStringList files = AskOpenFiles(this, tr("Load Settings Profile"), QString::fromUtf8(kProfileFilter), false,
                                           QString::fromUtf8(kDefaultProfileName));
    if (files.isEmpty()) return;
    try {
        // Only the first chosen file is loaded; the returned message is shown to the user as is.
        const std::string message = mirovane::LoadSettingsProfile(settings_, files.first().toStdString());
        update();
        Inform(this, QString::fromStdString(message));
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::SaveSettingsProfile() {
    CommitEdits();
    const QString file = AskSaveFile(this, tr("Save Settings Profile"), QString::fromUtf8(kProfileFilter),
                                     QStringLiteral("xml"), QString::fromUtf8(kDefaultProfileName));
    if (file.isEmpty()) return;
    try {
        Inform(this, QString::fromStdString(mirovane::SaveSettingsProfile(settings_, file.toStdString())));
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::ClearList() {
    if (isprocessing()) return;
    if (!AskYesNo(this, QString::fromUtf8(kClearQuestion))) return;
    // When the list refuses to clear, the count, progress bar, preview captions and status box
    // keep their state.
    if (!list_.ClearCommand()) return;
    ShowCount();
    progressbar_->setValue(0);
    before_->ResetCaption();
    after_->ResetCaption();
    status_->ShowLines({});
    UpdateCommandStates();
}

void MainWindow::Exit() {
    // Declining leaves the program running with nothing saved.
    if (AskYesNo(this, QString::fromUtf8(kExitQuestion))) {
        SaveSettings();
        QApplication::quit();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; accepting after saving lets it close.
    if (!AskYesNo(this, QString::fromUtf8(kExitQuestion))) {
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}

void MainWindow::ShowAbout() {
    AboutBox box(this);
    box.exec();
}

QString MainWindow::HelpFilePath() {
    const QString name = QStringLiteral("mirovanehelp.pdf");
    // A copy beside the executable wins; otherwise the path under MIROVANE_DOC_DIR is returned
    // without checking that it exists.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    return QDir(QStringLiteral(MIROVANE_DOC_DIR)).filePath(name);
}

void MainWindow::OpenHelpFile() {
    // Nothing is reported when the document is missing or has no viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFilePath()));
}

void MainWindow::ZipOriginals() {
    if (isprocessing()) return;
    zip_->Run();
}

void MainWindow::PrintContactSheet() {
    if (isprocessing()) return;
    sheetPrinter_->PrintOnDemand();
}

void MainWindow::CheckForUpdates() {
    updateChecker_->Check();
}

}  // namespace mirovane::app
