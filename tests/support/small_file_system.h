#pragma once
// A small tmpfs mounted over a folder, so that a test can fill it up and see
// what a full disk does. Mounting needs root; without it the test is skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace mirovane::testing {

class SmallFileSystem {
public:
    // Mounts a tmpfs of `size` (mount's notation, "512k") over `folder`.
    SmallFileSystem(const std::string& folder, const char* size) : folder_(folder) {
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            problem_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    std::string SkipReason() const {
        return "a full disk is not tried: cannot mount a small tmpfs here (" + problem_ + "); it needs root";
    }

    // Fills the file system with the file `filler` but for about `spare` bytes.
    void FillLeaving(size_t spare) const {
        const std::string filler = folder_ + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'f');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
        ASSERT_EQ(::ftruncate(fd, size > static_cast<off_t>(spare) ? size - static_cast<off_t>(spare) : 0), 0);
        ::close(fd);
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace mirovane::testing
