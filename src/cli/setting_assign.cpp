#include "setting_assign.h"

#include <algorithm>

#include "core/common/color.h"
#include "core/common/numbers.h"
#include "core/common/text.h"
#include "core/settings/settings.h"
#include "options.h"

namespace mirovane::cli {

namespace {

[[noreturn]] void Bad(const std::string& name, const std::string& value, const std::string& why) {
    throw UsageError("bad value '" + value + "' for setting " + name + ": " + why);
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
            return "an integer from " + std::to_string(def.minimum) + " to " + std::to_string(def.maximum);
        case SettingKind::Colour:
            return "a colour #RRGGBB";
        case SettingKind::FontName:
            return "a font family";
        case SettingKind::File:
            return "an image file";
        case SettingKind::Text:
            return "text";
        case SettingKind::Choice:
        case SettingKind::WindowListField:
            return (def.typingAllowed ? "any text, suggested " : "one of ") + ChoiceList(def.choices);
    }
    return "text";
}

}  // namespace

std::string SettingsListing(const Settings& settings) {
    std::string listing;
    for (const SettingDef& def : SettingsCatalogue())
        listing += def.name + "=" + settings.SettingText(def.name) + "\n    " + def.caption + " (" + def.group +
                   "): " + Takes(def) + "\n";
    return listing;
}

void AssignSetting(Settings& settings, const std::string& name, const std::string& value) {
    const SettingDef* def = FindSettingDef(name);
    if (!def) throw UsageError("unknown setting '" + name + "'");
    switch (def->kind) {
        case SettingKind::SheetCheckBox:
        case SettingKind::WindowCheckBox:
            if (EqualsNoCase(value, "true"))
                settings.SetSettingChecked(name, true);
            else if (EqualsNoCase(value, "false"))
                settings.SetSettingChecked(name, false);
            else
                Bad(name, value, "a check box takes true or false");
            return;
        case SettingKind::Choice:
        case SettingKind::WindowListField:
            if (!def->typingAllowed && std::find(def->choices.begin(), def->choices.end(), value) == def->choices.end())
                Bad(name, value, "one of " + ChoiceList(def->choices) + " is needed");
            break;
        case SettingKind::Number:
        case SettingKind::TrackBar: {
            int number = 0;
            if (!TryStrToInt(value, number)) Bad(name, value, "an integer is needed");
            if (def->maximum > def->minimum && (number < def->minimum || number > def->maximum))
                Bad(name, value,
                    "the range is " + std::to_string(def->minimum) + " to " + std::to_string(def->maximum));
            break;
        }
        case SettingKind::Colour: {
            bool ok = value.size() == 7 && value[0] == '#';
            if (ok) {
                try {
                    HexToColor(value);
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            if (!ok) Bad(name, value, "a colour is written #RRGGBB");
            break;
        }
        case SettingKind::Text:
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
