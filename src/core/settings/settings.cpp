#include "core/settings/settings.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/text.h"

namespace mirovane {

namespace {

// One setting's value. Which member is used depends on the kind: check boxes
// keep `checked`, track bars `position`, every other kind `text`.
struct Value {
    std::string text;
    bool checked = false;
    int position = 0;

    bool operator==(const Value&) const = default;
};

bool IsCheckBox(SettingKind kind) {
    return kind == SettingKind::SheetCheckBox || kind == SettingKind::WindowCheckBox;
}

Value DefaultValue(const SettingDef& def) {
    Value v;
    if (IsCheckBox(def.kind))
        v.checked = def.defaultValue == "true";
    else if (def.kind == SettingKind::TrackBar)
        v.position = StrToInt(def.defaultValue);
    else
        v.text = def.defaultValue;
    return v;
}

// The lowest and highest entry of a choice list made only of integers.
bool NumericRange(const std::vector<std::string>& choices, int& low, int& high) {
    if (choices.empty()) return false;
    low = INT_MAX, high = INT_MIN;
    for (const std::string& choice : choices) {
        int v = 0;
        if (!TryStrToInt(choice, v)) return false;
        low = std::min(low, v), high = std::max(high, v);
    }
    return true;
}

// A restored value keeps its text, except an integer outside the range its
// edit control offers (a number's spin range, a list of numbers' ends): that
// one is brought to the nearest end, so a profile cannot ask a stage for a
// shadow of 5000 pixels the controls would never give.
std::string BoundedStoredText(const SettingDef& def, std::string_view stored) {
    int value = 0, low = 0, high = 0;
    if (!TryStrToInt(stored, value)) return std::string(stored);
    if (def.kind == SettingKind::Number) {
        low = def.minimum, high = def.maximum;
    } else if (def.kind != SettingKind::Choice || def.typingAllowed || !NumericRange(def.choices, low, high)) {
        return std::string(stored);
    }
    if (value < low) return std::to_string(low);
    if (value > high) return std::to_string(high);
    return std::string(stored);
}

}  // namespace

void CheckValueLength(std::string_view element, std::string_view value) {
    if (value.size() > kMaxValueBytes)
        throw ConversionError("the value of " + std::string(element) + " is " + std::to_string(value.size()) +
                              " bytes long, more than the " + std::to_string(kMaxValueBytes) + " a value may hold");
}

namespace {

int ParseInteger(const SettingDef& def, std::string_view text) {
    int v = 0;
    if (!TryStrToInt(text, v))
        throw ConversionError(Quoted(text) + " is not a valid integer value for setting " + def.name);
    if (IsIntegerText(def) && (v < def.minimum || v > def.maximum))
        throw ConversionError(Quoted(text) + " is out of range for setting " + def.name + " (" +
                              std::to_string(def.minimum) + " to " + std::to_string(def.maximum) + ")");
    return v;
}

// Value names used by both reactions; the catalogue holds these settings.
constexpr std::string_view kDoFilenameChangeOnly = "dofilenamechangeonly";
constexpr std::string_view kFilenameChangerUse = "filenamechangeruse";
constexpr std::string_view kEnableChangePreview = "enablechangepreview";

// What to tell the observers once the lock is released.
struct Notes {
    std::vector<std::string> changed;
    bool previewDisabled = false;
};

}  // namespace

struct Settings::Impl {
    mutable std::mutex mutex;
    std::vector<Value> values;
    // Held by every change until its observers have been called, and by
    // the calls that replace an observer: a removed observer is never
    // called again, and changes are reported in the order they happened.
    std::recursive_mutex notifying;
    std::function<void()> previewDisabledObserver;
    std::function<void(const std::string&)> changeObserver;

    Impl() {
        for (const SettingDef& def : SettingsCatalogue()) values.push_back(DefaultValue(def));
    }

    static int Require(std::string_view name) {
        const int i = SettingIndex(name);
        if (i < 0) throw std::invalid_argument("unknown setting '" + std::string(name) + "'");
        return i;
    }

    static const SettingDef& Def(int i) { return SettingsCatalogue()[i]; }

    static const SettingDef& RequireCheckBox(std::string_view name, int& index) {
        index = Require(name);
        const SettingDef& def = Def(index);
        if (!IsCheckBox(def.kind)) throw std::invalid_argument("setting '" + def.name + "' is not a check box");
        return def;
    }

    std::string TextOf(int i) const {
        const SettingDef& def = Def(i);
        const Value& v = values[i];
        if (IsCheckBox(def.kind)) return v.checked ? "true" : "false";
        if (def.kind == SettingKind::TrackBar) return std::to_string(v.position);
        return v.text;
    }

    // Assigns a new value; equal values are no change. The two settings that
    // react to their own change do so here, so that every way of changing
    // them (window, command line, restore, profile) behaves alike.
    void Assign(int i, const Value& v, Notes& notes) {
        const SettingDef& def = Def(i);
        Value& cur = values[i];
        if (IsCheckBox(def.kind)) {
            if (cur.checked == v.checked) return;
            cur.checked = v.checked;
        } else if (def.kind == SettingKind::TrackBar) {
            if (cur.position == v.position) return;
            cur.position = v.position;
        } else {
            if (cur.text == v.text) return;
            cur.text = v.text;
        }
        notes.changed.push_back(def.name);
        if (!v.checked && def.name == kDoFilenameChangeOnly) {
            Value ticked;
            ticked.checked = true;
            Assign(Require(kFilenameChangerUse), ticked, notes);
        }
        if (!v.checked && def.name == kEnableChangePreview) notes.previewDisabled = true;
    }

    Value TrackBarValue(const SettingDef& def, std::string_view text) const {
        Value v;
        v.position = std::clamp(ParseInteger(def, text), def.minimum, def.maximum);
        return v;
    }

