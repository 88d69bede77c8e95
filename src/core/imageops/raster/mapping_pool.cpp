#include "core/imageops/raster/mapping_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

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
std::array<Mapping, kKeptMappings + 1> gKept;  // oldest first; one slot for the newest before a drop
size_t gKeptCount = 0;
size_t gKeptBytes = 0;

// Removes kept mapping i (under gLock), keeping the others in order.
Mapping TakeAt(size_t i) {
    const Mapping taken = gKept[i];
    std::copy(gKept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              gKept.begin() + static_cast<std::ptrdiff_t>(gKeptCount), gKept.begin() + static_cast<std::ptrdiff_t>(i));
    --gKeptCount;
    gKeptBytes -= taken.length;
    return taken;
}

}  // namespace

Mapping TakeKeptMapping(size_t length) {
    const std::lock_guard lock(gLock);
    size_t best = gKeptCount;
    for (size_t i = 0; i < gKeptCount; ++i)
        if (gKept[i].length >= length && gKept[i].length / kWasteDivisor <= length &&
            (best == gKeptCount || gKept[i].length < gKept[best].length))
            best = i;
    return best == gKeptCount ? Mapping{} : TakeAt(best);
}

void KeepMapping(Mapping mapping) {
    // Called from destructors: nothing here may allocate, so the pool is a
    // fixed array and the mappings it drops are collected in another.
    madvise(mapping.data, mapping.length, MADV_FREE);  // the kernel may take the pages back from now on
    std::array<Mapping, kKeptMappings + 1> dropped;
    size_t droppedCount = 0;
    {
        const std::lock_guard lock(gLock);
        gKept[gKeptCount++] = mapping;
        gKeptBytes += mapping.length;
        while (gKeptCount > kKeptMappings || gKeptBytes > kKeptBytes) dropped[droppedCount++] = TakeAt(0);
    }
    for (size_t i = 0; i < droppedCount; ++i) munmap(dropped[i].data, dropped[i].length);
}

}  // namespace mirovane
