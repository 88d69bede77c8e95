#pragma once
// The rows of a full run being processed: up to `jobs` running at once on
// the same `jobs` threads, handed back in the order they were started so
// that the run's thread can commit them in row order. One more row may wait
// started, so that a thread that ends a row takes the next at once, on the
// processor it is on: a new thread per row, or a thread that sleeps until
// the run's thread has committed, left a processor idle at every row's end.
// A row done ahead of an older one that is still running waits for its turn
// while another row starts in its place (at most `jobs` rows wait so), so a
// large picture does not keep the other processors idle. The rows in flight
// share one memory budget until they are handed back: a row is admitted
// only while the decoded sizes of the rows in flight and its own (known from
// the headers) fit it, so large pictures are processed one at a time
// whatever the number of jobs; a row alone is always admitted (its load
// refuses it when it is over the budget by itself). Leaving it, on an error
// too, stops the rows still in flight and waits for them; their unnamed
// outputs go with them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/batch/row_job.h"

namespace mirovane {

class RowsInFlight {
public:
    // `runStop` is the run's stop request; it reaches the rows in flight.
    RowsInFlight(const RunConfig& config, int jobs, const std::stop_token& runStop);
    ~RowsInFlight();
    RowsInFlight(const RowsInFlight&) = delete;
    RowsInFlight& operator=(const RowsInFlight&) = delete;

    // No room for another row: `jobs` rows are running and one more waits
    // to, or `jobs` rows wait done.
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
        std::shared_ptr<Outcome> outcome;
        std::uint64_t decodedBytes = 0;
    };
    struct Waiting {
        RowJob job;
        std::shared_ptr<Outcome> outcome;
    };

    bool FullLocked() const { return running_ > jobs_ || rows_.size() >= 2 * jobs_; }
    bool OldestDoneLocked() const { return !rows_.empty() && rows_.front().outcome->Done(); }
    // A processing thread: takes the started rows one after another.
    void Work();

    const RunConfig& config_;
    std::size_t jobs_;
    std::stop_source stop_;
    std::stop_callback<Forward> forward_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;  // a row's thread has handed its outcome back
    std::condition_variable started_;  // a row waits for a thread, or the end has come
    std::size_t running_ = 0;          // started and not done, `waiting_` among them
    std::deque<InFlight> rows_;
    std::deque<Waiting> waiting_;  // started, no thread has taken them yet
    std::size_t idle_ = 0;         // threads waiting for a row
    bool closing_ = false;
    std::vector<std::thread> threads_;
    std::uint64_t decodedBytes_ = 0;  // of the rows in `rows_`
    std::uint64_t budget_;
};

}  // namespace mirovane
