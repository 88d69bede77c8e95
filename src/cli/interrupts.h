#pragma once
// Ctrl-C for mirovane-batch. One thread of its own waits for it, so that the
// program can remove the hidden temporary files of saves in progress before
// it ends: a signal handler could not (that takes a lock).

#include <stop_token>

namespace mirovane::cli {

// Call first in main, before any other thread exists: every thread then
// leaves SIGINT to the watcher. Until StopOnInterrupt, a Ctrl-C ends the
// program at once. A program started with SIGINT ignored leaves it ignored.
void WatchInterrupts();

// From now on the first Ctrl-C asks `stop` to stop; a further one, while
// that stop is pending, ends the program at once. Ending removes the
// temporary files first, then ends by SIGINT as the default action would.
void StopOnInterrupt(std::stop_source stop);

// True once a Ctrl-C asked for the stop.
bool Interrupted();

}  // namespace mirovane::cli
