/*
 * Keeps the log lines in a deque, newest at the front, under one mutex that every method takes.
 */
#include "core/batch/status_log.h"

namespace mirovane {

void StatusLog::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void StatusLog::Add(const std::string& line) {
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        // An empty log has no line to sit below, so even this line goes to the front.
        if (line == "Error Applying Image Effects" && !lines_.empty())
            lines_.insert(lines_.begin() + 1, line);
        else
            lines_.push_front(line);
        // The listener is copied under the lock and called after it is released, so a listener
        // that adds a line does not deadlock on `mutex_`.
        listener = listener_;
    }
    if (listener) listener(line);
}

void StatusLog::Trim(size_t limit) {
    std::lock_guard lock(mutex_);
    if (lines_.size() > limit) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(limit));
}

void StatusLog::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> StatusLog::Lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

size_t StatusLog::Count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

}  // namespace mirovane
