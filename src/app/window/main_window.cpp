/*
 * Builds and drives the program's main window. A button bar mirrors the actions, and tabs hold the
 * image grid and three property sheets. Beside them are the before/after preview panes; below come
 * the saving options, the status box and a footer with the notice, row count and progress bar.
 * Adding, runs, settings and shutdown are carried out by workspace_; the window reacts to the
 * signals of the workspace, the adding runner and the run controller. Commands are gated by
 * Allowed, which recomputes every action's enabled state first. Closing asks once, then waits for
 * the workspace's shutdown, which may end later.
 */
#include "app/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commands/command_state.h"
#include "app/list/image_grid.h"
#include "app/list/image_grid_model.h"
#include "app/preview/full_screen_preview.h"
#include "app/preview/preview_controller.h"
#include "app/preview/preview_pane.h"
#include "app/settings/property_model.h"
#include "app/settings/property_sheet.h"
#include "app/settings/saving_options.h"
#include "app/window/about_box.h"
#include "app/window/app_texts.h"
#include "app/window/dialogs.h"
#include "app/window/message_queue.h"
#include "app/window/status_box.h"
#include "app/window/update_window.h"
#include "app/workspace/adding_runner.h"
#include "app/workspace/contact_sheet_printer.h"
#include "app/workspace/run_controller.h"
#include "app/workspace/thumbnail_filler.h"
#include "app/workspace/zip_command.h"
#include "core/batch/source_clashes.h"
#include "core/codecs/image_formats.h"
#include "core/common/text.h"
#include "core/imagelist/adding.h"
#include "core/imagelist/assignment.h"
#include "core/settings/persistence.h"

