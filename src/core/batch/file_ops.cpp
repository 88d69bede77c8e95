/*
 * File-system steps of a run: file times, folder creation and checks, name checks, copying a
 * source into an unnamed NewFile, and writing a run's output then giving it its name. System
 * failures are thrown as FileError with the path and the errno via Fail.
 */
#include "core/batch/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/batch/pending_sources.h"
#include "core/codecs/image_io.h"
#include "core/common/errors.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

// FileError "PATH: what: the system's reason".
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + ": " + std::strerror(error), path, std::error_code(error, std::generic_category()));
}

// Owns a descriptor opened for reading (without waiting, should it be a pipe).
class ReadFd {
public:
    // O_NONBLOCK keeps opening a FIFO from blocking; the descriptor is closed by the destructor.
    explicit ReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ < 0) Fail("cannot read the file", path, errno);
    }
    ~ReadFd() { ::close(fd_); }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Plain reads and writes, for file systems that cannot copy in the kernel.
bool CopyByReading(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // True at end of file, false on a read error, leaving errno for the caller.
        if (n <= 0) return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes is a failure, so a full device cannot loop forever.
            if (w <= 0) return false;
            done += w;
        }
    }
}

bool CopyContent(int from, int to) {
    bool copiedAny = false;
    for (;;) {
        // Copies in the kernel up to 1 GiB per call, using and advancing both descriptors'
        // offsets; 0 means the end.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) {
            copiedAny = true;
            continue;
        }
        if (errno == EINTR) continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        // Falls back to reading only when the kernel copy is unsupported and nothing was copied
        // yet. Any other error, or one after partial progress, returns false with errno set.
        return unsupported && !copiedAny && CopyByReading(from, to);
    }
}

}  // namespace

struct timespec FileWriteTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail("cannot read the file's time", path, errno);
    return st.st_mtim;
}

void SetFileWriteTime(const std::string& path, const struct timespec& time) {
    struct timespec times[2];
    // UTIME_OMIT leaves the access time as it is; only the modification time, entry 1, is set.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = time;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("cannot set the file's time", path, errno);
}

void CreateFolders(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A path that exists as something other than a folder is reported as not a directory.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw FileError("cannot create this folder: " + ec.message(), folder, ec);
}

void RequireWritableFolder(const std::string& folder) {
    fs::path existing = fs::path(folder).lexically_normal();
    std::error_code ec;
    // The folders a save would create are writable if their first existing
    // parent is.
    while (!fs::exists(existing, ec) && existing.has_relative_path() && existing != existing.parent_path()) {
        if (ec) break;
        existing = existing.parent_path();
    }
    if (existing.empty()) existing = ".";
    int error = 0;
    if (ec)
        error = ec.value();
    else if (!fs::is_directory(existing, ec))
        error = ENOTDIR;
    else if (::access(existing.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error) Fail("cannot write into this folder", folder, error);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Any error, such as either path not existing, counts as not the same file.
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsSingleFileName(const std::string& name) {
    // Rejects the empty name, "." and "..", any slash, and an embedded NUL that std::string can
    // hold but the system cannot.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void RequireSingleFileName(const std::string& name) {
    if (!IsSingleFileName(name)) throw FileError("\"" + name + "\" is not a file name of its own");
}

NewFile CopyToNewFile(const std::string& source, const std::string& folder) {
    const ReadFd from(source);
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) Fail("cannot read the file", source, errno);
    if (!S_ISREG(st.st_mode)) throw FileError("cannot copy it: not a regular file", source);
    NewFile copy(folder);
    ::fchmod(copy.Fd(), st.st_mode & 0777);
    // Fail reports the errno of the last failed read, write or copy call.
    if (!CopyContent(from.get(), copy.Fd())) Fail("cannot copy the file", source, errno);
    return copy;
}

EncodedFile WriteRunOutput(const std::string& folder, const std::string& name, const WorkImage& image,
                           FileFormat format, const std::optional<struct timespec>& writeTime) {
    // The name is checked before any folder is created, so a bad name leaves nothing behind.
    RequireSingleFileName(name);
    CreateFolders(folder);
    // The folder is joined by plain concatenation, so it must end with a separator.
    EncodedFile output = EncodeImageFile(folder + name, image, format);
    if (writeTime) output.file.SetWriteTime(*writeTime);
    return output;
}

void CommitRunOutput(NewFile& output, const std::string& path, const PendingSources& pending, int row, bool replace) {
    // The pending-sources check runs first; if it throws, the output stays unnamed.
    pending.Guard(path, row);
    output.Commit(path, replace);
}

}  // namespace mirovane
