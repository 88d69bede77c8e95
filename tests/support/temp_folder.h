#pragma once
// What every test area shares: a temporary folder of its own and whole-file
// reads and writes.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mirovane::testing {

// A fresh, empty folder under the system's temporary folder, unique to this
// process and instance, removed with everything in it when it goes out of
// scope, even where a test took away the owner's rights on it or below it.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> serial{0};
        const std::string stem = "mirovane-test-" + std::to_string(::getpid()) + "-";
        // A folder of that name can only be left over by a dead process that
        // had our id; never reuse or remove it, take the next name.
        do path_ = std::filesystem::temp_directory_path() / (stem + std::to_string(serial++));
        while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        // Rights are given back before the walk descends, so it can enter
        // every folder and remove_all can empty it.
        std::error_code walk;
        for (auto it = fs::recursive_directory_iterator(path_, walk); !walk && it != fs::recursive_directory_iterator();
             it.increment(walk))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as text ending in "/", as the program's folder settings hold it.
    std::string Dir() const { return path_.string() + "/"; }
    // A file or folder inside; `relative` may hold "/".
    std::string Path(const std::string& relative) const { return (path_ / relative).string(); }

    // Names of the entries directly in the folder, hidden ones included, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// A whole file's bytes, as std::string or std::vector<uint8_t>; empty when
// the file cannot be read.
template <typename Bytes = std::string>
Bytes ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file's content, creating the folders above it. Throws when the
// file cannot be written, so a test never runs on a setup that did not happen.
inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write test file " + file.string());
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    WriteBytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace mirovane::testing