namespace mirovane::app {

namespace {

const char* const kExitQuestion = "Do You Want to Exit?";
const char* const kClearQuestion = "Do You Want to Clear this list?";
const char* const kDeleteQuestion = "Do You Want to Delete this image from this list";
const char* const kSubfolderQuestion = "Do You Want to Include Sub Folders in the Search?";
// %1 is replaced by the number of rows whose output would overwrite their own source.
const char* const kReplaceSourcesQuestion = "%1 pictures would replace their own source files. Replace them?";
// Written in the "Name|masks" notation that QtFileFilter converts.
const char* const kProfileFilter = "Settings Profile File|*.xml";

// The three property sheets: tab caption and the catalogue groups shown.
struct SheetTab {
    const char* caption;
    QStringList groups;
};
// "&&" shows a literal ampersand in a tab caption instead of marking a shortcut letter. Each entry
// becomes one PropertySheet holding its two catalogue groups.
const SheetTab kSheetTabs[] = {
    {"Image && Filename Settings", {QStringLiteral("Image Settings"), QStringLiteral("Filename Changer")}},
    {"Text Captions && Watermarks Settings",
     {QStringLiteral("Text Caption Properties"), QStringLiteral("Watermark Settings")}},
    {"Image Effects && Contact Sheet Printing Settings",
     {QStringLiteral("Image Effects"), QStringLiteral("Contact Sheet Printing")}},
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), model_(std::make_unique<ImageGridModel>(workspace_.list())) {
    setWindowTitle(WindowTitle());
    // Rows found while adding go to RowsArrived, and the adder's text lines go to the status log.
    workspace_.Adder().SetHandlers([this](std::vector<ImageEntry> rows) { RowsArrived(std::move(rows)); },
                                   [this](const QString& line) { Log().Add(line.toStdString()); });
    // Queued, so ShutDown runs from the event loop rather than inside the workspace's own emit.
    connect(&workspace_, &Workspace::ShutDown, this, &MainWindow::ShutDown, Qt::QueuedConnection);
    // The order matters: layout comes after actions, because the buttons copy the actions.
    // Commands and ReadSettings come after the layout, because they connect to preview_ and
    // refresh saving_ and the sheets. The timer starts last, once the grid exists.
    CreateActions();
    CreateMenus();
    CreateLayout();
    CreateCommands();
    ReadSettings();
    ShowCount();
    UpdateCommandStates();
    thumbs_->StartTimer();
}

MainWindow::~MainWindow() {
    // Closed without the close box (the tests): the work ends before the
    // widgets that show it, and the settings are kept.
    CommitEdits();
    // EndWork returns an error text, which is empty when nothing went wrong.
    const QString error = workspace_.EndWork();
    if (!error.isEmpty()) ShowError(this, error);
}

void MainWindow::CreateActions() {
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
    connect(actions_.loadFiles, &QAction::triggered, this, &MainWindow::LoadFiles);
    connect(actions_.loadFolders, &QAction::triggered, this, &MainWindow::LoadFolders);
    connect(actions_.start, &QAction::triggered, this, &MainWindow::StartBatch);
    connect(actions_.stop, &QAction::triggered, this, &MainWindow::RequestStop);
    connect(actions_.deleteRow, &QAction::triggered, this, &MainWindow::DeleteRow);
    // Every orientation and caption entry goes through Assign, which tells the four lists apart by
    // membership.
    for (const QList<QAction*>* entries : {&actions_.setAllOrientation, &actions_.setSelectedOrientation,
                                           &actions_.setAllCaption, &actions_.setSelectedCaption})
        for (QAction* entry : *entries) connect(entry, &QAction::triggered, this, [this, entry] { Assign(entry); });

    AddingRunner* adder = &workspace_.Adder();
    connect(adder, &AddingRunner::Started, this, &MainWindow::AddingStarted);
    connect(adder, &AddingRunner::Finished, this, &MainWindow::AddingFinished);
    RunController* run = Run();
    connect(run, &RunController::LogChanged, this, &MainWindow::ShowLog);
    connect(run, &RunController::ProgressChanged, this, &MainWindow::RunProgress);
    connect(run, qOverload<>(&RunController::Finished), this, &MainWindow::RunFinished);
    connect(run, &RunController::Summarised, this, &MainWindow::RunSummarised);
    messages_ = new MessageQueue(this);
    // Run messages and errors pass through MessageQueue; the flag marks an error.
    connect(run, &RunController::MessageRequested, messages_, [this](const QString& t) { messages_->Show(t, false); });
    connect(run, &RunController::ErrorRequested, messages_, [this](const QString& t) { messages_->Show(t, true); });
    connect(run, &RunController::FocusSelectFolderRequested, this,
            [this] { saving_->SelectFolderButton()->setFocus(); });
}

void MainWindow::CreateCommands() {
    RunController* run = Run();
    connect(run, &RunController::PanelCaptionChanged, preview_, &PreviewController::ShowRunCaption);
    connect(run, &RunController::PreviewImageReady, preview_, &PreviewController::ShowRunImage);
    connect(run, &RunController::FullScreenImageReady, preview_, &PreviewController::ShowRunFullScreenImage);
    // Each command gets its own task from the workspace.
    zip_ = new ZipCommand(list(), *workspace_.NewTask(), this);
    connect(zip_, &ZipCommand::Progress, this, &MainWindow::ShowProgress);
    connect(zip_, &ZipCommand::BusyChanged, this, &MainWindow::UpdateCommandStates);
    sheetPrinter_ = new ContactSheetPrinter(settings(), list(), Log(), *workspace_.NewTask(), this);
    // The run and the printer share the printer's gallery.
    run->SetContactSheetGallery(&sheetPrinter_->Gallery());
    connect(run, &RunController::ContactSheetPrintRequested, sheetPrinter_, [this] {
        // A print requested by a run is skipped once the workspace is shutting down.
        if (!workspace_.ShuttingDown()) sheetPrinter_->Print();
    });
    connect(sheetPrinter_, &ContactSheetPrinter::Progress, this, &MainWindow::ShowProgress);
    connect(sheetPrinter_, &ContactSheetPrinter::BusyChanged, this, &MainWindow::UpdateCommandStates);
    updateWindow_ = new UpdateWindow(this);
    updateChecker_ = new UpdateChecker(*updateWindow_, *workspace_.NewTask(), this);
}

// Print Contact Sheet, Preview, Delete and the assignment entries are not in the menu bar; they
// are reached through the button bar or the grid's pop-up.
void MainWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(actions_.loadFiles);
    file->addAction(actions_.loadFolders);
    file->addAction(actions_.clearList);
    file->addSeparator();
    file->addAction(actions_.loadProfile);
    file->addAction(actions_.saveProfile);
    file->addAction(actions_.zipOriginals);
    file->addSeparator();
    file->addAction(actions_.exit);
    QMenu* process = menuBar()->addMenu(tr("&Process"));
    process->addAction(actions_.start);
    process->addAction(actions_.stop);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(actions_.helpFile);
    help->addSeparator();
    help->addAction(actions_.checkForUpdates);
    help->addAction(actions_.about);
}

void MainWindow::CreateLayout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* buttonBar = new QHBoxLayout;
    for (QAction* action : {actions_.loadFiles, actions_.loadFolders, actions_.clearList, actions_.start, actions_.stop,
                            actions_.printContactSheet, actions_.zipOriginals}) {
        auto* button = new QPushButton(action->text(), central);
        // Each button only triggers its action. buttons_ keeps the pairing so SetCommandStates can
        // set buttons and actions together.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        buttons_.insert(action, button);
        buttonBar->addWidget(button);
    }
    buttonBar->addStretch(1);
    layout->addLayout(buttonBar);

