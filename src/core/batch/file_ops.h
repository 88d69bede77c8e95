#pragma once
// File steps of the runs: the last-write time kept to full precision, output
// names that stay in their folder, and outputs and copies that take their
// final name only when complete (NewFile). Failures raise FileError naming
// the path (ImageError where an image could not be encoded).

#include <ctime>
#include <optional>
#include <string>

#include "core/codecs/image_io.h"
#include "core/common/new_file.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

class PendingSources;

// Last-write time of a file.
struct timespec FileWriteTime(const std::string& path);
// Sets the last-write time (the access time is left alone).
void SetFileWriteTime(const std::string& path, const struct timespec& time);

// Creates `folder` and its missing parents.
void CreateFolders(const std::string& folder);
// Raises FileError with the system's reason when files cannot be written
// into `folder`: it, or its nearest existing parent when it does not exist
// yet, is not a folder or is not writable (no permission, a read-only file
// system).
void RequireWritableFolder(const std::string& folder);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when `path` names a regular file (or a link to one); false for
// anything else, and when it cannot be looked at.
bool IsRegularFile(const std::string& path);

// True when `name` is one file name: not empty, not "." or "..", and
// without "/" (or a NUL byte, which would cut the name short). Any other
// name built from the naming settings or typed into the list could lead out
// of the save folder.
bool IsSingleFileName(const std::string& name);
// FileError when it is not.
void RequireSingleFileName(const std::string& name);

// A complete copy of `source`, flushed to disk and not yet named, in
// `folder`, with the source's permission bits.
NewFile CopyToNewFile(const std::string& source, const std::string& folder);

// The full run's save step, in two halves so that an output can be written
// before it is its row's turn to be named. WriteRunOutput checks the name,
// creates the folder and encodes the image into a file without a name,
// with the given last-write time (and says which metadata it left out).
// CommitRunOutput gives it its name, replacing an existing file (unless
// `replace` is false) unless that file is the source of a row after `row`.
// Without `replace` a file already there fails the commit with a FileError
// whose system error is EEXIST.
EncodedFile WriteRunOutput(const std::string& folder, const std::string& name, const WorkImage& image,
                           FileFormat format, const std::optional<struct timespec>& writeTime);
void CommitRunOutput(NewFile& output, const std::string& path, const PendingSources& pending, int row,
                     bool replace = true);

}  // namespace mirovane
