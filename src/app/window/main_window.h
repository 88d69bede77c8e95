#pragma once
// MainWindow: the one window of the program. It lays out and binds: the
// workspace owns the settings, the image list, the run and every background
// task; the window shows them and turns menu entries, buttons and pop-up
// menus into their operations.

#include <QMainWindow>
#include <QMap>
#include <memory>
#include <vector>

#include "app/commands/main_actions.h"
#include "app/workspace/workspace.h"
#include "core/batch/run_driver.h"
#include "core/batch/status_log.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace mirovane::app {

class ImageGrid;
class ImageGridModel;
class ContactSheetPrinter;
class FullScreenPreview;
class MessageQueue;
class PreviewController;
class PreviewPane;
class PropertySheet;
class SavingOptions;
class RunController;
class StatusBox;
class ThumbnailFiller;
class UpdateChecker;
class UpdateWindow;
class ZipCommand;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Settings& settings() { return workspace_.settings(); }
    ImageList& list() { return workspace_.list(); }
    Workspace& Work() { return workspace_; }
    const MainActions& actions() const { return actions_; }

    // The parts other windows and the tests reach.
    ImageGrid* Grid() const { return grid_; }
    ImageGridModel* GridModel() const { return model_.get(); }
    RunController* Run() { return &workspace_.Run(); }
    ThumbnailFiller* Thumbnails() const { return thumbs_; }
    PreviewPane* BeforePane() const { return before_; }
    PreviewPane* AfterPane() const { return after_; }
    PreviewController* Preview() const { return preview_; }
    FullScreenPreview* FullScreen() const { return previewmax_; }
    StatusLog& Log();
    PropertySheet* Sheet(int index) const { return sheets_.value(index); }
    SavingOptions* Saving() const { return saving_; }
    StatusBox* Status() const { return status_; }
    QLabel* CountLabel() const { return countlist_; }
    QProgressBar* ProgressBar() const { return progressbar_; }
    ZipCommand* Zip() const { return zip_; }
    ContactSheetPrinter* SheetPrinter() const { return sheetPrinter_; }
    UpdateWindow* Updates() const { return updateWindow_; }
    QPushButton* Button(QAction* action) const { return buttons_.value(action); }

    // Window state read across the program.
    bool isprocessing() const;
    bool IsAdding() const;
    // The answer to "Do You Want to Include Sub Folders in the Search?" in force.
    bool IncludeSubfolders() const { return workspace_.IncludeSubfolders(); }

    // Commits any value still being edited in a property sheet.
    void CommitEdits();

    // The Help File and the About box's texts.
    static QString HelpFilePath();

    // Adds chosen files as Load Files does.
    void AddFiles(const QStringList& files);
    // Paths named on the command line: image files are added as chosen
    // files, folders are searched; anything else is passed over.
    void OpenPaths(const QStringList& paths);
    // Fills the grid's pop-up menu with its entries in their current state.
    void BuildPopup(QMenu& menu);

public slots:
    void LoadFiles();
    void LoadFolders();
    void DropPaths(const QStringList& paths);
    void StartBatch();
    void RequestStop();
    void DeleteRow();
    void LoadSettingsProfile();
    void SaveSettingsProfile();
    void ClearList();
    void Exit();
    void ShowAbout();
    void OpenHelpFile();
    void ZipOriginals();
    void PrintContactSheet();
    void CheckForUpdates();

protected:
    // Asks "Do You Want to Exit?" once; on Yes the workspace shuts down and
    // the window closes once it has.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateCommands();
    void CreateLayout();
    void ReadSettings();
    void ShutDown(const QString& error);
    // Sets every command's enabled state from the window's state now.
    void UpdateCommandStates();
    // Whether `command` may run now, however it was reached.
    bool Allowed(QAction* command);
    void ShowCount();
    // Asks before a run whose outputs would replace source files of the list;
    // false when the user says no.
    bool ConfirmReplacedSources();
    void ShowProgress(int position, int maximum);
    void SettingChanged(const QString& name);
    void ShowPopup(const QPoint& globalPos);
    void Assign(QAction* entry);
    void AddingStarted();
    void AddingFinished();
    void RowsArrived(std::vector<ImageEntry> rows);
    void ShowLog();
    void RunProgress(int position, int maximum);
    void RunFinished();
    void RunSummarised(const RunSummary& summary);

    // First, so that it ends its work before any widget goes.
    Workspace workspace_;
    // Stops listening to the list before the workspace goes.
    std::unique_ptr<ImageGridModel> model_;
    MainActions actions_;

    QMap<QAction*, QPushButton*> buttons_;
    QTabWidget* tabs_ = nullptr;
    ImageGrid* grid_ = nullptr;
    ThumbnailFiller* thumbs_ = nullptr;
    QList<PropertySheet*> sheets_;
    QSplitter* mainSplitter_ = nullptr;
    QSplitter* previewSplitter_ = nullptr;
    PreviewPane* before_ = nullptr;
    PreviewPane* after_ = nullptr;
    SavingOptions* saving_ = nullptr;
    StatusBox* status_ = nullptr;
    // The full-screen preview window: created with this window, hidden until asked for.
    FullScreenPreview* previewmax_ = nullptr;
    PreviewController* preview_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* countlist_ = nullptr;
    QProgressBar* progressbar_ = nullptr;
    ZipCommand* zip_ = nullptr;
    ContactSheetPrinter* sheetPrinter_ = nullptr;
    UpdateWindow* updateWindow_ = nullptr;
    UpdateChecker* updateChecker_ = nullptr;

    MessageQueue* messages_ = nullptr;
};

}  // namespace mirovane::app
