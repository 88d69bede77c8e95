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

}  // namespace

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
