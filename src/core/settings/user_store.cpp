/*
 * Keeps named text values in memory as an ordered vector and moves them to and from one file. The
 * constructor reads the file once through Parse. Value, SetValue and DeleteValue change only the
 * vector, and nothing reaches disk until Save writes Serialize's text atomically. Escape and
 * Unescape undo each other, so any bytes in a name or value survive a round trip. Names also
 * escape '=' and '#', so each line splits at its first '=' and no name line starts as a comment.
 * Parse and SetValue never store two names that are equal ignoring case.
 */
#include "core/settings/user_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/settings/atomic_file.h"

namespace mirovane {

namespace {

// Serialize writes this as the first line, and Parse skips it like any other line that starts with
// '#'.
constexpr std::string_view kHeader = "# Mirovane per-user settings: name=value, escaped";
constexpr const char* kFolderName = "mirovane6";
constexpr const char* kFileName = "settings.store";

// An unset variable and one set to the empty text both give ''.
std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins, and the password entry of the real user id is consulted only when HOME is empty. When
// neither gives a folder the result is empty, and Folder then builds the relative path
// .config/mirovane6.
std::string HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home;
}

// Appends the escaped form of s to out. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as
// it is. In a name, '=' becomes \x3D and '#' becomes \x23, so "a=b" is written a\x3Db. Values keep
// both characters, because Parse splits only at the first '=' and a value never starts a line.
void Escape(std::string& out, std::string_view s, bool isName) {
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F || (isName && (c == '=' || c == '#'))) {
            // Two uppercase hex digits follow the x: byte 0x1B gives \x1B and 0x7F gives \x7F.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False on a broken escape.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // i sits on the 'x', so both digits need i+1 and i+2 inside s; a text ending in
                // "\x4" fails here.
                if (i + 2 >= s.size()) return false;
                const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's ++i then moves past the second one.
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path UserStore::Folder() {
    // MIROVANE_CONFIG_DIR names the folder itself, with no mirovane6 appended. XDG_CONFIG_HOME
    // counts only when it is absolute; a relative value falls through to the home folder.
    if (const std::string dir = EnvOrEmpty("MIROVANE_CONFIG_DIR"); !dir.empty()) return dir;
    if (const std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/')
        return std::filesystem::path(xdg) / kFolderName;
    return std::filesystem::path(HomeFolder()) / ".config" / kFolderName;
}

std::filesystem::path UserStore::DefaultFile() {
    return Folder() / kFileName;
}

// A missing file shows up either as false with no error or as no_such_file_or_directory. Both
// leave an empty store with exists_ false, while any other error throws.
UserStore::UserStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw FileError("Cannot read " + file_.string() + ": " + ec.message());
        return;
    }
    values_ = Parse(ReadWholeFile(file_, kMaxSettingsFileBytes));
    exists_ = true;
}

// Linear search that returns a copy of the first value whose name matches ignoring case.
std::optional<std::string> UserStore::Value(std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (EqualsNoCase(n, name)) return v;
    return std::nullopt;
}

// A match keeps its stored spelling and position, so setting "Theme" after "theme" changes the
// value stored under "theme". A new name goes to the end.
void UserStore::SetValue(std::string_view name, std::string_view value) {
    for (auto& [n, v] : values_)
        if (EqualsNoCase(n, name)) {
            v = std::string(value);
            return;
        }
    values_.emplace_back(std::string(name), std::string(value));
}

// Removes the one match, if there is one; there can be no second, since no two stored names are
// equal ignoring case.
bool UserStore::DeleteValue(std::string_view name) {
    for (auto it = values_.begin(); it != values_.end(); ++it)
        if (EqualsNoCase(it->first, name)) {
            values_.erase(it);
            return true;
        }
    return false;
}

std::vector<std::string> UserStore::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, v] : values_) names.push_back(n);
    return names;
}

void UserStore::Save() {
    std::error_code ec;
    // A bare file name has an empty parent and no folder to create. create_directories also
    // succeeds when the folder already exists.
    if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) throw FileError("Cannot create folder " + file_.parent_path().string() + ": " + ec.message());
    WriteFileAtomically(file_, Serialize(values_));
    // This is set only after the write returns, so a write that throws leaves Exists unchanged.
    exists_ = true;
}

std::string UserStore::Serialize(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [name, value] : values) {
        Escape(out, name, true);
        out += '=';
        Escape(out, value, false);
        out += '\n';
    }
    return out;
}

// Splits the text on '\n'. A last line without a break still counts, and an empty text gives no
// values. Blank lines, comment lines, lines without '=' and lines with a broken escape are
// skipped. A later name equal ignoring case replaces the earlier value in place and keeps the
// first spelling: "A=1\na=2" gives the one pair ("A", "2").
std::vector<std::pair<std::string, std::string>> UserStore::Parse(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Moves past the '\n'. On the last line end is text.size(), so start becomes size+1 and
        // the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited with CR LF line ends
        if (line.empty() || line.front() == '#') continue;
        // Names escape "=", so the first one ends the name.
        const size_t eq = line.find('=');
        std::string name, value;
        if (eq == std::string_view::npos || !Unescape(line.substr(0, eq), name) ||
            !Unescape(line.substr(eq + 1), value))
            continue;
        bool replaced = false;
        for (auto& [n, v] : values)
            if (EqualsNoCase(n, name)) v = value, replaced = true;
        if (!replaced) values.emplace_back(std::move(name), std::move(value));
    }
    return values;
}

}  // namespace mirovane
