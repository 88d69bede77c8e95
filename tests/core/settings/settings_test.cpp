/*
 * Checks the settings catalogue and the Settings store: which stored keys map to which setting,
 * the generated choice lists, defaults, and how each kind of setting turns to and from its stored
 * text. SetSettingText converts user text strictly and raises on bad input, while ApplyStoredText
 * takes restored text leniently with clamping. Both report real changes to the change observer,
 * with extra reactions for dofilenamechangeonly and enablechangepreview. Later tests cover copies,
 * conditional Update, ApplyAll with snapshots, and removing an observer while another thread
 * edits.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/common/errors.h"

namespace mirovane {
namespace {

TEST(SettingsCatalogue, KeyListResolvesToTheCatalogue) {
    const auto& keys = SettingKeyList();
    // Of the 105 keys, imageorientation.Value alone names no setting; the profile writes one
    // element for each of the other 104.
    ASSERT_EQ(keys.size(), 105u);
    EXPECT_EQ(keys.front(), "backgroundcolor.Value");
    EXPECT_EQ(keys.back(), "texttransparency.value");

    // Every key but one names a setting, and each stored key of the catalogue
    // appears in the list exactly once.
    std::set<std::string> unresolved;
    for (const auto& key : keys)
        if (SettingNameOfKey(key).empty()) unresolved.insert(key);
    EXPECT_EQ(unresolved, std::set<std::string>{"imageorientation.Value"});

    std::multiset<std::string> listed(keys.begin(), keys.end());
    // Every catalogue key appears once in the list and maps back to its own setting, so no two
    // settings share a key.
    for (const SettingDef& def : SettingsCatalogue())
        for (const auto& key : def.storedKeys) {
            EXPECT_EQ(listed.count(key), 1u) << key;
            EXPECT_EQ(SettingNameOfKey(key), def.name) << key;
        }
    // overwritefile has no stored key, so it never reaches a profile.
    EXPECT_EQ(FindSettingDef("overwritefile")->storedKeys.size(), 0u);
}

TEST(SettingsCatalogue, NamesAreUniqueAndCaseSensitive) {
    std::set<std::string> names;
    for (const SettingDef& def : SettingsCatalogue()) EXPECT_TRUE(names.insert(def.name).second) << def.name;
    EXPECT_NE(FindSettingDef("ResizingMethod"), nullptr);
    EXPECT_EQ(FindSettingDef("resizingmethod"), nullptr);
    // Key lookup is case-sensitive too: "suffix.Value" resolves to nothing, while "Suffix.Value"
    // gives Suffix.
    EXPECT_EQ(SettingNameOfKey("suffix.Value"), "");
    EXPECT_EQ(SettingNameOfKey("Suffix.Value"), "Suffix");
}

TEST(SettingsCatalogue, GeneratedChoiceLists) {
    struct Case {
        const char* name;
        size_t count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"percentage", 23, "200", "5"},         {"shadowx", 61, "-30", "30"},
        {"dropshadow_Opacity", 21, "100", "0"}, {"roundcornerssize", 49, "0", "200"},
        {"borderthickness", 50, "1", "50"},     {"tilerows", 25, "1", "25"},
        {"fontsize", 34, "6", "300"},           {"dpi", 18, "As Is", "2400"},
    };
    for (const Case& c : cases) {
        const SettingDef* def = FindSettingDef(c.name);
        ASSERT_NE(def, nullptr) << c.name;
        ASSERT_EQ(def->choices.size(), c.count) << c.name;
        EXPECT_EQ(def->choices.front(), c.first) << c.name;
        EXPECT_EQ(def->choices.back(), c.last) << c.name;
    }
    // The step of roundcornerssize changes after 10. 0 to 10 by one is 11 entries, and 15 to 200
    // by five is 38 more, making the 49 checked above.
    const auto& rounds = FindSettingDef("roundcornerssize")->choices;
    EXPECT_EQ(rounds[10], "10");
    EXPECT_EQ(rounds[11], "15");
}

TEST(Settings, FreshStoreHasTheDefaults) {
    const Settings s;
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"savefolder", ""},
        {"memoryusage", "In Memory"},
        {"imageformat", "As Is"},
        {"percentage", "100"},
        {"SamplingMethod", "Lanczos3"},
        {"colordepth", "24 Bits"},
        {"jpgquality", "75"},
        {"jpeghuffman", "true"},
        {"jpegprogressive", "true"},
        {"exifheader", "true"},
        {"iptcheader", "true"},
        {"tiffcompression", "Packbits"},
        {"backgroundcolor", "#FFCCBB"},
        {"startnumber", "1"},
        {"NumberOfDigits", "4"},
        {"overwritefile", "false"},
        {"fontname", "Arial"},
        {"fontsize", "14"},
        {"textcaptionbackgroundcolor", "#FFFFFF"},
        {"texttransparency", "0"},
        {"watermarktransparency", "7"},
        {"sepiacontrast", "54"},
        {"shadow_distance", "5"},
        {"dropshadow_Opacity", "50"},
        {"bordercolor", ""},
        {"textcaption", ""},
        {"useexiforientation", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.SettingText(c.name), c.text) << c.name;
    // Besides the listed values, every catalogue default must be what a fresh store reports.
    for (const SettingDef& def : SettingsCatalogue()) EXPECT_EQ(s.SettingText(def.name), def.defaultValue) << def.name;
}

TEST(Settings, StoredTextByKind) {
    Settings s;
    s.SetSettingChecked("sepia", true);
    s.SetSettingChecked("retainfolderstructure", true);
    s.SetSettingText("prefix", "  a<b&c  ");
    struct Case {
        const char* name;
        const char* text;
        const char* stored;
    };
    // SettingText gives true or false for any check box, while StoredText gives
    // cbChecked/cbUnChecked for sheet check boxes and True/False for window check boxes.
    // StoredText keeps <, & and spaces as they are.
    const Case cases[] = {
        {"sepia", "true", "cbChecked"},
        {"blur", "false", "cbUnChecked"},
        {"contactsheetfilename", "false", "cbUnChecked"},
        {"retainfolderstructure", "true", "True"},
        {"useexiforientation", "false", "False"},
        {"prefix", "  a<b&c  ", "  a<b&c  "},
        {"percentage", "100", "100"},
        {"watermarktransparency", "7", "7"},
        {"jpgquality", "75", "75"},
        {"backgroundcolor", "#FFCCBB", "#FFCCBB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.SettingText(c.name), c.text) << c.name;
        EXPECT_EQ(s.StoredText(c.name), c.stored) << c.name;
    }
}

TEST(Settings, ApplyStoredTextByKind) {
    struct Case {
        const char* name;
        bool startTicked;
        const char* stored;
        const char* expected;
    };
    // Each case uses a fresh store, ticked first when startTicked, so only the one stored text
    // decides. Worked limits: sepiacontrast stops at 99, shadowx at -30 even from the lowest int,
    // and roundcornerssize takes 12 though its list holds only 10 and 15 around it.
    const Case cases[] = {
        // Sheet check boxes tick only on the exact "cbChecked".
        {"sepia", false, "cbChecked", "true"},
        {"sepia", true, "cbchecked", "false"},
        {"sepia", true, "", "false"},
        {"sepia", true, "true", "false"},
        // Window check boxes tick only on the exact "True".
        {"retainfolderstructure", false, "True", "true"},
        {"retainfolderstructure", true, "true", "false"},
        {"retainfolderstructure", true, "", "false"},
        // Track bars are kept within their range.
        {"texttransparency", false, "150", "100"},
        {"texttransparency", false, "-5", "0"},
        {"sepiacontrast", false, "150", "99"},
        {"watermarktransparency", false, "33", "33"},
        // A list-only choice takes a restored value as it is...
        {"imageformat", false, "Nonsense", "Nonsense"},
        {"imageformat", false, "", ""},
        {"roundcornerssize", false, "12", "12"},
        // ...except an integer beyond the ends of a list of numbers.
        {"shadow_distance", false, "5000", "50"},
        {"shadowx", false, "-2147483648", "-30"},
        {"roundcornerssize", false, "2000000000", "200"},
        {"tilecolumns", false, "300", "25"},
        {"borderthickness", false, "0", "1"},
        // A list that takes typing has no range to keep.
        {"percentage", false, "100000", "100000"},
        // A number keeps within its spin range; readers fail at use when it
        // is no integer.
        {"jpgquality", false, "500", "100"},
        {"brightness", false, "-11", "-10"},
        {"jpgquality", false, "abc", "abc"},
        {"bordercolor", false, "#123456", "#123456"},
    };
    for (const Case& c : cases) {
        Settings s;
        if (c.startTicked) s.SetSettingChecked(c.name, true);
        s.ApplyStoredText(c.name, c.stored);
        EXPECT_EQ(s.SettingText(c.name), c.expected) << c.name << " <- '" << c.stored << "'";
    }
}

TEST(Settings, SetSettingTextConversions) {
    Settings s;
    s.SetSettingText("textcaption", " [Filename] ");
    EXPECT_EQ(s.SettingText("textcaption"), " [Filename] ");  // no trimming
    s.SetSettingText("fontsize", "13");                       // not listed, still taken
    EXPECT_EQ(s.SettingText("fontsize"), "13");
    // Through SetSettingText a check box takes true or false in any case, unlike ApplyStoredText,
    // which needs the exact stored word.
    s.SetSettingText("sepia", "TRUE");
    EXPECT_TRUE(s.SettingChecked("sepia"));
    s.SetSettingText("sepia", "False");
    EXPECT_FALSE(s.SettingChecked("sepia"));
    // Out-of-range numbers are clamped here rather than refused: 1000 gives 100, and jpgquality
    // 120 gives 100.
    s.SetSettingText("texttransparency", "1000");
    EXPECT_EQ(s.SettingInteger("texttransparency"), 100);
    s.SetSettingText("jpgquality", "120");
    EXPECT_EQ(s.SettingText("jpgquality"), "100");
    s.SetSettingText("brightness", "-3");
    EXPECT_EQ(s.SettingInteger("brightness"), -3);
    s.SetSettingText("contactsheetcolumns", "40");  // an integer text at the top of its range
    EXPECT_EQ(s.SettingInteger("contactsheetcolumns"), 40);

    // Bad texts raise and leave the value alone; the error names setting and text.
    struct Case {
        const char* name;
        const char* text;
        const char* before;
    };
    // Non-numbers, an empty track-bar text, other words for a check box, and contactsheetrows at
    // 65536 or -1 all raise. jpgquality's before is 100 because of the clamp above.
    const Case bad[] = {
        {"texttransparency", "12abc", "100"},    {"sepiacontrast", "", "54"},      {"sepia", "yes", "false"},
        {"retainfolderstructure", "1", "false"}, {"jpgquality", "high", "100"},    {"contactsheetrows", "65536", "0"},
        {"contactsheetrows", "-1", "0"},         {"contactsheetrows", "two", "0"},
    };
    for (const Case& c : bad) {
        try {
            s.SetSettingText(c.name, c.text);
            ADD_FAILURE() << c.name << " took '" << c.text << "'";
        } catch (const ConversionError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.name), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("'") + c.text + "'"), std::string::npos) << what;
        }
        EXPECT_EQ(s.SettingText(c.name), c.before) << c.name;
    }
}

TEST(Settings, SettingIntegerIsStrict) {
    Settings s;
    EXPECT_EQ(s.SettingInteger("startnumber"), 1);
    EXPECT_EQ(s.SettingInteger("sepiacontrast"), 54);
    // resizewidth takes any text. Only SettingInteger refuses "12px", naming the setting and
    // quoting the text.
    s.SetSettingText("resizewidth", "12px");
    try {
        s.SettingInteger("resizewidth");
        ADD_FAILURE() << "12px parsed";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("resizewidth"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("'12px'"), std::string::npos);
    }
    // An empty text is no integer either.
    s.SetSettingText("resizewidth", "");
    EXPECT_THROW(s.SettingInteger("resizewidth"), ConversionError);
}

TEST(Settings, UnknownNamesAndWrongKindsAreRejected) {
    Settings s;
    // Names are exact: JPGQuality is not jpgquality, and imageorientation, which has a key but no
    // setting, is unknown.
    EXPECT_FALSE(s.Has("JPGQuality"));
    EXPECT_FALSE(s.Has("imageorientation"));
    // An unknown name raises std::invalid_argument, kept apart from the ConversionError of a bad
    // value. Reading a text setting as a check box, or ticking a track bar, raises it too.
    try {
        s.SettingText("JPGQuality");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("JPGQuality"), std::string::npos);
    }
    EXPECT_THROW(s.SetSettingText("nosuch", "1"), std::invalid_argument);
    EXPECT_THROW(s.ApplyStoredText("nosuch", "1"), std::invalid_argument);
    EXPECT_THROW(s.StoredText("nosuch"), std::invalid_argument);
    EXPECT_THROW(s.SettingChecked("prefix"), std::invalid_argument);
    EXPECT_THROW(s.SetSettingChecked("texttransparency", true), std::invalid_argument);
}

// Records what the observers saw.
struct Recorder {
    // Each change notification appends the name, which is empty for a bulk change; previewCleared
    // counts calls of the preview-disabled observer.
    std::vector<std::string> changes;
    int previewCleared = 0;
    void Attach(Settings& s) {
        s.SetChangeObserver([this](const std::string& name) { changes.push_back(name); });
        s.SetPreviewDisabledObserver([this] { ++previewCleared; });
    }
};

TEST(Settings, UntickingFilenameChangeOnlyTicksTheFilenameChanger) {
    // Every way of changing the setting goes through the same reaction.
    const std::vector<std::function<void(Settings&)>> untick = {
        [](Settings& s) { s.SetSettingChecked("dofilenamechangeonly", false); },
        [](Settings& s) { s.SetSettingText("dofilenamechangeonly", "false"); },
        [](Settings& s) { s.ApplyStoredText("dofilenamechangeonly", "False"); },
    };
    for (const auto& change : untick) {
        Settings s;
        // The box starts ticked so that each way below really changes the value.
        s.SetSettingChecked("dofilenamechangeonly", true);
        EXPECT_FALSE(s.SettingChecked("filenamechangeruse"));  // ticking does nothing else
        Recorder r;
        r.Attach(s);
        change(s);
        EXPECT_FALSE(s.SettingChecked("dofilenamechangeonly"));
        EXPECT_TRUE(s.SettingChecked("filenamechangeruse"));
        // The setting's own change is reported before the one it causes.
        EXPECT_EQ(r.changes, (std::vector<std::string>{"dofilenamechangeonly", "filenamechangeruse"}));
    }

    // Already unticked: no change, so the filename changer stays as it is.
    Settings s;
    // Stored False on an unticked box is no change, so there is no reaction.
    s.ApplyStoredText("dofilenamechangeonly", "False");
    EXPECT_FALSE(s.SettingChecked("filenamechangeruse"));
}

TEST(Settings, UntickingChangePreviewClearsTheAfterPane) {
    Settings s;
    Recorder r;
    r.Attach(s);
    s.SetSettingChecked("enablechangepreview", false);  // already unticked: nothing
    EXPECT_EQ(r.previewCleared, 0);
    // "True" ticks the box, a change that clears nothing. The lowercase "false" then reads as
    // unticked, so the box goes from ticked to unticked, the pane is cleared once, and two changes
    // are recorded.
    s.ApplyStoredText("enablechangepreview", "True");
    EXPECT_EQ(r.previewCleared, 0);
    s.ApplyStoredText("enablechangepreview", "false");  // only "True" ticks
    EXPECT_EQ(r.previewCleared, 1);
    EXPECT_EQ(r.changes, (std::vector<std::string>{"enablechangepreview", "enablechangepreview"}));
}

TEST(Settings, SameValueIsNoChange) {
    Settings s;
    Recorder r;
    r.Attach(s);
    s.SetSettingText("imageformat", "As Is");
    // Conversion runs before the comparison, so texts that land on the current value are no
    // change: -20 clamps to 0, and "075" reads as 75.
    s.SetSettingText("texttransparency", "-20");  // clamps to the current 0
    s.ApplyStoredText("jpeghuffman", "cbChecked");
    s.SetSettingText("jpgquality", "075");  // normalised to the current 75
    EXPECT_TRUE(r.changes.empty());
    s.SetSettingText("imageformat", "PNG");
    EXPECT_EQ(r.changes, std::vector<std::string>{"imageformat"});
}

TEST(Settings, ObserversMayReadTheStore) {
    Settings s;
    std::string seen;
    // The result "false|False" shows the change observer runs before the preview-disabled observer
    // and both see the new value. The first call only sets seen to "true", which is then
    // overwritten.
    s.SetChangeObserver([&](const std::string& name) { seen = s.SettingText(name); });
    s.SetPreviewDisabledObserver([&] { seen += "|" + s.StoredText("enablechangepreview"); });
    s.SetSettingChecked("enablechangepreview", true);
    s.SetSettingChecked("enablechangepreview", false);
    EXPECT_EQ(seen, "false|False");
}

TEST(Settings, CopiesCarryValuesButNotObservers) {
    Settings a;
    int calls = 0;
    a.SetChangeObserver([&](const std::string&) { ++calls; });
    a.SetSettingText("prefix", "x");
    // The copy takes values but not the observer. Setting prefix on b leaves calls at the 1 from
    // a, and a keeps x until it is assigned from b.
    Settings b(a);
    EXPECT_EQ(b.SettingText("prefix"), "x");
    b.SetSettingText("prefix", "y");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a.SettingText("prefix"), "x");
    a = b;
    EXPECT_EQ(a.SettingText("prefix"), "y");
}

TEST(Settings, UpdateSetsOnlyWhatItExpects) {
    Settings s;
    Recorder r;
    r.Attach(s);
    // Update sets the new text only when the current text equals the expected one, and returns
    // whether it did.
    EXPECT_TRUE(s.Update("startnumber", "1", "11"));
    EXPECT_EQ(s.SettingText("startnumber"), "11");
    // The user changed the number meanwhile: it stays.
    s.SetSettingText("startnumber", "500");
    EXPECT_FALSE(s.Update("startnumber", "11", "21"));
    EXPECT_EQ(s.SettingText("startnumber"), "500");
    // The failed Update reports nothing; the two names come from the first Update and the user's
    // set.
    EXPECT_EQ(r.changes, (std::vector<std::string>{"startnumber", "startnumber"}));
}

TEST(Settings, ApplyAllIsOneStepWithOneNotification) {
    Settings s;
    s.SetSettingChecked("enablechangepreview", true);
    Recorder r;
    r.Attach(s);
    // Edits go to a copy, which carries no observers, so nothing is heard until ApplyAll.
    Settings edit(s);
    edit.SetSettingText("resizewidth", "30");
    edit.SetSettingText("resizeheight", "20");
    edit.SetSettingChecked("enablechangepreview", false);
    const auto before = s.Snapshot();
    // All differences arrive as a single empty-named change, and unticking enablechangepreview
    // still calls the preview-disabled observer once.
    s.ApplyAll(edit);
    EXPECT_EQ(r.changes, std::vector<std::string>{""});
    EXPECT_EQ(r.previewCleared, 1);
    EXPECT_EQ(s.SettingText("resizewidth"), "30");
    EXPECT_EQ(s.SettingText("resizeheight"), "20");
    // A snapshot keeps what it saw.
    EXPECT_NE(before->SettingText("resizewidth"), "30");
    // Applying equal values is no change and notifies nothing.
    s.ApplyAll(edit);  // nothing new
    EXPECT_EQ(r.changes.size(), 1u);
}

TEST(Settings, ARemovedObserverIsNeverCalledAgain) {
    Settings s;
    std::atomic<bool> removed{false}, late{false};
    s.SetChangeObserver([&](const std::string&) {
        // The yield widens the window in which a call of the observer is under way.
        std::this_thread::yield();
        if (removed) late = true;
    });
    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i) s.SetSettingText("prefix", std::to_string(i));
    });
    std::this_thread::yield();
    // The test passes only if SetChangeObserver(nullptr) does not return while a call of the old
    // observer can still run, because such a call would find removed true and set late.
    s.SetChangeObserver(nullptr);
    removed = true;
    editor.join();
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace mirovane
