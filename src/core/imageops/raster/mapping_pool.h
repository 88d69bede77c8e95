#pragma once
// Large pixel mappings given back by rasters, kept for the next raster that
// will overwrite every byte (a decoder's output, a resampler's destination).
// A fresh mapping costs a page fault and the kernel's zeroing of every huge
// page: about a twentieth of a web export's processor time.
//
// A kept mapping's pages are marked free to the kernel, so under memory
// pressure it takes them back (they then read as zeros again); otherwise
// they keep their old contents, and no caller may read a byte it has not
// written.

#include <cstddef>
#include <cstdint>

namespace mirovane {

struct Mapping {
    uint8_t* data = nullptr;
    size_t length = 0;  // a whole number of pages
};

// A kept mapping of at least `length` bytes and not much more, or none.
Mapping TakeKeptMapping(size_t length);

// Keeps `mapping` for reuse, or unmaps it when the pool is full.
void KeepMapping(Mapping mapping);

}  // namespace mirovane