    tabs_ = new QTabWidget(central);
    // Every caption whole, with no scroll arrows: the tabs claim their width.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    grid_ = new ImageGrid(model_.get(), tabs_);
    grid_->setObjectName(QStringLiteral("ccenter"));
    thumbs_ = new ThumbnailFiller(grid_, *workspace_.NewTask(), this);
    grid_->addAction(actions_.deleteRow);  // its Delete key
    connect(grid_, &ImageGrid::PathsDropped, this, &MainWindow::DropPaths);
    connect(grid_, &ImageGrid::PopupRequested, this, &MainWindow::ShowPopup);
    // A change of selection re-evaluates the commands that need a selection.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::UpdateCommandStates);
    tabs_->addTab(grid_, tr("Control Center"));
    for (const SheetTab& tab : kSheetTabs) {
        auto* sheet = new PropertySheet(settings(), tab.groups, tabs_);
        sheets_.push_back(sheet);
        tabs_->addTab(sheet, QString::fromUtf8(tab.caption));
    }

    previewSplitter_ = new QSplitter(Qt::Vertical, central);
    before_ = new PreviewPane(tr("Before"), previewSplitter_);
    before_->setObjectName(QStringLiteral("beforepanel"));
    after_ = new PreviewPane(tr("After"), previewSplitter_);
    after_->setObjectName(QStringLiteral("afterpanel"));
    // The full-screen preview is a separate window owned by the main window; the controller drives
    // it together with the two panes.
    previewmax_ = new FullScreenPreview(this);
    preview_ = new PreviewController(settings(), list(), Log(), *workspace_.NewTask(), *workspace_.NewTask(), before_,
                                     after_, previewmax_, this);
    preview_->AttachGrid(grid_);
    connect(actions_.preview, &QAction::triggered, preview_, &PreviewController::PreviewSelectedFile);
    mainSplitter_ = new QSplitter(Qt::Horizontal, central);
    mainSplitter_->addWidget(tabs_);
    mainSplitter_->addWidget(previewSplitter_);
    // The tabs take three parts of extra width to the previews' one, starting at 800 and 300
    // pixels.
    mainSplitter_->setStretchFactor(0, 3);
    mainSplitter_->setStretchFactor(1, 1);
    mainSplitter_->setSizes({800, 300});
    layout->addWidget(mainSplitter_, 1);

    saving_ = new SavingOptions(settings(), central);
    layout->addWidget(saving_);
    status_ = new StatusBox(central);
    layout->addWidget(status_);

    auto* footer = new QHBoxLayout;
    notice_ = new QLabel(NoticeText(), central);
    countlist_ = new QLabel(central);
    countlist_->setObjectName(QStringLiteral("countlist"));
    progressbar_ = new QProgressBar(central);
    progressbar_->setObjectName(QStringLiteral("progressbar"));
    // A 0..1 range with value 0 shows an empty bar before any work starts.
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
    // Centres the window on the primary screen's available area when a primary screen exists.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
}

void MainWindow::ReadSettings() {
    // These connections are made before the restore, so any change it signals already reaches the
    // widgets and the preview.
    connect(&workspace_, &Workspace::SettingChanged, this, &MainWindow::SettingChanged);
    connect(&workspace_, &Workspace::PreviewDisabled, preview_, &PreviewController::ChangePreviewUnticked);
    const QString error = workspace_.RestoreSettings();
    if (!error.isEmpty()) ShowError(this, error);
}

