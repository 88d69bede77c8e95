/*
 * Tests the user settings store: where its folder comes from, how names and values are kept in its
 * line-based file, and how RestoreFromUserStore and SaveToUserStore move a Settings object through
 * it. Tests that touch the default file point MIROVANE_CONFIG_DIR at their own TempFolder through
 * ScopedEnv, so DefaultFile, UserStore{} and the two free functions all meet the same temporary
 * file. A last test sends every stored setting through both the user store and a settings profile
 * file and expects each to come back unchanged.
 */
#include "core/settings/user_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/common/errors.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "core/settings/test_support.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::ScopedEnv;
using testing::StoredTexts;
using testing::TempFolder;
using testing::WriteBytes;

TEST(UserStore, FolderFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> configDir, xdg, home;
        std::string expected;
    };
    // The explicit variable wins unless it is empty. Otherwise an absolute XDG_CONFIG_HOME gets
    // "mirovane6" appended, and a relative one is passed over for HOME plus ".config/mirovane6".
    const Case cases[] = {
        {"/tmp/cfg", "/xdg", "/home/u", "/tmp/cfg"},
        {std::nullopt, "/xdg", "/home/u", "/xdg/mirovane6"},
        {"", "/xdg", "/home/u", "/xdg/mirovane6"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/mirovane6"},
        {std::nullopt, "relative/xdg", "/home/u", "/home/u/.config/mirovane6"},
    };
    for (const Case& c : cases) {
        // Each iteration sets or unsets all three variables, and the guards put back the earlier
        // values before the next case starts.
        ScopedEnv a("MIROVANE_CONFIG_DIR", c.configDir), b("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(UserStore::Folder(), c.expected);
        // The default file lies directly inside that folder.
        EXPECT_EQ(UserStore::DefaultFile().parent_path(), c.expected);
    }
}

TEST(UserStore, NamesIgnoreCaseAndValuesKeepEveryByte) {
    TempFolder dir;
    std::string everyByte;
    // All 256 byte values, including NUL, newline, carriage return and '=', must come back
    // unchanged.
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"plain.Value", "text"},
        {"lines.Value", "one\ntwo\r\nthree\n"},
        {"escapes.Value", "\\x41 \\n = # \\"},
        {"bytes.Value", everyByte},
        {"empty.Value", ""},
        {"odd=name#\n.Value", "=leading"},
    };
    {
        // The nested folder does not exist yet, and the store stays missing until Save writes it.
        UserStore store(dir.Path("nested/settings.store"));
        EXPECT_FALSE(store.Exists());
        for (const auto& [name, value] : values) store.SetValue(name, value);
        // This replaces "plain.Value" because names compare without case, so the store still holds
        // six names.
        store.SetValue("PLAIN.value", "replaced");
        store.Save();
        EXPECT_TRUE(store.Exists());
    }
    const auto file = dir.Path("nested/settings.store");
    UserStore store(file);
    ASSERT_TRUE(store.Exists());
    EXPECT_EQ(store.Names().size(), values.size());
    EXPECT_EQ(store.Value("plain.value"), "replaced");
    // Starts at 1 because the first value was replaced above.
    for (size_t i = 1; i < values.size(); ++i) EXPECT_EQ(store.Value(values[i].first), values[i].second);
    EXPECT_EQ(store.Value("missing.Value"), std::nullopt);
    // Deleting matches any case, but only once; the second attempt finds nothing. Neither delete
    // is saved, so the file read below still holds all six entries.
    EXPECT_TRUE(store.DeleteValue("LINES.VALUE"));
    EXPECT_FALSE(store.DeleteValue("lines.Value"));

    // One line per value (plus the heading), and no temporary files left.
    const std::string text = ReadBytes(file);
    // Newlines inside names and values are escaped, so six entries plus the heading give exactly
    // seven line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(values.size() + 1));
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("nested")))
        entries.push_back(e.path().filename());
    // Only the store itself remains in the folder after Save.
    EXPECT_EQ(entries, std::vector<std::string>{"settings.store"});
}

TEST(UserStore, DamagedLinesAreSkipped) {
    // Traced: the heading, the line without '=', the unknown escape "\q" and the short hex escape
    // "\x4" are dropped; "\r" is stripped from "ok.Value=1"; "OK.value=2" overwrites that entry
    // but keeps the first spelling and position; only the first '=' splits "next"; "\x41\x3d"
    // decodes to "A=".
    const auto values = UserStore::Parse(
        "# heading\nno equals sign\nbad=\\q\ncut=\\x4\nok.Value=1\r\n\nOK.value=2\nnext=a=b\nhex=\\x41\\x3d");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ok.Value", "2"}, {"next", "a=b"}, {"hex", "A="}};
    EXPECT_EQ(values, expected);
}

