#include "core/batch/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/common/errors.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace

struct timespec FileWriteTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail("Cannot read the time of", path, errno);
    return st.st_mtim;
}

void SetFileWriteTime(const std::string& path, const struct timespec& time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = time;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("Cannot set the time of", path, errno);
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
    const fs::path targetPath(target);
    const fs::path temp = targetPath.parent_path() /
                          (".mirovane-" + std::to_string(::getpid()) + "-" + targetPath.filename().string() + ".part");
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw FileError("Cannot copy \"" + source + "\" to \"" + target + "\": " + ec.message());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        fs::remove(temp, ec);
        Fail("Cannot replace", target, error);
    }
}

void CreateFolders(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) throw FileError("Cannot create the folder \"" + folder + "\"");
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace mirovane
