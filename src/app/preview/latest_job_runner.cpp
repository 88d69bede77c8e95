/*
 * Runs the newest posted job on the member thread. Post fills the single waiting slot, replacing
 * any older job, and signals the running job's stop source. Loop takes the job, gives it a fresh
 * stop source and runs it with the lock released.
 */
#include "app/preview/latest_job_runner.h"

namespace mirovane::app {

LatestJobRunner::LatestJobRunner() : thread_([this](std::stop_token quit) { Loop(quit); }) {}

LatestJobRunner::~LatestJobRunner() {
    Cancel();
    thread_.request_stop();
    wake_.notify_all();
}

void LatestJobRunner::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        running_.request_stop();
        waiting_ = std::move(job);
        busy_ = true;
    }
    wake_.notify_all();
}

void LatestJobRunner::Cancel() {
    std::lock_guard lock(mutex_);
    running_.request_stop();
    waiting_.reset();
}

bool LatestJobRunner::Busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void LatestJobRunner::Loop(std::stop_token quit) {
    std::unique_lock lock(mutex_);
    while (true) {
        busy_ = waiting_.has_value();
        // This gives false only once quit is asked with the slot empty, which the destructor's
        // Cancel ensures before it requests the stop.
        if (!wake_.wait(lock, quit, [this] { return waiting_.has_value(); })) return;
        Job job = std::move(*waiting_);
        waiting_.reset();
        running_ = std::stop_source();
        const std::stop_token token = running_.get_token();
        lock.unlock();
        job(token);
        lock.lock();
    }
}

}  // namespace mirovane::app
