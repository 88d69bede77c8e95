#pragma once
// BackgroundTask: one kind of long work (the run, adding, thumbnails, a
// preview, zipping, the contact sheet, the version check) run off the
// window's thread on the workspace's thread pool through Qt Concurrent.
//
// Every job gets a fresh stop token, installed for its thread as the core's
// stop token, and a generation number. Starting a newer job asks the older
// one to stop; whatever the older one posts afterwards is dropped, so a late
// result never replaces a newer one. Results and progress come back through
// Post(), a queued call on the task's thread. Nothing here waits on the
// window's thread except the teardown in the destructor.

#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>

class QThreadPool;
template <typename T>
class QFutureWatcher;

namespace mirovane::app {

class BackgroundTask : public QObject {
    Q_OBJECT
public:
    using Generation = quint64;
    using Job = std::function<void(std::stop_token stop, Generation generation)>;

    BackgroundTask(QThreadPool& pool, QObject* parent = nullptr);
    // Stops every job and waits for it: the work never outlives what it reads.
    ~BackgroundTask() override;

    // Starts `job`; an older job still running is asked to stop and its later
    // posts are dropped.
    Generation Start(Job job);
    // Asks the running job to stop; what it still reports is delivered.
    void RequestStop();
    // Asks the running job to stop and drops whatever it still posts.
    void Cancel();
    // Runs `call` on this object's thread, unless a newer job started or the
    // task was cancelled meanwhile. Callable from any thread.
    void Post(Generation generation, std::function<void()> call);
    // True from Start until the last job has returned.
    bool Busy() const { return !jobs_.isEmpty(); }
    // Teardown only: cancels and waits for every job.
    void CancelAndWait();

signals:
    // The last running job has returned (after everything it posted).
    void Idle();

private:
    QThreadPool& pool_;
    std::atomic<Generation> generation_{0};
    std::mutex stopMutex_;
    std::stop_source stop_;              // the newest job's
    QList<QFutureWatcher<void>*> jobs_;  // the jobs that have not returned
};

}  // namespace mirovane::app
