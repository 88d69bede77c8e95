/*
 * Turns --set NAME=VALUE into a stored setting. The name is matched to the settings catalogue
 * ignoring letter case; when nothing matches, a "did you mean" hint is built from edit distances.
 * The value is checked against the setting's kind before Settings stores it. Each rejection is a
 * UsageError in the same "bad value" wording, and its "it takes ..." part comes from Takes, which
 * SettingsListing also uses to describe each setting.
 */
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

std::string Takes(const SettingDef& def);

std::string IntegerRange(const SettingDef& def) {
    return "an integer from " + std::to_string(def.minimum) + " to " + std::to_string(def.maximum);
}

std::string ChoiceList(const std::vector<std::string>& choices) {
    std::string list;
    // Quotes each choice and separates them with commas: choices a and b give "a", "b".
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
            // A text setting read as an integer is described by its range.
            return IsIntegerText(def) ? IntegerRange(def) : "text";
        case SettingKind::Choice:
        case SettingKind::WindowListField:
            return (def.typingAllowed ? "any text, suggested " : "one of ") + ChoiceList(def.choices);
    }
    return "text";
}

// Edit distance, letter case ignored.
size_t Distance(const std::string& first, const std::string& second) {
    // Edit distance kept in a single row: row[j] holds the distance from the first i letters of a
    // to the first j of b, and diagonal holds the previous row's value at j-1. "colr" to "color"
    // gives 1.
    const std::string a = AsciiLower(first), b = AsciiLower(second);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean a or b?)" for the names nearest to `name`, or empty.
std::string Suggestion(const std::string& name) {
    const std::string lower = AsciiLower(name);
    // The threshold grows with the name: up to 8 letters it is 2, while a 12-letter name gets 4.
    // Names farther than that are never suggested.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    size_t best = limit + 1;
    std::vector<std::string> nearest;
    for (const SettingDef& def : SettingsCatalogue()) {
        size_t d = Distance(name, def.name);
        // A part of the name ("quality" for jpgquality) counts as near.
        if (lower.size() >= 4 && AsciiLower(def.name).find(lower) != std::string::npos) d = std::min(d, limit);
        // A closer name restarts the list and an equal one joins it, so nearest holds every name
        // tied at the best distance.
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best) nearest.push_back(def.name);
    }
    // More than three tied names give no hint.
    if (nearest.empty() || nearest.size() > 3) return {};
    std::string text = " (did you mean ";
    // Joins the names as "a", "a or b" or "a, b or c".
    for (size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return text + "?)";
}

// An integer within the setting's range, when it has one.
void CheckInteger(const SettingDef& def, const std::string& value) {
    int number = 0;
    // The range is enforced only when maximum exceeds minimum; with a range of 1 to 100, "0" and
    // "abc" are both rejected.
    if (!TryStrToInt(value, number) || (def.maximum > def.minimum && (number < def.minimum || number > def.maximum)))
        Bad(def.name, value, "it takes " + Takes(def));
}

}  // namespace

std::string CanonicalSettingName(const std::string& name) {
    // The exact spelling is tried first, then the first catalogue name that is equal ignoring
    // case.
    if (FindSettingDef(name)) return name;
    for (const SettingDef& def : SettingsCatalogue())
        if (EqualsNoCase(def.name, name)) return def.name;
    throw UsageError("unknown setting '" + name + "'" + Suggestion(name) + "; --list-settings prints every name");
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
    // Bad throws, so a value that fails its kind's check never reaches the store below.
    switch (def->kind) {
        case SettingKind::SheetCheckBox:
        case SettingKind::WindowCheckBox:
            if (EqualsNoCase(value, "true"))
                settings.SetSettingChecked(name, true);
            else if (EqualsNoCase(value, "false"))
                settings.SetSettingChecked(name, false);
            else
                Bad(name, value, "it takes " + Takes(*def));
            // Check boxes are stored through SetSettingChecked and skip the text store.
            return;
        case SettingKind::Choice:
        case SettingKind::WindowListField:
            // When typing is allowed any text passes; otherwise the value must be one of the
            // choices.
            if (!def->typingAllowed && std::find(def->choices.begin(), def->choices.end(), value) == def->choices.end())
                Bad(name, value, "it takes " + Takes(*def));
            break;
        case SettingKind::Number:
        case SettingKind::TrackBar:
            CheckInteger(*def, value);
            break;
        case SettingKind::Colour: {
            // A colour must be "#" followed by six more characters, such as "#1a2b3c", and
            // HexToColor must accept it; its exception becomes the usual usage message.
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
        case SettingKind::Text:
        case SettingKind::FontName:
        case SettingKind::File:
            // These kinds are checked only when the setting is read as an integer.
            if (IsIntegerText(*def)) CheckInteger(*def, value);
            break;
    }
    // Settings may still reject the text, and its message becomes the "why" of the usage error.
    try {
        settings.SetSettingText(name, value);
    } catch (const std::exception& e) {
        Bad(name, value, e.what());
    }
}

}  // namespace mirovane::cli
