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

// The most a settings file (a profile, the per-user store) may hold: every
// setting at its longest value would not fill a tenth of it.
inline constexpr size_t kMaxSettingsFileBytes = 4 << 20;

// Reads a whole regular file of at most `maxBytes`; FileError naming it when
// it cannot be read, is no regular file (a device, a pipe: never waited on)
// or is larger.
std::string ReadWholeFile(const std::filesystem::path& file, size_t maxBytes);

}  // namespace mirovane
