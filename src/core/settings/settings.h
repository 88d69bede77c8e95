#pragma once
// Settings: the one keyed store of every user option. Each setting is named
// by its identifier (exact, case-sensitive: `jpgquality`, `ResizingMethod`),
// has a kind, and holds one value. Operations and previews read their
// options from the store, or from a snapshot of it, at the moment of use.
// A run takes a snapshot for each row, so that an edit made during the run
// reaches the next row whole, never half of one.
//
// The store is safe to read from a run's worker thread while the window
// edits it: every call takes an internal lock. Observers are called after the
// lock is released, so they may read the store again; changes are reported
// one at a time, in order, and never to an observer already replaced.
//
// A name that is no setting raises std::invalid_argument naming it; a text
// that cannot be converted raises ConversionError naming setting and text.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirovane {

enum class SettingKind {
    Choice,
    Text,
    Number,
    SheetCheckBox,
    WindowCheckBox,
    Colour,
    FontName,
    TrackBar,
    File,
    WindowListField,
};

// The longest text a value may hold, in bytes: far above the longest useful
// one (a caption of a few lines), far below what would slow a run down.
inline constexpr size_t kMaxValueBytes = 32 * 1024;

// ConversionError naming `element` ("setting prefix", "element <prefix.Text>")
// when `value` is longer than kMaxValueBytes.
void CheckValueLength(std::string_view element, std::string_view value);

// One row of the settings catalogue (settings_catalogue.cpp holds the table).
struct SettingDef {
    std::string name;
    SettingKind kind;
    std::string caption;
    std::string group;       // "Saving Options", "Image Settings", "Filename Changer", ...
    std::string shownUnder;  // setting (or label) it is nested under in its sheet; empty at top level
    std::vector<std::string> choices;
    bool typingAllowed = false;  // choice kinds: may the user type a value outside the list
    // Numbers and track bars; a text setting with a range is an integer
    // within it (IsIntegerText).
    int minimum = 0, maximum = 0, step = 0;
    std::string defaultValue;  // value text; check boxes "true"/"false"
    std::vector<std::string> storedKeys;
    std::string readers;  // which subsystems read it, for the curious
};

// A text setting read as an integer within the catalogue's range: any other
// text is refused where it is set and raises ConversionError where it is read.
inline bool IsIntegerText(const SettingDef& def) {
    return def.kind == SettingKind::Text && def.maximum > def.minimum;
}

// The whole catalogue in display order.
const std::vector<SettingDef>& SettingsCatalogue();
// The catalogue row of `name`, or nullptr.
const SettingDef* FindSettingDef(std::string_view name);
// The position of `name` in the catalogue, or -1.
int SettingIndex(std::string_view name);

// The ordered list of the 105 keys that are saved and restored.
const std::vector<std::string>& SettingKeyList();
// The setting a key names (the text before its first "."), or empty.
std::string SettingNameOfKey(std::string_view key);

class Settings {
public:
    Settings();  // every setting at its default
    ~Settings();
    // Copies the values only; observers stay with the original.
    Settings(const Settings&);
    Settings& operator=(const Settings&);

    bool Has(std::string_view name) const;

    // The value as text by kind: check boxes "true"/"false", numbers and
    // track bars in plain decimal, everything else the text.
    std::string SettingText(std::string_view name) const;
    // Replaces a text-valued setting's value unchanged. Track bars parse the
    // text (ConversionError naming the setting when it is not an integer)
    // and keep it within their range; numbers do the same, like their spin
    // control. Check boxes take "true"/"false" in any letter case.
    // ApplyStoredText, by contrast, keeps a restored number's text as it is.
    // Both refuse a text longer than kMaxValueBytes (ConversionError).
    void SetSettingText(std::string_view name, std::string_view text);
    // Check boxes only (std::invalid_argument for any other kind).
    bool SettingChecked(std::string_view name) const;
    void SetSettingChecked(std::string_view name, bool checked);
    // The value parsed as a strict integer; ConversionError names the setting and text.
    int SettingInteger(std::string_view name) const;

    // Compare-and-set: sets the value from `text` (as SetSettingText) only
    // when the value's text is still `expected`. False when it was not.
    bool Update(std::string_view name, std::string_view expected, std::string_view text);

    // An immutable copy of every value, taken in one step.
    std::shared_ptr<const Settings> Snapshot() const;
    // Takes every value of `other` in one step (a profile loaded into a
    // copy, for one). The change observer hears one call with an empty name.
    void ApplyAll(const Settings& other);

    // Text to store for the setting ("cbChecked"/"cbUnChecked", "True"/"False", value text).
    std::string StoredText(std::string_view name) const;
    // Sets the setting from a stored text, by kind.
    void ApplyStoredText(std::string_view name, std::string_view stored);

    // Called (outside the lock) when `enablechangepreview` turns unticked:
    // the window clears its "After" pane.
    void SetPreviewDisabledObserver(std::function<void()> observer);
    // Called after any value changes, with the setting's name; with an
    // empty name when ApplyAll changed several at once.
    void SetChangeObserver(std::function<void(const std::string&)> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mirovane
