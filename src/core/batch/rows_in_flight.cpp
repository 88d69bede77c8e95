#include "core/batch/rows_in_flight.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace mirovane {

RowsInFlight::RowsInFlight(const RunConfig& config, int jobs, const std::stop_token& runStop)
    : config_(config), jobs_(static_cast<std::size_t>(std::max(1, jobs))), forward_(runStop, Forward{&stop_}) {}

RowsInFlight::~RowsInFlight() {
    stop_.request_stop();
    // The futures of std::async wait for their threads.
    rows_.clear();
}

void RowsInFlight::Start(RowJob job) {
    rows_.push_back(std::async(std::launch::async, [this, job = std::move(job), stop = stop_.get_token()] {
        using namespace std::chrono;
        const auto started = steady_clock::now();
        RowResult result = ProcessRow(job, config_, stop);
        result.milliseconds = duration_cast<milliseconds>(steady_clock::now() - started).count();
        return result;
    }));
}

void RowsInFlight::Queue(RowResult result) {
    std::promise<RowResult> ready;
    ready.set_value(std::move(result));
    rows_.push_back(ready.get_future());
}

RowResult RowsInFlight::TakeOldest() {
    std::future<RowResult> oldest = std::move(rows_.front());
    rows_.pop_front();
    return oldest.get();
}

}  // namespace mirovane