    // The value a text gives a setting, converted as SetSettingText does.
    Value FromText(const SettingDef& def, std::string_view text) const {
        CheckValueLength("setting " + def.name, text);
        Value v;
        if (IsCheckBox(def.kind)) {
            if (EqualsNoCase(text, "true"))
                v.checked = true;
            else if (!EqualsNoCase(text, "false"))
                throw ConversionError(Quoted(text) + " is not a valid boolean value for setting " + def.name);
        } else if (def.kind == SettingKind::TrackBar) {
            v = TrackBarValue(def, text);
        } else if (def.kind == SettingKind::Number) {
            // Typed numbers behave like the spin control: integers within range.
            v.text = std::to_string(std::clamp(ParseInteger(def, text), def.minimum, def.maximum));
        } else {
            if (IsIntegerText(def)) ParseInteger(def, text);
            v.text = std::string(text);
        }
        return v;
    }

    // Call with `notifying` held.
    void Notify(const Notes& notes) const {
        if (notes.changed.empty()) return;
        if (changeObserver)
            for (const std::string& name : notes.changed) changeObserver(name);
        if (notes.previewDisabled && previewDisabledObserver) previewDisabledObserver();
    }

    // Assigns one value and tells the observers.
    void Change(int i, const Value& v) {
        std::lock_guard notify(notifying);
        Notes notes;
        {
            std::lock_guard lock(mutex);
            Assign(i, v, notes);
        }
        Notify(notes);
    }
};

Settings::Settings() : impl_(std::make_unique<Impl>()) {}

Settings::~Settings() = default;

Settings::Settings(const Settings& other) : impl_(std::make_unique<Impl>()) {
    std::lock_guard lock(other.impl_->mutex);
    impl_->values = other.impl_->values;
}

Settings& Settings::operator=(const Settings& other) {
    if (this == &other) return *this;
    std::vector<Value> copy;
    {
        std::lock_guard lock(other.impl_->mutex);
        copy = other.impl_->values;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->values = std::move(copy);
    return *this;
}

bool Settings::Has(std::string_view name) const {
    return SettingIndex(name) >= 0;
}

std::string Settings::SettingText(std::string_view name) const {
    const int i = Impl::Require(name);
    std::lock_guard lock(impl_->mutex);
    return impl_->TextOf(i);
}

void Settings::SetSettingText(std::string_view name, std::string_view text) {
    const int i = Impl::Require(name);
    impl_->Change(i, impl_->FromText(Impl::Def(i), text));
}

bool Settings::Update(std::string_view name, std::string_view expected, std::string_view text) {
    const int i = Impl::Require(name);
    const Value v = impl_->FromText(Impl::Def(i), text);
    std::lock_guard notify(impl_->notifying);
    Notes notes;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->TextOf(i) != expected) return false;
        impl_->Assign(i, v, notes);
    }
    impl_->Notify(notes);
    return true;
}

std::shared_ptr<const Settings> Settings::Snapshot() const {
    return std::make_shared<const Settings>(*this);
}

void Settings::ApplyAll(const Settings& other) {
    if (&other == this) return;
    std::vector<Value> values;
    {
        std::lock_guard lock(other.impl_->mutex);
        values = other.impl_->values;
    }
    std::lock_guard notify(impl_->notifying);
    Notes notes;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->values != values) notes.changed.push_back("");
        const int preview = Impl::Require(kEnableChangePreview);
        notes.previewDisabled = impl_->values[preview].checked && !values[preview].checked;
        impl_->values = std::move(values);
    }
    impl_->Notify(notes);
}

bool Settings::SettingChecked(std::string_view name) const {
    int i = 0;
    Impl::RequireCheckBox(name, i);
    std::lock_guard lock(impl_->mutex);
    return impl_->values[i].checked;
}

void Settings::SetSettingChecked(std::string_view name, bool checked) {
    int i = 0;
    Impl::RequireCheckBox(name, i);
    Value v;
    v.checked = checked;
    impl_->Change(i, v);
}

int Settings::SettingInteger(std::string_view name) const {
    const int i = Impl::Require(name);
    std::string text;
    {
        std::lock_guard lock(impl_->mutex);
        text = impl_->TextOf(i);
    }
    return ParseInteger(Impl::Def(i), text);
}

std::string Settings::StoredText(std::string_view name) const {
    const int i = Impl::Require(name);
    const SettingDef& def = Impl::Def(i);
    std::lock_guard lock(impl_->mutex);
    const Value& v = impl_->values[i];
    if (def.kind == SettingKind::SheetCheckBox) return v.checked ? "cbChecked" : "cbUnChecked";
    if (def.kind == SettingKind::WindowCheckBox) return v.checked ? "True" : "False";
    return impl_->TextOf(i);
}

void Settings::ApplyStoredText(std::string_view name, std::string_view stored) {
    const int i = Impl::Require(name);
    const SettingDef& def = Impl::Def(i);
    CheckValueLength("setting " + def.name, stored);
    Value v;
    if (def.kind == SettingKind::SheetCheckBox)
        v.checked = stored == "cbChecked";
    else if (def.kind == SettingKind::WindowCheckBox)
        v.checked = stored == "True";
    else if (def.kind == SettingKind::TrackBar)
        v = impl_->TrackBarValue(def, stored);
    else
        v.text = BoundedStoredText(def, stored);  // listed choice or not
    impl_->Change(i, v);
}

void Settings::SetPreviewDisabledObserver(std::function<void()> observer) {
    std::lock_guard notify(impl_->notifying);
    impl_->previewDisabledObserver = std::move(observer);
}

void Settings::SetChangeObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard notify(impl_->notifying);
    impl_->changeObserver = std::move(observer);
}

}  // namespace mirovane
