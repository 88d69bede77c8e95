#pragma once
// Text helpers shared by naming, captions and settings. Case conversions touch
// ASCII letters only; replacements change the first occurrence only and
// ignore letter case, as every name and caption rule of the program does.

#include <string>
#include <string_view>

namespace mirovane {

std::string Trim(std::string_view s);  // blanks and control characters at both ends
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Position of the first case-insensitive occurrence of `what` in `s`, or npos.
size_t FindNoCase(std::string_view s, std::string_view what, size_t from = 0);

// Replaces the first case-insensitive occurrence of `from` by `to`.
std::string ReplaceFirstNoCase(std::string_view s, std::string_view from, std::string_view to);

// `s` in single quotes for an error line: its first 40 bytes (never cutting
// a UTF-8 character) and "..." when it is longer.
std::string Quoted(std::string_view s);

}  // namespace mirovane
