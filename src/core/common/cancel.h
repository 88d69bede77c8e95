#pragma once
// How a stop request reaches long operations deep inside a run.
//
// Whoever starts the work (the run, a thumbnail or preview worker) installs
// its std::stop_token for the current thread with a StopScope; decoders,
// encoders, resampling, the quantiser and the folder search then call
// ThrowIfStopped every few dozen rows and end with CancelledError. Without a
// scope the token has no stop state and the checks never fire.
//
// Work split over the worker pool runs on other threads: take the token with
// CurrentStopToken() before ParallelFor, let each band return early when it
// sees a stop, and call ThrowIfStopped on the calling thread afterwards.

#include <stop_token>
#include <string>

namespace mirovane {

// Makes `token` the current thread's stop token until the scope ends, then
// restores the one before it (scopes nest).
class StopScope {
public:
    explicit StopScope(std::stop_token token);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    std::stop_token previous_;
};

// The current thread's stop token (one without stop state outside a scope).
std::stop_token CurrentStopToken();

// True when the current thread's work has been asked to stop.
bool StopRequested();

// Throws CancelledError (naming `path`, when given) when a stop was requested.
void ThrowIfStopped(const std::string& path = {});

}  // namespace mirovane
