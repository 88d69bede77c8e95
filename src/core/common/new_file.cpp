#include "core/common/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "core/common/errors.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

// FileError "PATH: what: the system's reason".
[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
    throw FileError(what + ": " + std::strerror(error), path.string(), std::error_code(error, std::generic_category()));
}

// The hidden names this process has made and not yet renamed or removed, so
// that a process about to end at once can remove them. A name is made and
// entered under the lock: none escapes a removal.
struct Temporaries {
    std::mutex mutex;
    std::set<std::string> names;
};

Temporaries& OwnTemporaries() {
    static Temporaries* const temporaries = new Temporaries;  // used until the very end
    return *temporaries;
}

void Forget(const fs::path& name) {
    Temporaries& t = OwnTemporaries();
    std::lock_guard lock(t.mutex);
    t.names.erase(name.string());
}

// A hidden name in `folder` that no other writer (thread or process) picks
// at the same moment.
fs::path TemporaryName(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    return folder / (".mirovane-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Runs `make(name)` on fresh temporary names until one is free; the name
// made is one of OwnTemporaries() until Forget.
template <typename Make>
fs::path OnFreeTemporaryName(const fs::path& folder, Make&& make) {
    Temporaries& t = OwnTemporaries();
    std::lock_guard lock(t.mutex);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = TemporaryName(folder);
        if (make(name)) {
            t.names.insert(name.string());
            return name;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// After a hidden name: nothing, or the suffix the zip writer gives the
// archive it builds beside the name it opened ("." and six letters or
// digits).
bool IsOwnOrDerived(const char* rest) {
    if (*rest == '\0') return true;
    if (*rest != '.') return false;
    for (int i = 1; i <= 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
    return rest[7] == '\0';
}

// Leftovers are looked for the first time this process names a file in a
// folder, not at every file.
void RemoveLeftoversOnce(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder.lexically_normal().string()).second) return;
    }
    RemoveLeftovers(folder);
}

}  // namespace

NewFile::NewFile(const fs::path& folder, bool allowUnnamed) : folder_(folder.empty() ? fs::path(".") : folder) {
    if (allowUnnamed) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            writePath_ = "/proc/self/fd/" + std::to_string(fd_);
            // Linking and reopening go through /proc; without it the file
            // could never be named.
            if (::access(writePath_.c_str(), W_OK) == 0) {
                unnamed_ = true;
                return;
            }
            ::close(fd_);
            fd_ = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            Fail("cannot create a file in this folder", folder_, errno);
        }
    }
    const fs::path name = OnFreeTemporaryName(folder_, [this](const fs::path& candidate) {
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0;
    });
    if (fd_ < 0) Fail("cannot create a file in this folder", folder_, errno);
    writePath_ = name.string();
}

NewFile::~NewFile() {
    Discard();
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      unnamed_(other.unnamed_),
      folder_(std::move(other.folder_)),
      writePath_(std::move(other.writePath_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        unnamed_ = other.unnamed_;
        folder_ = std::move(other.folder_);
        writePath_ = std::move(other.writePath_);
    }
    return *this;
}

void NewFile::Discard() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!unnamed_) {
        ::unlink(writePath_.c_str());
        Forget(writePath_);
    }
}

void NewFile::SetWriteTime(const struct timespec& time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = time;
    if (::futimens(fd_, times) != 0) Fail("cannot set the file's time", writePath_, errno);
}

std::vector<uint8_t> NewFile::Content() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail("cannot read the file", writePath_, errno);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot read the file", writePath_, errno);
        if (n == 0) {
            bytes.resize(done);  // shorter than it was a moment ago
            break;
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

void NewFile::SetContent(std::span<const uint8_t> bytes) {
    auto fail = [this](int error) { Fail("cannot write the file", writePath_, error); };
    if (::ftruncate(fd_, 0) != 0) fail(errno);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
}

void NewFile::Commit(const fs::path& target, bool replace) {
    if (fd_ < 0) Fail("cannot write the file", target, EBADF);
    RemoveLeftoversOnce(FolderOf(target));
    struct stat existing {};
    if (replace && ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 0777);
    if (::fsync(fd_) != 0) Fail("cannot write the file", target, errno);

    if (unnamed_) {
        auto link = [this](const fs::path& name) {
            return ::linkat(AT_FDCWD, writePath_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!link(target)) {
            if (errno != EEXIST || !replace) Fail("cannot write the file", target, errno);
            // Nothing replaces a name with an unnamed file in one step: the
            // file gets a hidden name first, then takes the target's place.
            const fs::path temp = OnFreeTemporaryName(FolderOf(target), link);
            if (temp.empty()) Fail("cannot write the file", target, errno);
            if (::rename(temp.c_str(), target.c_str()) != 0) {
                const int error = errno;
                ::unlink(temp.c_str());
                Forget(temp);
                Fail("cannot replace the file", target, error);
            }
            Forget(temp);
        }
    } else {
        if (replace && ::rename(writePath_.c_str(), target.c_str()) != 0)
            Fail("cannot replace the file", target, errno);
        if (!replace) RenameNoReplace(writePath_, target);
        Forget(writePath_);
    }
    ::close(fd_);
    fd_ = -1;
    SyncFolder(FolderOf(target));
}

TemporaryName::TemporaryName(const fs::path& folder, const std::function<bool(const fs::path&)>& make)
    : path_(OnFreeTemporaryName(folder.empty() ? fs::path(".") : folder, make)) {
    if (path_.empty()) Fail("cannot create a file in this folder", folder, errno);
}

TemporaryName::~TemporaryName() {
    if (!released_) ::unlink(path_.c_str());
    Forget(path_);
}

void TemporaryName::Release() {
    released_ = true;
}

void RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link never replaces either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
        error = errno;
    }
    throw FileError("Cannot rename \"" + from.string() + "\" to \"" + to.string() + "\": " + std::strerror(error), {},
                    std::error_code(error, std::generic_category()));
}

void RemoveLeftovers(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const unsigned long self = static_cast<unsigned long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        unsigned long pid = 0, serial = 0;
        int end = 0;
        if (std::sscanf(entry->d_name, ".mirovane-%lu-%lu.tmp%n", &pid, &serial, &end) != 2 || end == 0 ||
            !IsOwnOrDerived(entry->d_name + end) || pid == self)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

void RemoveTemporariesBeforeExit() {
    Temporaries& t = OwnTemporaries();
    t.mutex.lock();  // held to the end: no thread makes another
    for (const std::string& name : t.names) ::unlink(name.c_str());
    t.names.clear();
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace mirovane
