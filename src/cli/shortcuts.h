#pragma once
// The short options for common jobs (--fit, --scale, --quality, --format,
// --keep-tree, --prefix, --suffix, --number), each the same as a list of
// --set NAME=VALUE.

#include <string>
#include <utility>
#include <vector>

namespace mirovane::cli {

struct Options;

using SettingList = std::vector<std::pair<std::string, std::string>>;

// The settings the short options stand for, in a fixed order. UsageError
// when a short option's value has the wrong form.
SettingList ShortcutSettings(const Options& options);

// The words --format takes ("jpg", "png", ..., "as-is"); the other
// extensions of a format ("jpeg", "tiff") are taken too.
std::vector<std::string> FormatWords();

// The list as command-line words: -s 'NAME=VALUE' ..., quoted for a POSIX
// shell where needed.
std::string AsSetArguments(const SettingList& settings);

}  // namespace mirovane::cli
