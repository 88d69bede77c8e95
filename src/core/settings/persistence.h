#pragma once
// Keeping the settings: automatically in the per-user store (written at exit,
// read at start-up) and on request in settings profile files. Both walk the
// key list in order and convert with StoredText / ApplyStoredText.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings/settings.h"
#include "core/settings/user_store.h"

namespace mirovane {

// The name the profile dialogs offer.
inline constexpr const char* kDefaultProfileName = "MV6Settings.xml";

// Writes every keyed setting's stored text, plus "fontsize.value", into the
// store, creating it when needed. FileError when it cannot be written.
void SaveToUserStore(const Settings& settings, const std::filesystem::path& file = UserStore::DefaultFile());

// Restores the settings from the store. Returns false (and changes nothing)
// when there is no store yet. A missing value applies as the empty text;
// track bars keep their value on a text that is no integer, any setting on a
// text longer than kMaxValueBytes; an empty or missing "fontsize.value"
// gives "14". FileError when the store is no regular file or is larger than
// kMaxSettingsFileBytes.
bool RestoreFromUserStore(Settings& settings, const std::filesystem::path& file = UserStore::DefaultFile());

// The profile file's five CR LF lines, with every stored text as it is.
std::string ProfileText(const Settings& settings);

// Applies the elements found in a profile's text. Elements may stand in any
// order and anywhere; settings without an element keep their value. A track
// bar's text that is no integer, or a value longer than kMaxValueBytes,
// raises ConversionError naming it and ends the load there, the earlier keys
// staying applied.
void ApplyProfileText(Settings& settings, std::string_view text);

// Writes the profile (UTF-8 without byte-order mark, replacing the file
// atomically) and returns "Profile Saved to " + the file's name.
// FileError when it cannot be written.
std::string SaveSettingsProfile(const Settings& settings, const std::filesystem::path& file);

// Reads a profile (byte-order mark: UTF-8 or UTF-16; without: UTF-8 when
// valid, else Windows-1252), applies it and returns "Profile Loaded from " +
// the file's name. FileError when it cannot be read, is no regular file or
// is larger than kMaxSettingsFileBytes; ConversionError as in ApplyProfileText.
std::string LoadSettingsProfile(Settings& settings, const std::filesystem::path& file);

// How many of the key list's elements a profile file holds: 0 for a file
// that is no profile at all. FileError when it cannot be read.
int CountProfileElements(const std::filesystem::path& file);

}  // namespace mirovane
