#include "setting_assign.h"

#include <algorithm>

#include "core/common/color.h"
#include "core/common/numbers.h"
#include "core/common/text.h"
#include "core/settings/settings.h"
#include "options.h"
#include "suggest.h"

namespace mirovane::cli {

namespace {

[[noreturn]] void Bad(const std::string& name, const std::string& value, const std::string& why) {
    throw UsageError("bad value '" + value + "' for setting " + name + ": " + why);
}

// False when the setting is read as an integer and `value` is none, or lies
// outside the catalogue's range where it gives one.
bool FitsInteger(const SettingDef& def, const std::string& value) {
    if (!ReadAsInteger(def)) return true;
    int number = 0;
    if (!TryStrToInt(value, number)) return false;
    const bool ranged = def.kind == SettingKind::Number || def.kind == SettingKind::TrackBar || IsIntegerText(def);
    return !ranged || def.maximum <= def.minimum || (number >= def.minimum && number <= def.maximum);
}

std::string IntegerRange(const SettingDef& def) {
    return "an integer from " + std::to_string(def.minimum) + " to " + std::to_string(def.maximum);
}

std::string ChoiceList(const std::vector<std::string>& choices) {
    std::string list;
    for (const std::string& c : choices) list += (list.empty() ? "\"" : ", \"") + c + "\"";
    return list;
}

// What a setting takes, in the words --set uses.
std::string Takes(const SettingDef& def) {
    switch (def.kind) {
        case SettingKind::SheetCheckBox:
        case SettingKind::WindowCheckBox:
            return "true or false";
        case SettingKind::Number:
        case SettingKind::TrackBar:
            return IntegerRange(def);
        case SettingKind::Colour:
            return "a colour #RRGGBB";
        case SettingKind::FontName:
            return "a font family";
        case SettingKind::File:
            return "an image file";
        case SettingKind::Text:
            return IsIntegerText(def) ? IntegerRange(def) : ReadAsInteger(def) ? "an integer" : "text";
        case SettingKind::Choice:
        case SettingKind::WindowListField:
            if (!def.typingAllowed) return "one of " + ChoiceList(def.choices);
            return (ReadAsInteger(def) ? "an integer, suggested " : "any text, suggested ") + ChoiceList(def.choices);
    }
    return "text";
}

}  // namespace

std::string CanonicalSettingName(const std::string& name) {
    if (FindSettingDef(name)) return name;
    for (const SettingDef& def : SettingsCatalogue())
        if (EqualsNoCase(def.name, name)) return def.name;
    std::vector<std::string> names;
    for (const SettingDef& def : SettingsCatalogue()) names.push_back(def.name);
    throw UsageError("unknown setting '" + name + "'" + DidYouMean(name, names) +
                     "; --list-settings prints every name");
}

void CheckIntegerSettings(const Settings& settings) {
    for (const SettingDef& def : SettingsCatalogue()) {
        const std::string value = settings.SettingText(def.name);
        if (!FitsInteger(def, value)) Bad(def.name, value, "it takes " + Takes(def));
    }
}

std::string SettingsListing(const Settings& settings) {
    std::string listing;
    for (const SettingDef& def : SettingsCatalogue())
        listing += def.name + "=" + settings.SettingText(def.name) + "\n    " + def.caption + " (" + def.group +
                   "): " + Takes(def) + "\n";
    return listing;
}

void AssignSetting(Settings& settings, const std::string& given, const std::string& value) {
    const std::string name = CanonicalSettingName(given);
    const SettingDef* def = FindSettingDef(name);
    switch (def->kind) {
        case SettingKind::SheetCheckBox:
        case SettingKind::WindowCheckBox:
            if (EqualsNoCase(value, "true"))
                settings.SetSettingChecked(name, true);
            else if (EqualsNoCase(value, "false"))
                settings.SetSettingChecked(name, false);
            else
                Bad(name, value, "it takes " + Takes(*def));
            return;
        case SettingKind::Choice:
        case SettingKind::WindowListField: {
            // A choice is taken in any letter case and stored as listed.
            const auto listed = std::find_if(def->choices.begin(), def->choices.end(),
                                             [&](const std::string& c) { return EqualsNoCase(c, value); });
            if (!def->typingAllowed && listed == def->choices.end()) Bad(name, value, "it takes " + Takes(*def));
            if (listed != def->choices.end()) {
                settings.SetSettingText(name, *listed);
                return;
            }
            if (!FitsInteger(*def, value)) Bad(name, value, "it takes " + Takes(*def));
            break;
        }
        case SettingKind::Number:
        case SettingKind::TrackBar:
        case SettingKind::Text:
            if (!FitsInteger(*def, value)) Bad(name, value, "it takes " + Takes(*def));
            break;
        case SettingKind::Colour: {
            bool ok = value.size() == 7 && value[0] == '#';
            if (ok) {
                try {
                    HexToColor(value);
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            if (!ok) Bad(name, value, "it takes " + Takes(*def));
            break;
        }
        case SettingKind::FontName:
        case SettingKind::File:
            break;
    }
    try {
        settings.SetSettingText(name, value);
    } catch (const std::exception& e) {
        Bad(name, value, e.what());
    }
}

}  // namespace mirovane::cli
