#include "core/batch/rows_in_flight.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/imageops/raster/limits.h"

namespace mirovane {

RowsInFlight::RowsInFlight(const RunConfig& config, int jobs, const std::stop_token& runStop)
    : config_(config),
      jobs_(static_cast<std::size_t>(std::max(1, jobs))),
      forward_(runStop, Forward{&stop_}),
      budget_(MemoryBudget()) {}

RowsInFlight::~RowsInFlight() {
    stop_.request_stop();
    // The futures of std::async wait for their threads.
    rows_.clear();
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
    {
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    decodedBytes_ += decodedBytes;
    auto thread = std::async(std::launch::async, [this, outcome, job = std::move(job), stop = stop_.get_token()] {
        using namespace std::chrono;
        const auto started = steady_clock::now();
        Outcome done;
        try {
            done.result = ProcessRow(job, config_, stop);
            done.result->milliseconds = duration_cast<milliseconds>(steady_clock::now() - started).count();
        } catch (...) {
            done.error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            *outcome = std::move(done);
            --running_;
        }
        ended_.notify_all();
    });
    const std::lock_guard lock(mutex_);
    rows_.push_back({std::move(thread), std::move(outcome), decodedBytes});
}

void RowsInFlight::Queue(RowResult result) {
    auto outcome = std::make_shared<Outcome>();
    outcome->result = std::move(result);
    const std::lock_guard lock(mutex_);
    rows_.push_back({{}, std::move(outcome), 0});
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
    if (oldest.thread.valid()) oldest.thread.get();  // the thread has handed back; let it end
    decodedBytes_ -= oldest.decodedBytes;
    if (oldest.outcome->error) std::rethrow_exception(oldest.outcome->error);
    return std::move(*oldest.outcome->result);
}

}  // namespace mirovane
