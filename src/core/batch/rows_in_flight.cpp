/*
 * Runs a full run's rows on up to `jobs` threads and returns their results to the run's thread in
 * start order. Start puts each row in `rows_` and `waiting_`, which share one Outcome per row.
 * Work takes rows from `waiting_` and fills that Outcome under `mutex_`. The run's thread checks
 * Full and Admits, then waits with WaitForOldestOrRoom and TakeOldest. `decodedBytes_` is changed
 * only by Start and TakeOldest.
 */
#include "core/batch/rows_in_flight.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/common/parallel.h"
#include "core/imageops/raster/limits.h"

namespace mirovane {

// `stop_` is declared before `forward_`, so it exists when the callback is registered. A run stop
// that was requested earlier fires the callback at once.
RowsInFlight::RowsInFlight(const RunConfig& config, int jobs, const std::stop_token& runStop)
    : config_(config),
      jobs_(static_cast<std::size_t>(std::max(1, jobs))),
      forward_(runStop, Forward{&stop_}),
      budget_(MemoryBudget()) {}

RowsInFlight::~RowsInFlight() {
    // The stop reaches rows inside ProcessRow through the token Work gives them. `closing_` then
    // makes every waiting thread return, even with rows left in `waiting_`, so the joins wait only
    // on rows already taken.
    stop_.request_stop();
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool RowsInFlight::Full() const {
    const std::lock_guard lock(mutex_);
    return FullLocked();
}

bool RowsInFlight::Admits(std::uint64_t decodedBytes) const {
    return Empty() || (!Full() && decodedBytes <= budget_ && decodedBytes_ + decodedBytes <= budget_);
}

void RowsInFlight::Start(RowJob job, std::uint64_t decodedBytes) {
    auto outcome = std::make_shared<Outcome>();
    decodedBytes_ += decodedBytes;
    {
        const std::lock_guard lock(mutex_);
        ++running_;
        rows_.push_back({outcome, decodedBytes});
        waiting_.push_back({std::move(job), std::move(outcome)});
        // A thread is added only when waiting rows outnumber idle threads and fewer than `jobs_`
        // exist. For example, with jobs 4, three busy threads and none idle, the row just pushed
        // adds the fourth thread.
        if (idle_ < waiting_.size() && threads_.size() < jobs_) threads_.emplace_back([this] { Work(); });
    }
    started_.notify_one();
}

void RowsInFlight::Work() {
    using namespace std::chrono;
    const std::stop_token stop = stop_.get_token();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        started_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        --idle_;
        if (closing_) return;
        Waiting row = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        const auto began = steady_clock::now();
        Outcome done;
        try {
            const OccupiedCore busy;
            done.result = ProcessRow(row.job, config_, stop);
            done.result->milliseconds = duration_cast<milliseconds>(steady_clock::now() - began).count();
        } catch (...) {
            // A throwing row still counts as done: its exception is stored, and TakeOldest
            // rethrows it on the run's thread.
            done.error = std::current_exception();
        }
        lock.lock();
        *row.outcome = std::move(done);
        --running_;
        ended_.notify_all();
    }
}

void RowsInFlight::Queue(RowResult result) {
    auto outcome = std::make_shared<Outcome>();
    outcome->result = std::move(result);
    const std::lock_guard lock(mutex_);
    rows_.push_back({std::move(outcome), 0});
}

bool RowsInFlight::WaitForOldestOrRoom() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return OldestDoneLocked() || !FullLocked(); });
    return OldestDoneLocked();
}

RowResult RowsInFlight::TakeOldest() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return OldestDoneLocked(); });
    InFlight oldest = std::move(rows_.front());
    rows_.pop_front();
    lock.unlock();
    decodedBytes_ -= oldest.decodedBytes;
    // The row's bytes are released before its error is rethrown, so a failed row frees its share
    // of the budget.
    if (oldest.outcome->error) std::rethrow_exception(oldest.outcome->error);
    return std::move(*oldest.outcome->result);
}

}  // namespace mirovane
