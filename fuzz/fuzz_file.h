#pragma once
// What the harnesses share: the readers take a path, so each fuzz input is
// written to a file of this process (one per extension, reused from input to
// input); and the bounds every harness runs under.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/imageops/raster/limits.h"

namespace mirovane::fuzz {

// The memory budget of the harnesses, in MB. scripts/fuzz gives libFuzzer
// the same figure as its allocation limit, so an allocation past the budget
// is a finding.
inline constexpr uint64_t kBudgetMb = 256;

// Small bounds keep every input quick; the guards are the same code.
inline void SetBudget() {
    SetMaxImagePixels(16'000'000);
    SetMemoryBudget(kBudgetMb << 20);
}

inline std::string InputFile(const std::string& extension) {
    return "/tmp/mirovane-fuzz-" + std::to_string(::getpid()) + extension;
}

inline std::string WriteInput(const uint8_t* data, size_t size, const std::string& extension) {
    const std::string path = InputFile(extension);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace mirovane::fuzz
