/*
 * Runs each job on the pool with its own stop token and a generation number. Start stops the
 * previous job's source and makes a fresh one. Cancel bumps the generation, so posts still pending
 * are dropped. A watcher per job tracks it until it returns, and the last one to finish emits
 * Idle.
 */
#include "app/workspace/background_task.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "core/common/cancel.h"

namespace mirovane::app {

BackgroundTask::BackgroundTask(QThreadPool& pool, QObject* parent) : QObject(parent), pool_(pool) {}

BackgroundTask::~BackgroundTask() {
    CancelAndWait();
}

BackgroundTask::Generation BackgroundTask::Start(Job job) {
    std::stop_token token;
    {
        std::lock_guard lock(stopMutex_);
        // The old source is stopped before it is replaced, so the older job sees its own token
        // raised.
        stop_.request_stop();
        stop_ = std::stop_source();
        token = stop_.get_token();
    }
    const Generation generation = ++generation_;
    QFuture<void> future = QtConcurrent::run(&pool_, [job = std::move(job), token, generation] {
        const StopScope scope(token);
        job(token, generation);
    });
    auto* watcher = new QFutureWatcher<void>(this);
    jobs_.push_back(watcher);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        jobs_.removeOne(watcher);
        watcher->deleteLater();
        if (jobs_.isEmpty()) emit Idle();
    });
    watcher->setFuture(future);
    return generation;
}

void BackgroundTask::RequestStop() {
    std::lock_guard lock(stopMutex_);
    stop_.request_stop();
}

void BackgroundTask::Cancel() {
    ++generation_;
    RequestStop();
}

void BackgroundTask::Post(Generation generation, std::function<void()> call) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, call = std::move(call)] {
            // The generation is checked when the call runs, not when it was posted: a Start or
            // Cancel in between drops it.
            if (generation == generation_) call();
        },
        Qt::QueuedConnection);
}

void BackgroundTask::CancelAndWait() {
    Cancel();
    for (QFutureWatcher<void>* job : jobs_) job->waitForFinished();
}

}  // namespace mirovane::app
