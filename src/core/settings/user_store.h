#pragma once
// The per-user key-value store that keeps the settings from one start of the
// program to the next: one file of named text values. Names compare without
// regard to ASCII letter case; values may hold any bytes, line breaks
// included, and read back unchanged. The file is replaced atomically on save.
//
// File layout: a comment line, then one "name=value" line per value. In the
// name, "\", "=", "#", and control bytes are escaped; in the value, "\" and
// control bytes. Escapes are "\\", "\n", "\r", "\t" and "\xHH".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirovane {

class UserStore {
public:
    // The store's folder: $MIROVANE_CONFIG_DIR when set, else
    // $XDG_CONFIG_HOME/mirovane6, else ~/.config/mirovane6.
    static std::filesystem::path Folder();
    // The store file inside Folder().
    static std::filesystem::path DefaultFile();

    // Opens the store kept in `file` and reads it when it exists. A missing
    // file is an empty store that does not exist yet; a file that exists but
    // cannot be read raises FileError. Lines that do not parse are skipped.
    explicit UserStore(std::filesystem::path file = DefaultFile());

    const std::filesystem::path& File() const { return file_; }
    // Whether the file existed when the store was opened (or was saved since).
    bool Exists() const { return exists_; }

    std::optional<std::string> Value(std::string_view name) const;
    // Sets a value; a name that differs only in letter case replaces it.
    void SetValue(std::string_view name, std::string_view value);
    bool DeleteValue(std::string_view name);
    std::vector<std::string> Names() const;

    // Writes every value, creating the folder when needed. FileError on failure.
    void Save();

    // The file's text for `values`, and the values of such a text.
    static std::string Serialize(const std::vector<std::pair<std::string, std::string>>& values);
    static std::vector<std::pair<std::string, std::string>> Parse(std::string_view text);

private:
    std::filesystem::path file_;
    bool exists_ = false;
    std::vector<std::pair<std::string, std::string>> values_;  // in first-written order
};

}  // namespace mirovane
