#pragma once
// How far the process's peak resident memory grew while a test ran: a file
// that is refused must be refused before its memory is taken. Each test runs
// in a process of its own under ctest, so the peak is the test's own.

#include <sys/resource.h>

#include <cstdint>

namespace mirovane::testing {

class PeakMemory {
public:
    PeakMemory() : start_(Peak()) {}
    uint64_t Growth() const { return Peak() - start_; }

private:
    static uint64_t Peak() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    }
    uint64_t start_;
};

}  // namespace mirovane::testing