TEST(UserStore, UnreadableStoreIsAFileError) {
    TempFolder dir;
    ScopedEnv env("MIROVANE_CONFIG_DIR", dir.Path().string());
    // A directory where the file should be makes reading, restoring and saving fail.
    std::filesystem::create_directory(UserStore::DefaultFile());
    EXPECT_THROW(UserStore{}, FileError);
    Settings s;
    EXPECT_THROW(RestoreFromUserStore(s), FileError);
    EXPECT_THROW(SaveToUserStore(s), FileError);

    // A store grown past any size the program writes is not read.
    std::filesystem::remove(UserStore::DefaultFile());
    WriteBytes(UserStore::DefaultFile().string(), "prefix.Value=x\n");
    // 50 << 20 is 52,428,800 bytes, padding the one real line with zeros.
    std::filesystem::resize_file(UserStore::DefaultFile(), 50 << 20);
    EXPECT_THROW(RestoreFromUserStore(s), FileError);
}

// dir is declared before env so env can use its path, and env is put back before the folder is
// removed.
class UserStoreRoundTrip : public ::testing::Test {
protected:
    TempFolder dir;
    ScopedEnv env{"MIROVANE_CONFIG_DIR", dir.Path().string()};
};

TEST_F(UserStoreRoundTrip, NoStoreKeepsTheDefaults) {
    Settings s;
    // With no file, restore reports false, keeps every default and creates nothing in the folder.
    EXPECT_FALSE(RestoreFromUserStore(s));
    EXPECT_EQ(StoredTexts(s), StoredTexts(Settings()));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(UserStoreRoundTrip, SaveAndRestore) {
    Settings saved;
    saved.SetSettingText("prefix", "new\nline = \\ # é");
    saved.SetSettingChecked("retainfolderstructure", true);
    saved.SetSettingChecked("useexiforientation", true);
    saved.SetSettingChecked("jpeghuffman", false);
    saved.SetSettingChecked("overwritefile", true);  // never stored
    saved.SetSettingText("watermarktransparency", "40");
    saved.SetSettingText("fontsize", "36");
    saved.SetSettingText("savefolder", "[Source Folder]/out");
    SaveToUserStore(saved);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"settings.store"});

    UserStore store(UserStore::DefaultFile());
    EXPECT_EQ(store.Names().size(), 104u);  // 104 listed keys; "fontsize.value" is "fontsize.Value"
    // Check boxes are written as "True".
    EXPECT_EQ(store.Value("useexiforientation.State"), "True");
    // Lookups ignore case, so any spelling of the key finds the stored value.
    EXPECT_EQ(store.Value("FONTSIZE.VALUE"), "36");

    Settings restored;
    EXPECT_TRUE(RestoreFromUserStore(restored));
    // Because overwritefile is not stored, the restored copy holds its default, so saved is
    // brought in line before comparing.
    saved.SetSettingChecked("overwritefile", false);
    EXPECT_EQ(StoredTexts(restored), StoredTexts(saved));
}

TEST_F(UserStoreRoundTrip, MissingAndDamagedValues) {
    Settings saved;
    saved.SetSettingChecked("retainfolderstructure", true);
    saved.SetSettingChecked("sepia", true);
    saved.SetSettingText("imageformat", "GIF");
    saved.SetSettingText("texttransparency", "30");
    saved.SetSettingText("watermarktransparency", "40");
    saved.SetSettingText("fontsize", "36");
    SaveToUserStore(saved);

    struct Case {
        const char* what;
        const char* name;
        std::optional<std::string> value;  // nullopt deletes it
        const char* setting;
        const char* restored;
    };
    // Track bars are preset to 77 below, so a deleted or damaged ("4O" holds a letter O) track bar
    // keeps the current value, while "400" is clamped to 100. Deleted check boxes become false and
    // a deleted choice empty; a blank font size gives 14 but " 20" is kept as written; a prefix
    // one byte over kMaxValueBytes is not taken. The key names mix case on purpose.
    const Case cases[] = {
        {"window check box deleted", "retainfolderstructure.checked", std::nullopt, "retainfolderstructure", "false"},
        {"sheet check box deleted", "sepia.State", std::nullopt, "sepia", "false"},
        {"choice deleted", "imageformat.Value", std::nullopt, "imageformat", ""},
        {"track bar deleted", "texttransparency.value", std::nullopt, "texttransparency", "77"},
        {"track bar damaged", "watermarktransparency.Position", "4O", "watermarktransparency", "77"},
        {"track bar out of range", "watermarktransparency.Position", "400", "watermarktransparency", "100"},
        {"font size deleted", "fontsize.value", std::nullopt, "fontsize", "14"},
        {"font size blank", "fontsize.Value", " \t", "fontsize", "14"},
        {"font size kept untrimmed", "fontsize.value", " 20", "fontsize", " 20"},
        {"text past the length bound", "prefix.Value", std::string(kMaxValueBytes + 1, 'x'), "prefix", ""},
    };
    // Each case starts from the same saved bytes, so one edit never carries into the next.
    const std::string original = ReadBytes(UserStore::DefaultFile());
    for (const Case& c : cases) {
        WriteBytes(UserStore::DefaultFile(), original);
        UserStore store;
        if (c.value)
            store.SetValue(c.name, *c.value);
        else
            ASSERT_TRUE(store.DeleteValue(c.name)) << c.what;
        store.Save();

        Settings s;
        s.SetSettingText("texttransparency", "77");
        s.SetSettingText("watermarktransparency", "77");
        ASSERT_TRUE(RestoreFromUserStore(s));
        EXPECT_EQ(s.SettingText(c.setting), c.restored) << c.what;
        // saved never set prefix, and the oversized value in the last case must not reach it
        // either.
        EXPECT_EQ(s.SettingText("prefix"), "") << c.what;
    }

    // Without the whole store the next start uses every default.
    std::filesystem::remove(UserStore::DefaultFile());
    Settings s;
    EXPECT_FALSE(RestoreFromUserStore(s));
    EXPECT_EQ(StoredTexts(s), StoredTexts(Settings()));
}

