#pragma once
// StatusLog: the one-line reports of adding images and of the runs, newest
// first. Every line goes to the top, except "Error Applying Image Effects",
// which goes one line lower (below its row's "Loading " line). A run trims
// the log to about 50 lines. Each line is also handed, as it is written, to
// the listener (the command-line tool prints every line in that order).

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mirovane {

class StatusLog {
public:
    using Listener = std::function<void(const std::string& line)>;

    void SetListener(Listener listener);
    void Add(const std::string& line);
    // The trimming step of a run: with more than `limit` lines, the line at
    // index `limit` is deleted.
    void Trim(size_t limit = kTrimLimit);
    void Clear();

    std::vector<std::string> Lines() const;  // newest first
    size_t Count() const;

    static constexpr size_t kTrimLimit = 50;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    Listener listener_;
};

}  // namespace mirovane
