#include "core/imageops/raster/mapping_pool.h"

#include <sys/mman.h>

#include <mutex>
#include <vector>

namespace mirovane {

namespace {

// Enough for each row in flight of a run on a few cores: its decoded picture
// and its result.
constexpr size_t kKeptMappings = 8;
constexpr size_t kKeptBytes = size_t{512} << 20;

// A kept mapping serves a request of at least this fraction of its length,
// so a small picture never holds a camera-sized mapping.
constexpr size_t kWasteDivisor = 2;

std::mutex gLock;
std::vector<Mapping> gKept;  // oldest first
size_t gKeptBytes = 0;

}  // namespace

Mapping TakeKeptMapping(size_t length) {
    const std::lock_guard lock(gLock);
    auto best = gKept.end();
    for (auto it = gKept.begin(); it != gKept.end(); ++it)
        if (it->length >= length && it->length / kWasteDivisor <= length &&
            (best == gKept.end() || it->length < best->length))
            best = it;
    if (best == gKept.end()) return {};
    const Mapping taken = *best;
    gKept.erase(best);
    gKeptBytes -= taken.length;
    return taken;
}

void KeepMapping(Mapping mapping) {
    // The kernel may take the pages back at any time from now on.
    madvise(mapping.data, mapping.length, MADV_FREE);
    std::vector<Mapping> dropped;
    {
        const std::lock_guard lock(gLock);
        gKept.push_back(mapping);
        gKeptBytes += mapping.length;
        while (gKept.size() > kKeptMappings || gKeptBytes > kKeptBytes) {
            dropped.push_back(gKept.front());
            gKeptBytes -= gKept.front().length;
            gKept.erase(gKept.begin());
        }
    }
    for (const Mapping& m : dropped) munmap(m.data, m.length);
}

}  // namespace mirovane
