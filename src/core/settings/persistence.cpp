#include "core/settings/persistence.h"

#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/settings/atomic_file.h"
#include "core/settings/text_encoding.h"

namespace mirovane {

namespace {

// `fontsize` has a second value outside the key list; since store names
// ignore letter case it is the same value as "fontsize.Value".
constexpr std::string_view kFontSizeExtra = "fontsize.value";
constexpr std::string_view kFontSize = "fontsize";
constexpr std::string_view kFontSizeFallback = "14";

constexpr std::string_view kRootWord = "mirovane6";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void SaveToUserStore(const Settings& settings, const std::filesystem::path& file) {
    UserStore store(file);
    for (const std::string& listed : SettingKeyList()) {
        const std::string key = Trim(listed);
        const std::string name = SettingNameOfKey(key);
        if (name.empty()) continue;
        store.SetValue(key, settings.StoredText(name));
    }
    store.SetValue(kFontSizeExtra, settings.SettingText(kFontSize));
    store.Save();
}

namespace {

// Runs `apply` on a copy of `settings` and takes the copy over in one step,
// so that a run never sees half of it; when `apply` fails, what it changed
// before the failure is taken over all the same, as a change key by key
// would have left it.
template <typename Apply>
void ApplyInOneStep(Settings& settings, Apply&& apply) {
    Settings copy(settings);
    try {
        apply(copy);
    } catch (...) {
        settings.ApplyAll(copy);
        throw;
    }
    settings.ApplyAll(copy);
}

void RestoreKeys(Settings& settings, const UserStore& store) {
    for (const std::string& listed : SettingKeyList()) {
        const std::string key = Trim(listed);
        const std::string name = SettingNameOfKey(key);
        if (name.empty()) continue;
        const std::string value = store.Value(key).value_or(std::string());
        try {
            settings.ApplyStoredText(name, value);
        } catch (const ConversionError&) {
            // A damaged value (no integer for a track bar, a text past the
            // length bound) must not stop the start-up: keep the current one.
        }
    }
    const std::optional<std::string> size = store.Value(kFontSizeExtra);
    settings.SetSettingText(kFontSize, !size || Trim(*size).empty() ? std::string(kFontSizeFallback) : *size);
}

}  // namespace

bool RestoreFromUserStore(Settings& settings, const std::filesystem::path& file) {
    const UserStore store(file);
    if (!store.Exists()) return false;
    ApplyInOneStep(settings, [&](Settings& copy) { RestoreKeys(copy, store); });
    return true;
}

std::string ProfileText(const Settings& settings) {
    std::string out;
    out += "<?xml version=\"1.0\" ?>";
    out += kLineEnd;
    out += "<!-- Mirovane 6 Settings -->";
    out += kLineEnd;
    out += "<DOCUMENT><";
    out += kRootWord;
    out += ">";
    out += kLineEnd;
    for (const std::string& listed : SettingKeyList()) {
        const std::string key = Trim(listed);
        const std::string name = SettingNameOfKey(key);
        if (name.empty()) continue;
        out += "<" + key + ">" + settings.StoredText(name) + "</" + key + ">";
    }
    out += kLineEnd;
    out += "</";
    out += kRootWord;
    out += "></DOCUMENT>";
    out += kLineEnd;
    return out;
}

namespace {

// Applies the elements key by key, in key order, to `settings`.
void ApplyProfileKeys(Settings& settings, std::string_view text) {
    for (const std::string& listed : SettingKeyList()) {
        const std::string key = Trim(listed);
        const std::string open = "<" + key + ">";
        const size_t at = text.find(open);
        if (at == std::string_view::npos) continue;
        // The closing tag is searched from the start of the text, so one that
        // stands before the opening tag leaves the value empty.
        const size_t from = at + open.size();
        const size_t close = text.find("</" + key + ">");
        const std::string_view value =
            close == std::string_view::npos || close < from ? std::string_view() : text.substr(from, close - from);
        CheckValueLength("element <" + key + ">", value);

        const std::string name = key.substr(0, key.find('.'));
        if (name == kFontSize) {
            settings.SetSettingText(kFontSize, value.empty() ? kFontSizeFallback : std::string_view(value));
            continue;
        }
        if (!settings.Has(name)) continue;
        settings.ApplyStoredText(name, value);
    }
}

}  // namespace

void ApplyProfileText(Settings& settings, std::string_view text) {
    ApplyInOneStep(settings, [&](Settings& copy) { ApplyProfileKeys(copy, text); });
}

std::string SaveSettingsProfile(const Settings& settings, const std::filesystem::path& file) {
    WriteFileAtomically(file, ProfileText(settings));
    return "Profile Saved to " + file.filename().string();
}

int CountProfileElements(const std::filesystem::path& file) {
    const std::string text = DecodeProfileBytes(ReadWholeFile(file, kMaxSettingsFileBytes));
    int count = 0;
    for (const std::string& listed : SettingKeyList()) {
        std::string open = "<";
        open += Trim(listed);
        open += '>';
        if (text.find(open) != std::string::npos) ++count;
    }
    return count;
}

std::string LoadSettingsProfile(Settings& settings, const std::filesystem::path& file) {
    ApplyProfileText(settings, DecodeProfileBytes(ReadWholeFile(file, kMaxSettingsFileBytes)));
    return "Profile Loaded from " + file.filename().string();
}

}  // namespace mirovane
