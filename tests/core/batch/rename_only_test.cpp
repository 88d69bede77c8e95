/*
 * Tests rename-only runs, in which each source file is copied or moved under its new name instead
 * of being decoded and encoded again. The fixture subclass turns the mode on in its constructor
 * and adds rows for small text files. Each test sets the save folder, name-changer and overwrite
 * settings, calls StartBatch, and then checks the bytes on disk, the row's new name, the
 * status-log lines collected in `written`, and the observer's messages. The tests that loop over
 * the overwrite flag clear the rows and the log between passes, so each pass sees a single row.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/batch/file_ops.h"
#include "core/batch/run_fixture.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::RowFile;
using testing::RunFixture;
using testing::WriteBytes;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class RenameOnly : public RunFixture {
protected:
    // Set in the constructor, so every test in this suite runs in rename-only mode unless it turns
    // the mode off.
    RenameOnly() { settings.SetSettingChecked("dofilenamechangeonly", true); }

    // A row for a small text file: the run never decodes it.
    int AddFile(const std::string& relative, const std::string& content) {
        WriteBytes(tmp.Path(relative), content);
        return AddRow(relative);
    }
    bool Exists(const std::string& relative) const { return fs::exists(tmp.Path(relative)); }
};

TEST_F(RenameOnly, SameFolderCopiesOrMoves) {
    // On the second pass, overwrite=true has to find the same start: photo.jpg is written again by
    // AddFile, and the target from the first pass is removed first.
    for (bool overwrite : {false, true}) {
        list.ClearCommand();
        written.clear();
        fs::remove(tmp.Path("new_photo.jpg"));
        AddFile("photo.jpg", "source");
        settings.SetSettingText("savefolder", "[Source Folder]/");
        settings.SetSettingChecked("filenamechangeruse", true);
        settings.SetSettingChecked("addprefixandsuffixonly", true);
        settings.SetSettingText("prefix", "new_");
        settings.SetSettingChecked("overwritefile", overwrite);
        runner.StartBatch();
        EXPECT_EQ(ReadBytes(tmp.Path("new_photo.jpg")), "source") << overwrite;
        // With overwrite off the source stays in place, so the file was copied; with it on the
        // source is gone, so the file was moved.
        EXPECT_EQ(Exists("photo.jpg"), !overwrite);
        EXPECT_EQ(list.Field(0, Column::Col_NewFilename), "new_photo.jpg");
        // The log line holds the full source path but only the bare new name.
        EXPECT_EQ(written, Strings{"Rename " + tmp.Path("photo.jpg") + " to new_photo.jpg"});
        EXPECT_EQ(observer.messages.back(), "Completed Processing 1 image");
    }
}

TEST_F(RenameOnly, TheUsersImageFormatIsLeftAlone) {
    AddFile("a.png", "A");
    settings.SetSettingText("imageformat", "JPEG");
    std::vector<std::string> changed;
    // Every setting written during the run is recorded here; the progress check below also reads
    // imageformat mid-run. Together they show the run never sets the format, not even for a while.
    settings.SetChangeObserver([&](const std::string& name) { changed.push_back(name); });
    observer.onProgress = [&](int) { EXPECT_EQ(settings.SettingText("imageformat"), "JPEG"); };
    runner.StartBatch();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(ReadBytes(OutDir() + "a.png"), "A");  // copied "As Is", under its own name
}

TEST_F(RenameOnly, OtherFolderReplacesAnExistingTargetWithoutLeftovers) {
    AddFile("a.jpg", "new content");
    WriteBytes(OutDir() + "a.jpg", "old content");
    settings.SetSettingChecked("overwritefile", false);  // plays no part across folders
    runner.StartBatch();
    EXPECT_EQ(ReadBytes(OutDir() + "a.jpg"), "new content");
    EXPECT_EQ(ReadBytes(tmp.Path("a.jpg")), "new content");
    EXPECT_FALSE(fs::exists(OutDir() + "temp.del"));
    // Exactly one entry is left in the output folder: the replaced a.jpg, with nothing set aside
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(OutDir()), fs::directory_iterator()), 1);
}

TEST_F(RenameOnly, FailedCopyPutsTheSetAsideTargetBack) {
    // A folder named like an image: it exists, but cannot be copied as a file.
    fs::create_directories(tmp.Path("trap.jpg"));
    // The copy of this row fails. The old target must come back with its bytes, the next row must
    // still run, and the failed row still counts toward "2 images".
    AddRow("trap.jpg");
    AddFile("b.jpg", "b");
    WriteBytes(OutDir() + "trap.jpg", "precious");
    runner.StartBatch();
    EXPECT_EQ(ReadBytes(OutDir() + "trap.jpg"), "precious");
    EXPECT_FALSE(fs::exists(OutDir() + "temp.del"));
    EXPECT_EQ(written, (Strings{"Error Renaming trap.jpg", "Rename " + tmp.Path("b.jpg") + " to b.jpg"}));
    EXPECT_EQ(observer.messages, Strings{"Completed Processing 2 images"});
}

TEST_F(RenameOnly, ChangerOffUsesTheEditedNameAsItStands) {
    AddFile("IMG_1.JPG", "x");
    // With the name changer off, the edited name is used exactly as it stands. The prefix and the
    // case option are ignored, and no extension is added: the target is "holiday".
    list.SetField(0, Column::Col_NewFilename, "holiday");
    settings.SetSettingText("prefix", "ignored_");
    settings.SetSettingText("caseoption", "Lowercase");
    runner.StartBatch();
    EXPECT_EQ(ReadBytes(OutDir() + "holiday"), "x");
}

TEST_F(RenameOnly, NamesKeepTheSourceExtensionAndTheFormatComesBack) {
    AddFile("a.TIF", "x");
    settings.SetSettingText("imageformat", "PNG");
    settings.SetSettingChecked("filenamechangeruse", true);
    settings.SetSettingText("prefix", "p");
    settings.SetSettingText("NumberOfDigits", "2");
    settings.SetSettingChecked("restartnumberateachrun", true);
    // Prefix "p", two digits and a start of 1 give p01. The source's extension is kept with its
    // case (.TIF), even though the format setting is PNG.
    runner.StartBatch();
    EXPECT_TRUE(fs::exists(OutDir() + "p01.TIF"));
    EXPECT_EQ(settings.SettingText("imageformat"), "PNG");
    // After this one-row rename-only run the start number still reads "1".
    EXPECT_EQ(settings.SettingText("startnumber"), "1");

    // An error that ends the run puts the format back too.
    settings.SetSettingText("startnumber", "first");
    runner.StartBatch();
    EXPECT_EQ(observer.errors.size(), 1u);
    EXPECT_EQ(settings.SettingText("imageformat"), "PNG");
}

TEST_F(RenameOnly, TargetThatIsItsOwnSourceStaysIntact) {
    for (bool overwrite : {false, true}) {
        list.ClearCommand();
        written.clear();
        AddFile("keep.jpg", "precious");
        // With [Source Folder] and retained folder structure, the target path is the source file
        // itself.
        settings.SetSettingText("savefolder", "[Source Folder]/");
        settings.SetSettingChecked("retainfolderstructure", true);
        settings.SetSettingChecked("overwritefile", overwrite);
        runner.StartBatch();
        // Under both overwrite values the file keeps its bytes, and the log still reports a rename
        // to the same name.
        EXPECT_EQ(ReadBytes(tmp.Path("keep.jpg")), "precious") << overwrite;
        EXPECT_EQ(written, Strings{"Rename " + tmp.Path("keep.jpg") + " to keep.jpg"});
    }
}

TEST_F(RenameOnly, StopDuringRowThreeFinishesIt) {
    for (int i = 0; i < 5; ++i) AddFile(RowFile(i, ".jpg"), "x");
    // Position 2 is the third row: the stop is seen after that row, so r0 to r2 are written, r3 is
    // not, and the count is 3.
    observer.onProgress = [&](int position) {
        if (position == 2) stop.request_stop();
    };
    runner.StartBatch(stop.get_token());
    EXPECT_TRUE(fs::exists(OutDir() + "r2.jpg"));
    EXPECT_FALSE(fs::exists(OutDir() + "r3.jpg"));
    EXPECT_EQ(observer.messages, (Strings{"Process Stopped", "Completed Processing 3 images"}));
}

TEST_F(RenameOnly, MissingSourcesAreSkippedSilentlyAndTimesAreKept) {
    AddRow("gone.jpg");
    // A link whose file is gone is a missing source too.
    fs::create_symlink(tmp.Path("nowhere.jpg"), tmp.Path("dangling.jpg"));
    AddRow("dangling.jpg");
    AddFile("a.jpg", "x");
    // The nanosecond field is odd, so any rounding to micro- or milliseconds would change it and
    // fail the comparison below.
    const struct timespec when { 1262304000 + 7, 500000001 };
    SetFileWriteTime(tmp.Path("a.jpg"), when);
    settings.SetSettingChecked("retainorgdatetime", true);
    runner.StartBatch();
    const struct timespec got = FileWriteTime(OutDir() + "a.jpg");
    EXPECT_EQ(got.tv_sec, when.tv_sec);
    EXPECT_EQ(got.tv_nsec, when.tv_nsec);
    // Only a.jpg produces a log line; the two missing rows add no line and no error. They still
    // count toward "3 images" and are tallied as missing = 2.
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_EQ(observer.messages, Strings{"Completed Processing 3 images"});
    EXPECT_EQ(runner.LastRun().missing, 2);
}

}  // namespace
}  // namespace mirovane