void MainWindow::SettingChanged(const QString& name) {
    // Only the named setting is refreshed; an empty name refreshes all of them.
    saving_->Refresh(name);
    for (PropertySheet* sheet : sheets_) sheet->Model()->SettingChanged(name);
}

void MainWindow::CommitEdits() {
    // Pushes values still held in open editors into the settings; it runs before a profile is
    // loaded or saved, before a run, and when closing.
    for (PropertySheet* sheet : sheets_) sheet->CommitEdits();
}

bool MainWindow::isprocessing() const {
    return workspace_.Run().isprocessing();
}

StatusLog& MainWindow::Log() {
    return workspace_.Log();
}

bool MainWindow::IsAdding() const {
    return workspace_.Adder().Busy();
}

void MainWindow::UpdateCommandStates() {
    CommandInputs in;
    in.running = isprocessing();
    in.adding = IsAdding();
    // zip_ and sheetPrinter_ are null until CreateCommands, and earlier calls treat them as idle.
    in.zipping = zip_ && zip_->Busy();
    in.collecting = sheetPrinter_ && sheetPrinter_->Busy();
    in.selection = list().SelectedCount() > 0;
    in.rows = list().Count() > 0;
    SetCommandStates(actions_, buttons_, in);
}

bool MainWindow::Allowed(QAction* command) {
    // States are recomputed first, so a command reached through a button, shortcut or menu whose
    // state is out of date is still refused.
    UpdateCommandStates();
    return command->isEnabled();
}

void MainWindow::ShowProgress(int position, int maximum) {
    // A maximum of 0 would turn the bar into a busy indicator, so it is raised to 1;
    // ShowProgress(0, 0) shows an empty 0..1 bar.
    progressbar_->setRange(0, std::max(1, maximum));
    progressbar_->setValue(position);
}

void MainWindow::ShowCount() {
    countlist_->setText(QString::fromStdString(list().CountText()));
}

