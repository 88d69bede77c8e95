#pragma once
// MainWindow: the one window of the program. It owns the settings store, the
// image list and the run, shows them, and turns menu entries, buttons and
// pop-up menus into calls of the core's operations. Long work (adding,
// thumbnails, runs) happens off this thread and comes back as queued signals.

#include <QMainWindow>
#include <QMap>
#include <memory>

#include "app/main_actions.h"
#include "core/batch/status_log.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;

namespace mirovane::app {

class ContactSheetPrinter;
class FullScreenPreview;
class PreviewController;
class PreviewPane;
class PropertySheet;
class SavingOptions;
class StatusBox;
class UpdateChecker;
class UpdateWindow;
class ZipCommand;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Settings& settings() { return settings_; }
    ImageList& list() { return list_; }
    const MainActions& actions() const { return actions_; }

    // The parts other windows and the tests reach.
    QTableView* Grid() const { return grid_; }
    PreviewPane* BeforePane() const { return before_; }
    PreviewPane* AfterPane() const { return after_; }
    PreviewController* Preview() const { return preview_; }
    FullScreenPreview* FullScreen() const { return previewmax_; }
    StatusLog& Log() { return log_; }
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
    bool IsAdding() const { return adding_; }

    // Commits any value still being edited in a property sheet.
    void CommitEdits();

    // The Help File and the About box's texts.
    static QString HelpFilePath();

public slots:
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
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateCommands();
    void CreateLayout();
    void ReadSettings();
    void SaveSettings();
    // The one place that decides which command is enabled.
    void UpdateCommandStates();
    void ShowCount();
    // Zipping or collecting a contact sheet, off this thread.
    bool Busy() const;
    void ShowProgress(int position, int maximum);
    void SettingChanged(const QString& name);

    Settings settings_;
    StatusLog log_;
    ImageList list_;
    MainActions actions_;

    QMap<QAction*, QPushButton*> buttons_;
    QTabWidget* tabs_ = nullptr;
    QTableView* grid_ = nullptr;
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

    bool adding_ = false;
    bool settingsSaved_ = false;
};

}  // namespace mirovane::app
