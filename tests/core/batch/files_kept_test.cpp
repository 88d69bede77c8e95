// Both runs keep every file they were not asked to replace: a later row's
// source, a file outside the save folder, an existing "temp.del".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/batch/run_fixture.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::RunFixture;
using testing::WriteBytes;
using Strings = std::vector<std::string>;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Every file below the temporary folder, by relative path, with its bytes.
Files FilesBelow(const testing::TempFolder& tmp) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(tmp.Path()))
        if (e.is_regular_file()) files[fs::relative(e.path(), tmp.Path()).string()] = ReadBytes(e.path());
    return files;
}

// One list row: a source file written before the run and, when newName is set, the edited name
// placed in Col_NewFilename.
struct Row {
    const char* path;               // below the temporary folder
    const char* content;            // the file's bytes
    const char* newName = nullptr;  // Col_NewFilename when edited
};

// One rename-only scenario: the rows and extra files to create, a settings change applied just
// before StartBatch, the expected log lines in order, and every file that must exist afterwards
// with its bytes.
struct RenameCase {
    const char* what;
    std::vector<Row> rows;
    Files others;  // files that are no row's source
    // May be empty; the fixture's settings then stand as they are.
    std::function<void(Settings&)> set;
    Strings log;  // "@" stands for the temporary folder
    Files after;
};

// Saves next to each source. With move set the source is renamed away, as in the chain case where
// a.jpg is gone afterwards; without it the source is copied, as in the copy ring.
void InPlace(Settings& s, bool move) {
    s.SetSettingText("savefolder", "[Source Folder]/");
    s.SetSettingChecked("overwritefile", move);
}

// A name the file system refuses: the step that would give it fails.
const std::string kTooLong = std::string(300, 'n') + ".jpg";

// Saves next to the sources under two-digit numbers from start, so the n-th row counting from 0
// gets start+n; start 2 maps 01, 02, 03 to 02, 03, 04.
void Numbering(Settings& s, int start) {
    s.SetSettingText("savefolder", "[Source Folder]/");
    s.SetSettingChecked("filenamechangeruse", true);
    s.SetSettingText("NumberOfDigits", "2");
    s.SetSettingText("startnumber", std::to_string(start));
}

