#pragma once
// InOrderCommitter: takes the results of a full run's rows, handed over in
// row order however they were done, and finishes each one: gives its output
// its final name, writes the output name back into the list, adds the row's
// status lines as one block, counts, and tells the observer.

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>

#include "core/batch/row_job.h"

namespace mirovane {

class ImageList;
class PendingSources;
class StatusLog;
class RunObserver;
struct RunSummary;

class InOrderCommitter {
public:
    struct Target {
        ImageList& list;
        StatusLog& log;
        RunObserver& observer;
        RunSummary& summary;
        std::atomic<int>& pnow;
        const PendingSources& pending;  // an output never replaces a later row's source
        std::function<void(const std::string&)> setPfilename;
        std::function<void(const std::string&)> setAfilename;
        bool replaceExisting = true;  // false: an output never replaces a file already there
    };

    InOrderCommitter(Target target, std::stop_token stop) : t_(std::move(target)), stop_(std::move(stop)) {}

    // Hands over the result of row `Next()` and commits it. An error that
    // ends the run is raised here.
    void Add(RowResult result);
    // The row whose result comes next.
    int Next() const { return next_; }
    // A stop was seen while committing: no row after `Next()` is committed.
    bool Stopped() const { return stopped_; }
    // Rows the numbering counts as passed.
    int RowsPassed() const { return rowsPassed_; }
    // The stop test at the top of a row that is not processed: as the run's
    // own stop test, "Process Stopped" with the count one past `row`.
    void StopAtTopOf(int row);

private:
    void Commit(int row, RowResult& result);
    void StopSeen(int row, int passed);
    void Fail(int row, const CoreError& error);

    Target t_;
    std::stop_token stop_;
    int next_ = 0;
    int rowsPassed_ = -1;
    bool stopped_ = false;
};

}  // namespace mirovane
