#pragma once
// LatestJobRunner: one worker thread that runs the newest job it was given.
// Posting a job asks the running one to stop (through its stop token) and
// replaces any job still waiting, so a burst of requests (arrowing through
// the list) costs one job at a time and ends with the last one.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace mirovane::app {

class LatestJobRunner {
public:
    using Job = std::function<void(std::stop_token)>;

    LatestJobRunner();
    // Stops the running job and waits for it; waiting jobs are dropped.
    ~LatestJobRunner();
    LatestJobRunner(const LatestJobRunner&) = delete;
    LatestJobRunner& operator=(const LatestJobRunner&) = delete;

    void Post(Job job);
    // Asks the running job to stop and drops the waiting one.
    void Cancel();
    // True while a job runs or waits.
    bool Busy() const;

private:
    void Loop(std::stop_token quit);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Job> waiting_;
    std::stop_source running_;
    bool busy_ = false;
    std::jthread thread_;  // last: started after, and joined before, the rest
};

}  // namespace mirovane::app
