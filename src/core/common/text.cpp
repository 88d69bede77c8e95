/*
 * Small ASCII-only string helpers for trimming, case conversion, case-insensitive comparing,
 * finding and first-occurrence replacing, and quoting a text for an error line; FindNoCase builds
 * on EqualsNoCase, and ReplaceFirstNoCase on FindNoCase.
 */
#include "core/common/text.h"

#include <algorithm>

namespace mirovane {

namespace {
char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsBlank(char c) {
    // Every byte up to the space counts as blank, so control characters are trimmed, while UTF-8
    // bytes lie above it and stay.
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerChar(c);
    return r;
}

std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperChar(c);
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

size_t FindNoCase(std::string_view s, std::string_view what, size_t from) {
    // An empty needle matches at `from` itself, as long as `from` lies within the text.
    if (what.empty()) return from <= s.size() ? from : std::string_view::npos;
    for (size_t i = from; i + what.size() <= s.size(); ++i)
        if (EqualsNoCase(s.substr(i, what.size()), what)) return i;
    return std::string_view::npos;
}

std::string ReplaceFirstNoCase(std::string_view s, std::string_view from, std::string_view to) {
    // With an empty pattern FindNoCase would match at 0 and `to` would be inserted at the front,
    // so the text comes back unchanged instead.
    if (from.empty()) return std::string(s);
    const size_t pos = FindNoCase(s, from);
    if (pos == std::string_view::npos) return std::string(s);
    std::string r(s.substr(0, pos));
    r += to;
    r += s.substr(pos + from.size());
    return r;
}

std::string Quoted(std::string_view s) {
    constexpr size_t kShown = 40;
    size_t cut = std::min(s.size(), kShown);
    while (cut < s.size() && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    std::string out(1, '\'');
    out.append(s.substr(0, cut));
    if (cut < s.size()) out.append("...");
    out.push_back('\'');
    return out;
}

}  // namespace mirovane