void MainWindow::LoadSettingsProfile() {
    // Committing first keeps an edit that is still open from landing on top of the loaded profile
    // later.
    CommitEdits();
    const QStringList files = AskOpenFiles(this, tr("Load Settings Profile"), QString::fromUtf8(kProfileFilter), false,
                                           QString::fromUtf8(kDefaultProfileName));
    if (files.isEmpty()) return;
    try {
        const std::string message = mirovane::LoadSettingsProfile(settings(), files.first().toStdString());
        update();
        // The loader's own message is shown on success; anything it throws as std::exception is
        // shown as an error.
        Inform(this, QString::fromStdString(message));
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::SaveSettingsProfile() {
    // Committing first makes the saved profile include values still being edited.
    CommitEdits();
    const QString file = AskSaveFile(this, tr("Save Settings Profile"), QString::fromUtf8(kProfileFilter),
                                     QStringLiteral("xml"), QString::fromUtf8(kDefaultProfileName));
    if (file.isEmpty()) return;
    try {
        Inform(this, QString::fromStdString(mirovane::SaveSettingsProfile(settings(), file.toStdString())));
    } catch (const std::exception& e) {
        ShowError(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::ClearList() {
    if (!Allowed(actions_.clearList)) return;
    if (!AskYesNo(this, QString::fromUtf8(kClearQuestion))) return;
    // Invalidated before clearing, so pictures still on their way for the old rows are dropped.
    thumbs_->Invalidate();
    // If the model refuses the clear, the count, bar, captions, preview and log are left as they
    // are.
    if (!model_->ClearAll()) return;
    ShowCount();
    progressbar_->setValue(0);
    before_->ResetCaption();
    after_->ResetCaption();
    preview_->ListCleared();
    Run()->Log().Clear();
    ShowLog();
    UpdateCommandStates();
}

void MainWindow::DeleteRow() {
    if (!Allowed(actions_.deleteRow)) return;
    // The thumbnails are invalidated only when a row was actually removed; the count and states
    // are refreshed in either case.
    if (AskYesNo(this, QString::fromUtf8(kDeleteQuestion)) && model_->DeleteFirstSelected()) thumbs_->Invalidate();
    ShowCount();
    UpdateCommandStates();
}

void MainWindow::ShowPopup(const QPoint& globalPos) {
    QMenu menu(this);
    BuildPopup(menu);
    menu.exec(globalPos);
}

void MainWindow::BuildPopup(QMenu& menu) {
    // States are updated first, so the entries and submenus open with their current enabled state.
    UpdateCommandStates();
    menu.addAction(actions_.preview);
    menu.addAction(actions_.deleteRow);
    const struct {
        const char* caption;
        const QList<QAction*>& entries;
    } submenus[] = {
        {"Set All Orientation to", actions_.setAllOrientation},
        {"Set Selected Orientation to", actions_.setSelectedOrientation},
        {"Set All Caption to", actions_.setAllCaption},
        {"Set Selected Caption to", actions_.setSelectedCaption},
    };
    for (const auto& s : submenus) {
        QMenu* sub = menu.addMenu(QString::fromUtf8(s.caption));
        sub->addActions(s.entries);
        // Each submenu follows the state of its first entry, and an empty list leaves it disabled.
        sub->setEnabled(!s.entries.isEmpty() && s.entries.first()->isEnabled());
    }
}

void MainWindow::Assign(QAction* entry) {
    // The value to assign is the action's data.
    const std::string value = entry->data().toString().toStdString();
    // An entry in none of the first three lists is treated as a selected-caption entry.
    if (actions_.setAllOrientation.contains(entry))
        SetOrientationForAll(list(), value);
    else if (actions_.setSelectedOrientation.contains(entry))
        SetOrientationForSelected(list(), value);
    else if (actions_.setAllCaption.contains(entry))
        SetCaptionForAll(list(), value);
    else
        SetCaptionForSelected(list(), value);
}

void MainWindow::LoadFiles() {
    const QStringList files = AskOpenFiles(this, tr("Load Picture Files"),
                                           QString::fromStdString(PictureFileFilter(PictureDialog::LoadFiles)), true);
    if (!files.isEmpty()) AddFiles(files);
}

void MainWindow::OpenPaths(const QStringList& paths) {
    workspace_.OpenPaths(paths);
}

void MainWindow::AddFiles(const QStringList& files) {
    workspace_.AddFiles(files);
}

void MainWindow::LoadFolders() {
    const QString folder =
        AskFolder(this, tr("Load Images From Folders"), tr("Load Images from this Folder with Subfolders"), false);
    if (folder.isEmpty()) return;
    // The subfolder question comes only after a folder is chosen, and its answer is passed with
    // the folder.
    workspace_.AddFolder(folder, AskYesNo(this, QString::fromUtf8(kSubfolderQuestion)));
}

void MainWindow::DropPaths(const QStringList& paths) {
    workspace_.AddDropped(paths);
}

void MainWindow::AddingStarted() {
    // The timer is stopped while rows arrive, so the growing count does not start refills.
    thumbs_->StopTimer();
    status_->SetMarqueeVisible(true);
    UpdateCommandStates();
}

void MainWindow::RowsArrived(std::vector<ImageEntry> rows) {
    model_->AppendRows(std::move(rows));
    ShowCount();
}

void MainWindow::AddingFinished() {
    ShowCount();
    UpdateCommandStates();
    // The fill starts at once instead of waiting up to a full timer period.
    thumbs_->StartTimer();
    thumbs_->FillVisibleRows();
    status_->SetMarqueeVisible(false);
}

void MainWindow::ShowLog() {
    status_->ShowLines(Run()->Log().Lines());
}

void MainWindow::StartBatch() {
    if (!Allowed(actions_.start)) return;
    // Edits are committed before the source check reads the settings.
    CommitEdits();
    if (!ConfirmReplacedSources()) return;
    // The run is told the width of the Before pane for its preview images.
    Run()->SetPreviewWidth(before_->width());
    if (Run()->Start()) UpdateCommandStates();
}

bool MainWindow::ConfirmReplacedSources() {
    // A rename-only run never re-encodes, and a run refused for want of rows
    // or a save folder writes nothing.
    if (list().Count() == 0 || Trim(settings().SettingText("savefolder")).empty() ||
        settings().SettingChecked("dofilenamechangeonly"))
        return true;
    size_t replaced = 0;
    try {
        replaced = RowsReplacingSources(list(), settings()).size();
    } catch (const ConversionError&) {
        return true;  // the run itself reports the naming setting
    }
    // For example, 3 rows replacing their sources ask "3 pictures would replace…"; No returns
    // false and the run does not start.
    return replaced == 0 || AskYesNo(this, QString::fromUtf8(kReplaceSourcesQuestion).arg(replaced));
}

void MainWindow::RequestStop() {
    Run()->RequestStop();
}

void MainWindow::RunProgress(int position, int maximum) {
    ShowProgress(position, maximum);
    // The controller gets the runner's current file names as each step is reported.
    preview_->SetPfilename(QString::fromStdString(Run()->Runner().Pfilename()));
    preview_->SetAfilename(QString::fromStdString(Run()->Runner().Afilename()));
    UpdateCommandStates();
}

void MainWindow::RunFinished() {
    preview_->SetPfilename(QString::fromStdString(Run()->Runner().Pfilename()));
    preview_->SetAfilename(QString::fromStdString(Run()->Runner().Afilename()));
    UpdateCommandStates();
}

void MainWindow::RunSummarised(const RunSummary& summary) {
    // An aborted run adds nothing to the log.
    if (summary.outcome == RunSummary::Outcome::Aborted) return;
    // Under the completion message, what became of every row.
    Log().Add(RunSummaryLine(summary));
    // A stopped run's bar shows how far it got, not a full bar.
    if (summary.outcome == RunSummary::Outcome::Stopped)
        ShowProgress(summary.written + summary.failed + summary.missing, summary.rows);
}

void MainWindow::Exit() {
    // The run stops before its next image even when the answer is No.
    Run()->RequestStop();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once the workspace has shut down, any close is accepted without a question.
    if (workspace_.IsShutDown()) {
        event->accept();
        return;
    }
    // Asked once: while the work ends the window only waits for it.
    if (workspace_.ShuttingDown() || !AskYesNo(this, QString::fromUtf8(kExitQuestion))) {
        event->ignore();
        return;
    }
    // Edits are kept before the shutdown begins.
    CommitEdits();
    // No box of a stopped run stands in the way of the end.
    messages_->Close();
    // The shutdown may finish at once; otherwise the window is disabled and waits for ShutDown to
    // close it again.
    workspace_.Shutdown();
    if (workspace_.IsShutDown()) {
        event->accept();
        return;
    }
    event->ignore();
    setEnabled(false);
}

void MainWindow::ShutDown(const QString& error) {
    if (!error.isEmpty()) ShowError(this, error);
    // The new close goes back through closeEvent; a window that is already hidden is left alone.
    if (isVisible()) close();
}

void MainWindow::ShowAbout() {
    AboutBox box(this);
    box.exec();
}

QString MainWindow::HelpFilePath() {
    // Relative to the program, so that an install under any prefix finds it:
    // PREFIX/bin/mirovane reads PREFIX/share/doc/mirovane/; a build tree has
    // it beside the program.
    const QString name = QStringLiteral("mirovanehelp.pdf");
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString installed = programDir.filePath(QStringLiteral("../share/doc/mirovane/") + name);
    // For example, /opt/m/bin/mirovane finds /opt/m/share/doc/mirovane/mirovanehelp.pdf; cleanPath
    // removes the "bin/.." step.
    if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    // The fallback path beside the program is returned without checking that it exists.
    return programDir.filePath(name);
}

void MainWindow::OpenHelpFile() {
    // Nothing is reported when the document is missing or has no viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFilePath()));
}

void MainWindow::ZipOriginals() {
    // The zip and contact-sheet commands run only when their actions are still enabled after
    // recomputing.
    if (!Allowed(actions_.zipOriginals)) return;
    zip_->Run();
}

void MainWindow::PrintContactSheet() {
    if (!Allowed(actions_.printContactSheet)) return;
    sheetPrinter_->PrintOnDemand();
}

void MainWindow::CheckForUpdates() {
    // The checker reports through the update window made in CreateCommands.
    updateChecker_->Check();
}

}  // namespace mirovane::app