// Successful log lines name the source and the new name, and failed ones name only the target. In
// the first case the copies must read 01.jpg before 02.jpg is written over, so 02.jpg ends with
// 01's bytes, 03.jpg with 02's, and no content is lost.
const RenameCase kRenameCases[] = {
    {"numbered copies read each source before it is replaced",
     {{"01.jpg", "1"}, {"02.jpg", "2"}, {"03.jpg", "3"}},
     {},
     [](Settings& s) { Numbering(s, 2); },
     {"Rename @01.jpg to 02.jpg", "Rename @02.jpg to 03.jpg", "Rename @03.jpg to 04.jpg"},
     {{"01.jpg", "1"}, {"02.jpg", "1"}, {"03.jpg", "2"}, {"04.jpg", "3"}}},
    {"renames in place go from the free end of a chain",
     {{"a.jpg", "A", "b.jpg"}, {"b.jpg", "B", "c.jpg"}},
     {},
     [](Settings& s) { InPlace(s, true); },
     {"Rename @a.jpg to b.jpg", "Rename @b.jpg to c.jpg"},
     {{"b.jpg", "A"}, {"c.jpg", "B"}}},
    {"renames in a ring go through a temporary name",
     {{"a.jpg", "A", "b.jpg"}, {"b.jpg", "B", "a.jpg"}, {"c.jpg", "C", "c2.jpg"}},
     {},
     [](Settings& s) { InPlace(s, true); },
     {"Rename @a.jpg to b.jpg", "Rename @b.jpg to a.jpg", "Rename @c.jpg to c2.jpg"},
     {{"a.jpg", "B"}, {"b.jpg", "A"}, {"c2.jpg", "C"}}},
    {"copies in a ring read every source before it is replaced",
     {{"a.jpg", "A", "b.jpg"}, {"b.jpg", "B", "a.jpg"}},
     {},
     [](Settings& s) { InPlace(s, false); },
     {"Rename @a.jpg to b.jpg", "Rename @b.jpg to a.jpg"},
     {{"a.jpg", "B"}, {"b.jpg", "A"}}},
    {"a rename onto a file that stays fails, and so does the one that needed its name",
     {{"a.jpg", "A", "k.jpg"}, {"c.jpg", "C", "a.jpg"}},
     {{"k.jpg", "K"}},
     [](Settings& s) { InPlace(s, true); },
     {"Error Renaming k.jpg", "Error Renaming a.jpg"},
     {{"a.jpg", "A"}, {"c.jpg", "C"}, {"k.jpg", "K"}}},
    {"a step that fails undoes the renames of its folder",
     {{"a.jpg", "A", "b.jpg"}, {"b.jpg", "B", "c.jpg"}, {"x.jpg", "X", kTooLong.c_str()}},
     {},
     [](Settings& s) { InPlace(s, true); },
     {"Error Renaming b.jpg", "Error Renaming c.jpg", "Error Renaming " + kTooLong},
     {{"a.jpg", "A"}, {"b.jpg", "B"}, {"x.jpg", "X"}}},
    {"nothing replaces a file that a rename has given its new name",
     {{"out/a.jpg", "A", "t.jpg"}, {"src/t.jpg", "T"}},
     {},
     [](Settings& s) { s.SetSettingChecked("overwritefile", true); },
     {"Rename @out/a.jpg to t.jpg", "Error Renaming t.jpg"},
     {{"out/t.jpg", "A"}, {"src/t.jpg", "T"}}},
    {"the source of a row already done may be replaced",
     {{"01.jpg", "1"}, {"02.jpg", "2"}},
     {},
     [](Settings& s) { Numbering(s, 0); },
     {"Rename @01.jpg to 00.jpg", "Rename @02.jpg to 01.jpg"},
     {{"00.jpg", "1"}, {"01.jpg", "2"}, {"02.jpg", "2"}}},
    {"a later row's source in the save folder is not set aside",
     {{"src/a.jpg", "new"}, {"out/a.jpg", "old"}},
     {},
     nullptr,
     {"Error Renaming a.jpg", "Rename @out/a.jpg to a.jpg"},
     {{"src/a.jpg", "new"}, {"out/a.jpg", "old"}}},
    {"a link to a later row's source is replaced, not the source",
     {{"src/a.jpg", "new"}, {"src/b.jpg", "B"}},
     {},
     [](Settings& s) { fs::create_symlink("../src/b.jpg", s.SettingText("savefolder") + "a.jpg"); },
     {"Rename @src/a.jpg to a.jpg", "Rename @src/b.jpg to b.jpg"},
     {{"src/a.jpg", "new"}, {"src/b.jpg", "B"}, {"out/a.jpg", "new"}, {"out/b.jpg", "B"}}},
    {"an existing temp.del is never replaced",
     {{"src/a.jpg", "new"}, {"src/b.jpg", "B"}},
     {{"out/a.jpg", "old"}, {"out/temp.del", "the user's"}},
     nullptr,
     {"Error Renaming a.jpg", "Rename @src/b.jpg to b.jpg"},
     {{"src/a.jpg", "new"},
      {"src/b.jpg", "B"},
      {"out/a.jpg", "old"},
      {"out/b.jpg", "B"},
      {"out/temp.del", "the user's"}}},
    {"a built name that leads out of the save folder fails",
     {{"src/x.jpg", "x"}},
     {{"victim.jpg", "victim"}},
     [](Settings& s) {
         // Smart replace turns "x" into "../victim", so the built name climbs out of the save
         // folder; that row must fail and victim.jpg must keep its bytes.
         s.SetSettingChecked("filenamechangeruse", true);
         s.SetSettingChecked("addprefixandsuffixonly", true);
         s.SetSettingChecked("usesmartreplace", true);
         s.SetSettingText("smartreplacefrom", "x");
         s.SetSettingText("smartreplaceto", "../victim");
     },
     {"Error Renaming ../victim.jpg"},
     {{"src/x.jpg", "x"}, {"victim.jpg", "victim"}}},
    {"an edited name that leads out of the save folder fails",
     {{"src/x.jpg", "x", "../victim.jpg"}, {"src/y.jpg", "y", ".."}},
     {{"victim.jpg", "victim"}},
     nullptr,
     {"Error Renaming ../victim.jpg", "Error Renaming .."},
     {{"src/x.jpg", "x"}, {"src/y.jpg", "y"}, {"victim.jpg", "victim"}}},
};

// The test body uses the fixture's settings, list, runner, tmp and written log.
class RenameKeeps : public RunFixture, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameKeeps, EveryFileNotAskedForStays) {
    const RenameCase& c = GetParam();
    // Rename-only mode is set first, and each case's own settings come after it, so they can
    // replace the save folder and other values.
    settings.SetSettingChecked("dofilenamechangeonly", true);
    for (const Row& row : c.rows) {
        WriteBytes(tmp.Path(row.path), row.content);
        const int i = AddRow(row.path);
        if (row.newName) list.SetField(i, Column::Col_NewFilename, row.newName);
    }
    for (const auto& [path, content] : c.others) WriteBytes(tmp.Path(path), content);
    // The save folder exists before the case's settings run, so the symlink case can put its link
    // there.
    fs::create_directories(OutDir());
    if (c.set) c.set(settings);
    runner.StartBatch();

