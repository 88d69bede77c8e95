#pragma once
// The readers take a path: each fuzz input is written to one file of this
// process, reused from input to input.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace mirovane::fuzz {

inline std::string InputFile(const std::string& extension) {
    static const std::string path = "/tmp/mirovane-fuzz-" + std::to_string(::getpid()) + extension;
    return path;
}

inline const std::string& WriteInput(const uint8_t* data, size_t size, const std::string& extension) {
    static std::string path;
    path = InputFile(extension);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace mirovane::fuzz
