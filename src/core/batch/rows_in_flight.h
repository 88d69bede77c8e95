#pragma once
// The rows of a full run being processed: up to `jobs` at once, each on a
// thread of its own, handed back in the order they were started so that the
// run's thread can commit them in row order. The rows in flight share one
// memory budget: a row is admitted only while the decoded sizes of the rows
// in flight and its own (known from the headers) fit it, so large pictures
// are processed one at a time whatever the number of jobs; a row alone is
// always admitted (its load refuses it when it is over the budget by
// itself). Leaving it, on an error too, stops the rows still in flight and
// waits for them; their unnamed outputs go with them.

#include <cstddef>
#include <cstdint>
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
    // Whether a row of `decodedBytes` may start now.
    bool Admits(std::uint64_t decodedBytes) const;
    // Starts processing the job's row, whose picture takes `decodedBytes`.
    void Start(RowJob job, std::uint64_t decodedBytes);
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
    struct InFlight {
        std::future<RowResult> result;
        std::uint64_t decodedBytes = 0;
    };
    std::deque<InFlight> rows_;
    std::uint64_t decodedBytes_ = 0;  // of the rows in `rows_`
    std::uint64_t budget_;
};

}  // namespace mirovane
