#pragma once
// --set NAME=VALUE: one setting by its catalogue name, the value checked
// against the setting's kind before it is stored.

#include <string>

namespace mirovane {
class Settings;
}

namespace mirovane::cli {

// The catalogue's spelling of `name`, matched without regard to letter
// case. UsageError when there is no such setting, suggesting the nearest
// names ("did you mean jpgquality?").
std::string CanonicalSettingName(const std::string& name);

// Sets the setting (its name matched as above); UsageError naming setting,
// value and what the setting takes when the value does not fit the kind
// (check boxes take true or false; fixed choices one of their texts, in any letter case; numbers
// an integer in range; colours "#RRGGBB").
void AssignSetting(Settings& settings, const std::string& name, const std::string& value);

// UsageError naming the first setting read as an integer whose value (from
// a profile, the saved settings or --set) is not one, so that the run does
// not fail on every picture.
void CheckIntegerSettings(const Settings& settings);

// Every setting as "name=value", followed by an indented line with its
// caption and what it takes: the names and texts that --set accepts.
std::string SettingsListing(const Settings& settings);

}  // namespace mirovane::cli
