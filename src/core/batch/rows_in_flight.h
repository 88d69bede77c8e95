#pragma once
// The rows of a full run being processed: up to `jobs` at once, each on a
// thread of its own, handed back in the order they were started so that the
// run's thread can commit them in row order. Leaving it, on an error too,
// stops the rows still in flight and waits for them; their unnamed outputs
// go with them.

#include <cstddef>
#include <deque>
#include <future>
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

    bool Full() const { return rows_.size() >= jobs_; }
    bool Empty() const { return rows_.empty(); }
    // Starts processing the job's row.
    void Start(RowJob job);
    // Queues the result of a row that is not processed.
    void Queue(RowResult result);
    // Waits for the oldest row and hands its result over.
    RowResult TakeOldest();

private:
    struct Forward {
        std::stop_source* to;
        void operator()() const { to->request_stop(); }
    };

    const RunConfig& config_;
    std::size_t jobs_;
    std::stop_source stop_;
    std::stop_callback<Forward> forward_;
    std::deque<std::future<RowResult>> rows_;
};

}  // namespace mirovane
