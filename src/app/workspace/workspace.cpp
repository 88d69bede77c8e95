/*
 * Ties every kind of background work to one thread pool and one lifetime. NewTask makes each
 * BackgroundTask and records it in tasks_. There are two ways to end them. Shutdown cancels them
 * all without blocking, then lets each task's Idle signal re-check until none is busy; only then
 * does it save the settings and emit ShutDown. EndWork, which the destructor also calls, cancels
 * each task and waits for it in turn. state_ only moves Open, then Stopping, then Closed, and
 * Closed means the settings have already been saved.
 */
#include "app/workspace/workspace.h"

#include <QFileInfo>
#include <QThread>

#include "app/workspace/adding_runner.h"
#include "app/workspace/background_task.h"
#include "app/workspace/run_controller.h"
#include "core/imagelist/adding.h"
#include "core/settings/persistence.h"

namespace mirovane::app {

namespace {

// Each kind of work has a thread of its own when it needs one; a stopping
// job and its successor may briefly run side by side.
constexpr int kMaxThreads = 32;

// What `work` threw, as the window shows it; empty when it succeeded.
template <typename Work>
QString ErrorText(Work work) {
    try {
        work();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

}  // namespace

Workspace::Workspace(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(kMaxThreads);
    // A run's thread can change a setting. Off the workspace's thread the emit is queued to it; on
    // that thread the signal goes out at once.
    settings_.SetChangeObserver([this](const std::string& name) {
        const QString changed = QString::fromStdString(name);
        if (QThread::currentThread() == thread())
            emit SettingChanged(changed);
        else
            QMetaObject::invokeMethod(
                this, [this, changed] { emit SettingChanged(changed); }, Qt::QueuedConnection);
    });
    settings_.SetPreviewDisabledObserver([this] {
        // AutoConnection runs the lambda directly when called on the workspace's thread and queues
        // it otherwise.
        QMetaObject::invokeMethod(
            this, [this] { emit PreviewDisabled(); }, Qt::AutoConnection);
    });
    // One task serves the run and one serves adding; both are in tasks_, so shutdown covers them.
    run_ = std::make_unique<RunController>(settings_, list_, *NewTask());
    adder_ = std::make_unique<AddingRunner>(*NewTask());
}

Workspace::~Workspace() {
    EndWork();
}

QString Workspace::EndWork() {
    adder_->Stop();
    // Each CancelAndWait blocks until its task has returned. The save that follows therefore sees
    // what a stopped run wrote back.
    for (BackgroundTask* task : tasks_) task->CancelAndWait();
    // A Shutdown that already finished has saved; returning here avoids a second save.
    if (IsShutDown()) return {};
    state_ = State::Closed;
    return SaveSettings();
}

StatusLog& Workspace::Log() {
    return run_->Log();
}

void Workspace::AddFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    adder_->Submit(
        {AddingRunner::Request::Files, files, includeSubfolders_, settings_.SettingChecked("useexiforientation")});
}

void Workspace::AddFolder(const QString& folder, bool includeSubfolders) {
    includeSubfolders_ = includeSubfolders;
    adder_->Submit(
        {AddingRunner::Request::Folder, {folder}, includeSubfolders_, settings_.SettingChecked("useexiforientation")});
}

void Workspace::AddDropped(const QStringList& paths) {
    adder_->Submit(
        {AddingRunner::Request::Drop, paths, includeSubfolders_, settings_.SettingChecked("useexiforientation")});
}

void Workspace::OpenPaths(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A folder is searched with the last sub-folder answer. Files without a supported image
        // name are dropped. All accepted files go in one AddFiles request, and AddFiles skips an
        // empty list.
        if (info.isDir())
            AddFolder(info.absoluteFilePath(), includeSubfolders_);
        else if (info.isFile() && IsSupportedImageName(path.toStdString()))
            files << info.absoluteFilePath();
    }
    AddFiles(files);
}

BackgroundTask* Workspace::NewTask() {
    auto* task = new BackgroundTask(pool_, this);
    tasks_.push_back(task);
    connect(task, &BackgroundTask::Idle, this, [this] {
        // Only while Stopping: each task that turns idle re-checks all tasks, so the last one to
        // return completes the shutdown.
        if (state_ == State::Stopping) FinishWhenIdle();
    });
    return task;
}

QString Workspace::RestoreSettings() {
    return ErrorText([this] { RestoreFromUserStore(settings_); });
}

QString Workspace::SaveSettings() {
    return ErrorText([this] { SaveToUserStore(settings_); });
}

void Workspace::Shutdown() {
    if (state_ != State::Open) return;
    state_ = State::Stopping;
    adder_->Stop();
    for (BackgroundTask* task : tasks_) task->Cancel();
    // Called once here as well, so that ShutDown is emitted at once when no task is busy.
    FinishWhenIdle();
}

void Workspace::FinishWhenIdle() {
    for (const BackgroundTask* task : tasks_)
        if (task->Busy()) return;  // its Idle brings us back
    state_ = State::Closed;
    emit ShutDown(SaveSettings());
}

}  // namespace mirovane::app
