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

bool RowsInFlight::Admits(std::uint64_t decodedBytes) const {
    return Empty() || (!Full() && decodedBytes <= budget_ && decodedBytes_ + decodedBytes <= budget_);
}

void RowsInFlight::Start(RowJob job, std::uint64_t decodedBytes) {
    decodedBytes_ += decodedBytes;
    rows_.push_back({std::async(std::launch::async,
                                [this, job = std::move(job), stop = stop_.get_token()] {
                                    using namespace std::chrono;
                                    const auto started = steady_clock::now();
                                    RowResult result = ProcessRow(job, config_, stop);
                                    result.milliseconds =
                                        duration_cast<milliseconds>(steady_clock::now() - started).count();
                                    return result;
                                }),
                     decodedBytes});
}

void RowsInFlight::Queue(RowResult result) {
    std::promise<RowResult> ready;
    ready.set_value(std::move(result));
    rows_.push_back({ready.get_future(), 0});
}

RowResult RowsInFlight::TakeOldest() {
    InFlight oldest = std::move(rows_.front());
    rows_.pop_front();
    RowResult result = oldest.result.get();
    decodedBytes_ -= oldest.decodedBytes;
    return result;
}

}  // namespace mirovane
