#pragma once
// Workspace: what the window shows and works on, without a widget of its
// own. It owns the settings, the image list, the run (with its status log),
// adding, and every background task, and it ends them all when the program
// ends: Shutdown() stops every task, lets them return off the window's
// thread, and only then saves the settings, so that what a stopped run wrote
// back (its start number) is stored.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>

#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

namespace mirovane {
class StatusLog;
}

namespace mirovane::app {

class AddingRunner;
class BackgroundTask;
class RunController;

class Workspace : public QObject {
    Q_OBJECT
public:
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;
    // Teardown: stops every task and waits for it, then saves the settings
    // unless Shutdown already did; the error text, or empty.
    QString EndWork();

    Settings& settings() { return settings_; }
    ImageList& list() { return list_; }
    RunController& Run() { return *run_; }
    const RunController& Run() const { return *run_; }
    AddingRunner& Adder() { return *adder_; }
    const AddingRunner& Adder() const { return *adder_; }
    StatusLog& Log();

    // Adding images the three ways, with the EXIF orientation choice in
    // force now and the last answer to the sub-folder question.
    void AddFiles(const QStringList& files);
    void AddFolder(const QString& folder, bool includeSubfolders);
    void AddDropped(const QStringList& paths);
    // Paths named on the command line: image files are added as chosen
    // files, folders are searched; anything else is passed over.
    void OpenPaths(const QStringList& paths);
    bool IncludeSubfolders() const { return includeSubfolders_; }

    // A new kind of background work on the workspace's pool, ended with the
    // workspace.
    BackgroundTask* NewTask();

    // The settings saved at the last exit; the error text, or empty.
    QString RestoreSettings();
    // Stores the settings; the error text, or empty.
    QString SaveSettings();

    // Ends the program's work: every task is asked to stop (the run after
    // the row it commits, as Stop does), and once all have returned the
    // settings are saved and ShutDown is emitted, at once when nothing runs.
    void Shutdown();
    bool ShuttingDown() const { return state_ != State::Open; }
    bool IsShutDown() const { return state_ == State::Closed; }

signals:
    // A setting changed, from wherever the change came (a run's thread moves
    // `startnumber`); always delivered on the workspace's thread.
    void SettingChanged(const QString& name);
    // "Enable Change Preview" became unticked.
    void PreviewDisabled();
    // Every task has returned and the settings were saved (`error` empty) or not.
    void ShutDown(const QString& error);

private:
    enum class State { Open, Stopping, Closed };
    void FinishWhenIdle();

    QThreadPool pool_;
    Settings settings_;
    ImageList list_;
    QList<BackgroundTask*> tasks_;
    std::unique_ptr<RunController> run_;
    std::unique_ptr<AddingRunner> adder_;
    State state_ = State::Open;
    bool includeSubfolders_ = true;
};

}  // namespace mirovane::app
