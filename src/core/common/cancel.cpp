/*
 * Keeps one stop token per thread. StopScope swaps a token in and puts the previous one back when
 * it ends, and every query reads the calling thread's token.
 */
#include "core/common/cancel.h"

#include <utility>

#include "core/common/errors.h"

namespace mirovane {

namespace {

thread_local std::stop_token current;

}  // namespace

// Holding the replaced token lets nested scopes unwind in reverse order.
StopScope::StopScope(std::stop_token token) : previous_(std::exchange(current, std::move(token))) {}

StopScope::~StopScope() {
    current = std::move(previous_);
}

std::stop_token CurrentStopToken() {
    return current;
}

bool StopRequested() {
    return current.stop_requested();
}

void ThrowIfStopped(const std::string& path) {
    if (current.stop_requested()) throw CancelledError(path);
}

}  // namespace mirovane