    Strings log;
    for (std::string line : c.log) {
        // Only the first "@" is replaced, since each expected line holds at most one.
        if (const size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, tmp.Dir());
        log.push_back(line);
    }
    EXPECT_EQ(written, log);
    // Comparing the whole tree also shows that no extra file, such as a temporary name from a
    // ring, is left behind.
    EXPECT_EQ(FilesBelow(tmp), c.after);
}

// Each test name keeps only the letters and digits of the case description, because parameter
// names may not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RenameKeeps, ::testing::ValuesIn(kRenameCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// The full run under the same rules: its save folder may hold the sources.
TEST_F(RunFixture, FullRunNeverReplacesALaterRowsSourceNorWritesOutsideItsFolder) {
    // Three 4x3 PNGs are saved next to themselves with numbers from 02. Row 01 would replace 02
    // and row 02 would replace 03 before those rows are read, so both saves fail, only 03 becomes
    // the new 04.png, and every source stays byte-identical.
    for (const char* name : {"01.png", "02.png", "03.png"}) AddImage(name, 4, 3);
    const Files sources = FilesBelow(tmp);
    settings.SetSettingText("savefolder", "[Source Folder]/");
    settings.SetSettingText("imageformat", "As Is");
    settings.SetSettingChecked("filenamechangeruse", true);
    settings.SetSettingText("NumberOfDigits", "2");
    settings.SetSettingText("startnumber", "2");
    runner.StartBatch();
    EXPECT_EQ(written, (Strings{"Loading 01.png", "Error Saving 02.png", "Loading 02.png", "Error Saving 03.png",
                                "Loading 03.png"}));
    Files after = FilesBelow(tmp);
    // erase returns 1 only if 04.png exists, which shows the last row was written; the rest must
    // match the sources exactly.
    EXPECT_EQ(after.erase("04.png"), 1u);
    EXPECT_EQ(after, sources);

    // Names from the filename changer that are not a single file name.
    WriteBytes(tmp.Path("victim.png"), "victim");
    // Second part: a separate save folder that does not exist yet, with names built by prefix and
    // smart replace. "../victim" leaves the folder and "sub/" adds a folder level; both must fail
    // without creating the save folder or touching victim.png.
    settings.SetSettingText("savefolder", OutDir());
    settings.SetSettingChecked("addprefixandsuffixonly", true);
    list.ClearCommand();
    AddImage("01.png", 4, 3);
    struct {
        const char *prefix, *replaceTo, *name;
    } const names[] = {{"", "../victim", "../victim.png"}, {"sub/", "01", "sub/01.png"}};
    for (const auto& n : names) {
        // Resets the row's new name before each pass.
        list.SetField(0, Column::Col_NewFilename, "01.png");
        settings.SetSettingText("prefix", n.prefix);
        settings.SetSettingChecked("usesmartreplace", true);
        settings.SetSettingText("smartreplacefrom", "01");
        settings.SetSettingText("smartreplaceto", n.replaceTo);
        written.clear();
        runner.StartBatch();
        EXPECT_EQ(written, (Strings{"Loading 01.png", std::string("Error Saving ") + n.name}));
        EXPECT_FALSE(fs::exists(OutDir())) << n.name;
        EXPECT_EQ(ReadBytes(tmp.Path("victim.png")), "victim");
    }
}

// When nothing may be replaced (the tool's --no-clobber), a file that
// appears at a target while the run goes on is kept and its row skipped.
TEST_F(RunFixture, AFileThatAppearsAtATargetIsKeptWhenNothingMayBeReplaced) {
    // With replacing switched off, a file written to row 2's target when progress reaches position
    // 1 must survive. That row fails with file_exists while row 1 is still written, in a full run
    // and in a rename-only run.
    runner.SetReplaceExisting(false);
    for (const bool renameOnly : {false, true}) {
        // Each pass starts from an empty save folder, list and failure record, so the second pass
        // sees nothing left by the first.
        fs::remove_all(OutDir());
        list.ClearCommand();
        observer.failures.clear();
        for (int i = 0; i < 3; ++i) AddImage(testing::RowFile(i), 4, 3);
        settings.SetSettingChecked("dofilenamechangeonly", renameOnly);
        observer.onProgress = [&](int position) {
            if (position == 1) WriteBytes(OutDir() + testing::RowFile(2), "appeared");
        };
        runner.StartBatch();
        EXPECT_EQ(ReadBytes(OutDir() + testing::RowFile(2)), "appeared") << renameOnly;
        ASSERT_EQ(observer.failures.size(), 1u) << renameOnly;
        EXPECT_EQ(observer.failures[0].first, 2);
        EXPECT_EQ(observer.failures[0].second.SystemError(), std::errc::file_exists);
        EXPECT_TRUE(fs::exists(OutDir() + testing::RowFile(1)));
    }
}

}  // namespace
}  // namespace mirovane
