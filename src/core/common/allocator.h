#pragma once
// How the process's allocator treats the large buffers a run makes.

namespace mirovane {

// Buffers of 4 MiB and more (file contents, encoder output, working copies)
// are mapped on their own and handed back to the system the moment they are
// freed, as large rasters are. glibc would otherwise raise its mapping
// threshold after the first large free and keep later large buffers in its
// per-thread arenas, where rows processed side by side hold on to each
// other's freed memory. Heap memory is trimmed only past 32 MiB, so small
// working buffers are not given back and faulted in again row after row.
// Safe to call any number of times, from any thread.
void KeepLargeBuffersOutOfArenas();

}  // namespace mirovane
