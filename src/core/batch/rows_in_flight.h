#pragma once
// The rows of a full run being processed: up to `jobs` running at once,
// each on a thread of its own, handed back in the order they were started so
// that the run's thread can commit them in row order. A row done ahead of an
// older one that is still running waits for its turn while another row
// starts in its place (at most `jobs` rows wait so), so a large picture does
// not keep the other processors idle. The rows in flight share one memory
// budget until they are handed back: a row is admitted only while the
// decoded sizes of the rows in flight and its own (known from the headers)
// fit it, so large pictures are processed one at a time whatever the number
// of jobs; a row alone is always admitted (its load refuses it when it is
// over the budget by itself). Leaving it, on an error too, stops the rows
// still in flight and waits for them; their unnamed outputs go with them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "core/batch/row_job.h"

namespace mirovane {

class RowsInFlight {
public:
    // `runStop` is the run's stop request; it reaches the rows in flight.
    RowsInFlight(const RunConfig& config, int jobs, const std::stop_token& runStop);
    ~RowsInFlight();
    RowsInFlight(const RowsInFlight&) = delete;
    RowsInFlight& operator=(const RowsInFlight&) = delete;

    // No room for another row: `jobs` rows are running, or as many wait done.
    bool Full() const;
    bool Empty() const { return rows_.empty(); }
    // Whether a row of `decodedBytes` may start now.
    bool Admits(std::uint64_t decodedBytes) const;
    // Starts processing the job's row, whose picture takes `decodedBytes`.
    void Start(RowJob job, std::uint64_t decodedBytes);
    // Queues the result of a row that is not processed.
    void Queue(RowResult result);
    // Waits until the oldest row is done or there is room for another row;
    // true when the oldest is done.
    bool WaitForOldestOrRoom();
    // Waits for the oldest row and hands its result over.
    RowResult TakeOldest();

private:
    struct Forward {
        std::stop_source* to;
        void operator()() const { to->request_stop(); }
    };
    // What a row's thread hands back, under `mutex_`.
    struct Outcome {
        std::optional<RowResult> result;
        std::exception_ptr error;
        bool Done() const { return result || error; }
    };
    struct InFlight {
        std::future<void> thread;
        std::shared_ptr<Outcome> outcome;
        std::uint64_t decodedBytes = 0;
    };

    bool FullLocked() const { return running_ >= jobs_ || rows_.size() >= 2 * jobs_; }
    bool OldestDoneLocked() const { return !rows_.empty() && rows_.front().outcome->Done(); }

    const RunConfig& config_;
    std::size_t jobs_;
    std::stop_source stop_;
    std::stop_callback<Forward> forward_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;  // a row's thread has handed its outcome back
    std::size_t running_ = 0;
    std::deque<InFlight> rows_;
    std::uint64_t decodedBytes_ = 0;  // of the rows in `rows_`
    std::uint64_t budget_;
};

}  // namespace mirovane
