/*
 * Replaces a file by writing the bytes into a NewFile in the target's folder and committing it
 * under the target's name. Reads a whole file with checks before and during reading: it must be a
 * regular file and no larger than `maxBytes`. Every failure raises FileError with the file name
 * and the system's reason, and every path out closes the descriptor it opened.
 */
#include "core/settings/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/common/errors.h"
#include "core/common/new_file.h"

namespace mirovane {

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file, int err) {
    throw FileError(what + " " + file.string() + ": " + Reason(err));
}

// A write may take fewer bytes than asked, so the loop writes the rest; EINTR retries, and any
// other error returns false with errno left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    NewFile file(target.parent_path());
    if (!WriteAll(file.Fd(), bytes)) Fail("Cannot write", target, errno);
    file.Commit(target, true);
}

std::string ReadWholeFile(const std::filesystem::path& file, size_t maxBytes) {
    // Opened without waiting, so a pipe without a writer cannot hold us up.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) Fail("Cannot read", file, errno);
    const auto refuse = [&](const std::string& why) {
        ::close(fd);
        throw FileError("Cannot read " + file.string() + ": " + why);
    };
    const std::string tooLarge =
        "it is larger than the " + std::to_string(maxBytes / 1024) + " kB a settings file may hold";
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        Fail("Cannot read", file, err);
    }
    if (!S_ISREG(st.st_mode)) refuse("not a regular file");
    // The size is checked before reading, so an oversized file is refused without reading any of
    // it.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) refuse(tooLarge);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            Fail("Cannot read", file, err);
        }
        if (n == 0) break;
        // It may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) refuse(tooLarge);
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace mirovane
