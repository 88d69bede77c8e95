#pragma once
// File steps of the runs: the last-write time kept to full precision, and
// copies that never leave a half-written target behind. Failures raise
// FileError naming the path.

#include <ctime>
#include <string>

namespace mirovane {

// Last-write time of a file.
struct timespec FileWriteTime(const std::string& path);
// Sets the last-write time (the access time is left alone).
void SetFileWriteTime(const std::string& path, const struct timespec& time);

// Copies `source` to `target`, replacing a file of that name. The copy is
// written beside the target under a temporary name and renamed into place,
// so the target is either the old file or the complete copy.
void CopyFileReplacing(const std::string& source, const std::string& target);

// Creates `folder` and its missing parents.
void CreateFolders(const std::string& folder);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace mirovane
