#pragma once
// The shared worker pool. Hot loops hand it a range of rows; it splits the
// range into bands, runs them on one thread per core and returns when all are
// done. Callers must write results that do not depend on the split.

#include <functional>

namespace mirovane {

// Calls body(begin, end) for disjoint bands covering [0, count). With
// maxThreads == 1 (or a small count) everything runs on the calling thread.
void ParallelFor(int count, const std::function<void(int begin, int end)>& body, int maxThreads = 0);

// Number of worker threads the pool uses (one per core).
int WorkerCount();

// Marks the constructing thread, for its lifetime, as keeping a processor
// busy outside the pool (one row of a run among several): ParallelFor calls
// then leave the marked threads' processors to them. Splitting a band onto
// a processor that another row is using only time-slices the two, and the
// caller sits idle waiting for its band.
class OccupiedCore {
public:
    OccupiedCore();
    ~OccupiedCore();
    OccupiedCore(const OccupiedCore&) = delete;
    OccupiedCore& operator=(const OccupiedCore&) = delete;
};

}  // namespace mirovane