// Restoring over a Settings with dofilenamechangeonly and enablechangepreview ticked must run the
// same reactions as a change by hand: filenamechangeruse ends ticked and the preview-disabled
// observer runs exactly once.
TEST_F(UserStoreRoundTrip, RestoreTriggersTheReactions) {
    Settings saved;  // dofilenamechangeonly unticked
    SaveToUserStore(saved);
    Settings s;
    s.SetSettingChecked("dofilenamechangeonly", true);
    s.SetSettingChecked("enablechangepreview", true);
    int cleared = 0;
    s.SetPreviewDisabledObserver([&] { ++cleared; });
    RestoreFromUserStore(s);
    EXPECT_TRUE(s.SettingChecked("filenamechangeruse"));
    EXPECT_EQ(cleared, 1);
}

TEST_F(UserStoreRoundTrip, SavingKeepsOtherValuesInTheStore) {
    UserStore store;
    store.SetValue("window.Left", "120");
    store.Save();
    // Saving settings must keep a value that no setting owns, read back here in another case.
    SaveToUserStore(Settings());
    EXPECT_EQ(UserStore().Value("window.left"), "120");
}

}  // namespace
}  // namespace mirovane

namespace mirovane {
namespace {

// Every stored setting, each changed away from its default, comes back the
// same through both ways of keeping settings.
TEST(Persistence, EveryStoredSettingSurvivesBothWays) {
    TempFolder dir;
    ScopedEnv env("MIROVANE_CONFIG_DIR", dir.Path().string());
    Settings changed;
    for (const SettingDef& def : SettingsCatalogue()) {
        // Settings without stored keys are never written, so they are skipped.
        if (def.storedKeys.empty()) continue;
        // Check boxes are flipped from their default; numeric settings get minimum + 1; other text
        // mixes '<', '>', '&' and a newline, which both the store and an XML profile have to
        // escape.
        if (def.kind == SettingKind::SheetCheckBox || def.kind == SettingKind::WindowCheckBox)
            changed.SetSettingChecked(def.name, def.defaultValue != "true");
        else if (def.kind == SettingKind::TrackBar || def.kind == SettingKind::Number || IsIntegerText(def))
            changed.SetSettingText(def.name, std::to_string(def.minimum + 1));
        else
            changed.SetSettingText(def.name, "v <" + def.name + "> &\n");
    }
    // Guards against a pass that proves nothing: every stored setting must now differ from its
    // default.
    for (const SettingDef& def : SettingsCatalogue()) {
        if (!def.storedKeys.empty()) {
            EXPECT_NE(changed.SettingText(def.name), def.defaultValue) << def.name;
        }
    }

    SaveToUserStore(changed);
    Settings restored;
    RestoreFromUserStore(restored);
    EXPECT_EQ(StoredTexts(restored), StoredTexts(changed));

    // The same values go through a profile file at an explicit path.
    SaveSettingsProfile(changed, dir.Path("all.xml"));
    Settings loaded;
    LoadSettingsProfile(loaded, dir.Path("all.xml"));
    EXPECT_EQ(StoredTexts(loaded), StoredTexts(changed));
}

}  // namespace
}  // namespace mirovane
