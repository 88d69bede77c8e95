/*
 * Sets glibc's malloc mapping and trim thresholds once per process; call_once makes later or
 * concurrent calls wait and then do nothing.
 */
#include "core/common/allocator.h"

#include <malloc.h>

#include <mutex>

namespace mirovane {

void KeepLargeBuffersOutOfArenas() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
    });
}

}  // namespace mirovane
