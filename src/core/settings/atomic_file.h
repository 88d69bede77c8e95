#pragma once
// Whole-file replacement that never leaves a half-written file behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace mirovane {

// Writes `bytes` into a new file in the target's folder, flushes it to disk
// and only then gives it the target's name (NewFile), so that readers see
// either the old file or the complete new one. An existing target keeps its
// permission bits. Raises FileError when any step fails; the old file stays.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file; FileError naming it when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace mirovane
