#pragma once
// A file that gets its name only once it is complete.
//
// The file is created without a name (O_TMPFILE) in the folder it will live
// in, written in full, flushed to disk, and only then linked under its final
// name. A crash or a kill at any moment leaves either no trace or the
// complete file: never a half-written file under the final name, never a
// temporary file that no one removes. Where the file system cannot hold
// unnamed files it is created under a hidden temporary name instead, which
// the object removes unless it was committed.
//
// Replacing a file is the one step that needs a name for the new file: it
// is linked under a hidden name and renamed over the old one at once. A
// process killed between those two calls leaves the complete new file under
// the hidden name; the next process that names a file in that folder
// removes it (RemoveLeftovers). A process that is about to end without
// unwinding (a second interrupt) removes its own first
// (RemoveTemporariesBeforeExit).
//
// Failures raise FileError naming the path and the system's reason.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace mirovane {

class NewFile {
public:
    // Creates the file, empty, in `folder`. `allowUnnamed` false takes the
    // hidden temporary name even where unnamed files are possible.
    explicit NewFile(const std::filesystem::path& folder, bool allowUnnamed = true);
    // Discards the file unless it was committed.
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // The descriptor, open for reading and writing.
    int Fd() const { return fd_; }
    // A path through which writers that open files by name reach this same
    // file (they may open it again, truncate it and write it).
    const std::string& WritePath() const { return writePath_; }
    // True when the file has no name in its folder yet.
    bool Unnamed() const { return unnamed_; }

    // Sets the last-write time (the access time is left alone).
    void SetWriteTime(const struct timespec& time);

    // The file's whole content as written so far (through either path).
    std::vector<uint8_t> Content() const;
    // Replaces the whole content. A write that fails (a full disk) raises
    // FileError with the system's reason; the file is then incomplete and
    // must not be committed.
    void SetContent(std::span<const uint8_t> bytes);

    // Flushes the file to disk and gives it the name `target`, which must be
    // in the folder the file was created in. With `replace` an existing file
    // of that name is replaced in one step and its permission bits are kept;
    // without it an existing name makes the commit fail and leaves both
    // files as they were. The folder is flushed afterwards so that the name
    // survives a crash. After a failure the file is still uncommitted.
    void Commit(const std::filesystem::path& target, bool replace);

private:
    void Discard() noexcept;

    int fd_ = -1;
    bool unnamed_ = false;
    std::filesystem::path folder_;
    std::string writePath_;  // /proc/self/fd/N, or the temporary name
};

// A hidden name of this process in a folder, for a file that a library
// writes by name (the zip writer builds its archive under the name it opens
// followed by "." and a random suffix, then renames it onto that name). The
// name and the files derived from it are removed by RemoveLeftovers once
// the process is gone, and the name by RemoveTemporariesBeforeExit.
class TemporaryName {
public:
    // `make(name)` puts a file under a free name, or only checks that the
    // name is free; it returns false with errno EEXIST when it is taken.
    TemporaryName(const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& make);
    // Removes the name unless it was released.
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The file has been renamed away: there is nothing left to remove.
    void Release();

private:
    std::filesystem::path path_;
    bool released_ = false;
};

// Renames `from` to `to` in one step, never replacing a file at `to`: fails
// with FileError (the system error EEXIST) when `to` exists.
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the hidden files that processes which no longer exist left in
// `folder` while they named (or, without unnamed files, wrote) a NewFile,
// and their TemporaryNames with the files derived from them.
// NewFile::Commit does this once per folder and process.
void RemoveLeftovers(const std::filesystem::path& folder);

// Removes every hidden file this process has made for a NewFile and not yet
// renamed or removed, and from then on keeps every thread from making
// another: for a process that ends right after, without unwinding. Not for
// a signal handler (it takes a lock); a thread of its own that waits for
// the signal can call it.
void RemoveTemporariesBeforeExit();

// Flushes a folder's entries (new, renamed or removed names) to disk. Best
// effort: a failure here loses nothing already written.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace mirovane
