/*
 * Drives mirovane-batch end to end through the Cli fixture: each test builds a command line, runs
 * the tool as its own process on pictures in a temporary folder, then checks the exit status, the
 * lines on standard output or error, and the files left behind. The exit codes pinned here are 0
 * for a clean run, 2 for usage and setting errors refused before any work, 1 when a row fails or a
 * source is missing, and 130 for a Ctrl-C honoured after the image in hand. A process killed
 * outright reports 1000 plus the signal, as the fixture's Wait encodes it. Archives and PDFs are
 * read back with unzip and pdfinfo through the shell.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "core/batch/test_files.h"
#include "core/codecs/image_io.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "support/shell.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;
using testing::Cli;
using testing::ReadBytes;
using testing::Result;
using testing::Strings;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteImage;

// One command line, its expected exit status and a piece of text the matching stream must contain.
struct UsageCase {
    Strings args;
    int status;
    const char* says;  // on stderr (or stdout for the exit 0 cases)
};

TEST_F(Cli, UsageErrorsExitWithTwoAndNameTheProblem) {
    const std::vector<UsageCase> cases = {
        {{}, 2, "no image files or folders"},
        {{"--frobnicate"}, 2, "--frobnicate"},
        {{"--fitt", "800x600", "IN"}, 2, "unknown option --fitt (did you mean --fit?)"},
        {{"--dry-run=yes", "IN"}, 2, "option --dry-run takes no value"},
        {{"-o"}, 2, "needs a value"},
        {{"-s", "nosuch=1", "IN"}, 2, "nosuch"},
        {{"--set=filenamechangeruse=yes", "IN"}, 2, "filenamechangeruse"},
        {{"-s", "jpgquality=high", "IN"}, 2, "jpgquality"},
        {{"-s", "jpgquality=101", "IN"}, 2, "jpgquality"},
        {{"-s", "fontcolor=#GG0000", "IN"}, 2, "fontcolor"},
        {{"-s", "novalue", "IN"}, 2, "NAME=VALUE"},
        {{"-p", "missing.xml", "IN"}, 2, "missing.xml"},
        {{"IN"}, 2, "save folder"},
        {{"--dry-run", "IN"}, 2, "save folder"},
        {{"--zip-originals", "OUT.zip", "--contact-sheet", "OUT.pdf", "IN"}, 2, "save folder"},
        {{"-o", "OUT", "--rename-only", "--contact-sheet", "OUT.pdf", "IN"}, 2, "rename-only"},
        {{"-o", "OUT", "-s", "filenamechangeruse=true", "-s", "startnumber=first", "IN"}, 2, "first"},
        {{"--version"}, 0, "mirovane-batch 7.20"},
        {{"--help"}, 0, "--dry-run"},
        {{"--list-settings", "-s", "jpgquality=90"},
         0,
         "jpgquality=90\n    JPEG/PNG Quality (%) (Image Settings): an integer from 0 to 100"},
        {{"--list-settings"},
         0,
         "SamplingMethod=Lanczos3\n    Resampling Method (Image Settings): one of \"None\", \"Lanczos3\""},
    };
    // Taken by value, so placeholders are replaced in a copy: "IN" becomes the input folder, and
    // anything starting with "OUT" keeps its tail, so "OUT.zip" becomes the save folder path plus
    // ".zip".
    for (UsageCase c : cases) {
        for (std::string& a : c.args) {
            if (a == "IN") a = In();
            if (a.starts_with("OUT")) a = Out() + a.substr(3);
        }
        const Result r = tool.Run(c.args);
        // Errors are read from standard error, while the exit 0 answers of --version, --help and
        // --list-settings are read from standard output.
        const std::string said = c.status == 0 ? r.out : r.err;
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << "\n" << r.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << ::testing::PrintToString(c.args) << "\n" << said;
    }
    // No case, failing or not, may create the save folder.
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(Cli, RunPrintsEveryLineInOrderAndExitsZero) {
    const Result r = tool.Run({"-o", Out(), "-s", "imageformat=JPEG", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The lines come in this order, with a.png before sub/b.png. Subfolders are searched by
    // default, and the subfolder's picture lands directly in the save folder as b.jpg.
    EXPECT_EQ(r.Lines(), (Strings{"Searching for Images...", "2 Images Added", "Loading a.png", "Loading b.png",
                                  "Completed Processing 2 images", "2 written, 0 failed, 0 skipped (missing source)"}));
    EXPECT_EQ(DetectFormat(Out() + "/a.jpg"), FileFormat::JPEG);
    EXPECT_EQ(DetectFormat(Out() + "/b.jpg"), FileFormat::JPEG);
}

TEST_F(Cli, SkippedOrFailedRowsExitWithOne) {
    // With --no-subfolders the search finds a.png and this broken file but not sub/b.png. Two
    // images are added, one fails to load, and exit status 1 reports the failure.
    WriteBytes(tmp.Path("in/broken.png"), "not a picture");
    Result r = tool.Run({"-o", Out(), "--no-subfolders", In()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.Lines(), (Strings{"Searching for Images...", "2 Images Added", "Loading a.png", "Error Loading Image",
                                  "Completed Processing 1 images", "1 written, 1 failed, 0 skipped (missing source)"}));
    EXPECT_TRUE(fs::exists(Out() + "/a.png"));
    EXPECT_FALSE(fs::exists(Out() + "/b.png"));

    // A named source that does not exist also gives 1, and its name appears on standard error.
    r = tool.Run({"-o", Out(), tmp.Path("in/a.png"), tmp.Path("in/nothing.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing.png"), std::string::npos);
}

TEST_F(Cli, DryRunPrintsThePathsAndWritesNothing) {
    // "[Source Folder]" in the save path stands for the input folder given, so both a.png and
    // sub/b.png map into in/small. They are numbered across the run with two digits: p01.gif, then
    // p02.gif.
    const Result r = tool.Run({"--dry-run", "-o", "[Source Folder]/small/", "-s", "filenamechangeruse=true", "-s",
                               "prefix=p", "-s", "NumberOfDigits=2", "-s", "imageformat=GIF", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string in = In() + "/";
    EXPECT_NE(r.out.find(in + "a.png -> " + in + "small/p01.gif\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(in + "sub/b.png -> " + in + "small/p02.gif\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(in + "small"));

    // With --rename-only and prefix-and-suffix-only, the new name keeps the original name and its
    // .png extension even though GIF is asked for.
    const Result renames =
        tool.Run({"--dry-run", "--rename-only", "-o", Out(), "-s", "filenamechangeruse=true", "-s",
                  "addprefixandsuffixonly=true", "-s", "prefix=x_", "-s", "imageformat=GIF", tmp.Path("in/a.png")});
    EXPECT_EQ(renames.status, 0);
    EXPECT_EQ(renames.Lines().back(), tmp.Path("in/a.png") + " -> " + Out() + "/x_a.png");
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(Cli, ProfilesAndTheStoredSettingsFeedTheRun) {
    const std::string profile = tmp.Path("p.xml");
    // --save-profile with no inputs only writes the profile and exits 0.
    Result r = tool.Run({"--save-profile", profile, "-s", "filenamechangeruse=true", "-s",
                         "addprefixandsuffixonly=true", "-s", "prefix=prof_"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tool.Run({"-p", profile, "-s", "Suffix=_set", "--rename-only", "-o", Out(), tmp.Path("in/a.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    // A rename-only run writes the source's bytes unchanged under the new name, built from the
    // profile's prefix and the --set suffix: prof_a_set.png.
    EXPECT_EQ(ReadBytes(Out() + "/prof_a_set.png"), ReadBytes(tmp.Path("in/a.png")));

    // The user store lives under the config folder that the fixture's Tool points
    // MIROVANE_CONFIG_DIR at, so --stored reads the save folder written here.
    Settings stored;
    stored.SetSettingText("savefolder", Out() + "/stored/");
    SaveToUserStore(stored);
    r = tool.Run({"--stored", "--dry-run", tmp.Path("in/a.png")});
    EXPECT_EQ(r.Lines().back(), tmp.Path("in/a.png") + " -> " + Out() + "/stored/a.png");
}

TEST_F(Cli, ExifOrientationTurnsJpegsOnlyWhenAsked) {
    testing::WriteJpegWithOrientation(tmp.Path("turn/t.jpg"), 16, 12, 6);
    // Orientation 6 swaps width and height only when --exif-orientation is given: the 16x12
    // picture stays 16x12 without the flag and becomes 12x16 with it.
    for (bool useExif : {false, true}) {
        Strings args = {"-o", Out(), tmp.Path("turn/t.jpg")};
        if (useExif) args.insert(args.begin(), "--exif-orientation");
        const Result r = tool.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        WorkImage out;
        LoadImage(Out() + "/t.jpg", out);
        EXPECT_EQ(out.Width(), useExif ? 12 : 16);
        EXPECT_EQ(out.Height(), useExif ? 16 : 12);
    }
}

TEST_F(Cli, InterruptStopsAfterTheImageInHand) {
    constexpr int kImages = 40;
    // Forty 900x700 pictures enlarged by 150% with sharpening keep the tool busy long enough to
    // interrupt it mid-run.
    for (int i = 0; i < kImages; ++i) WriteImage(tmp.Path("many/" + std::to_string(100 + i) + ".png"), 900, 700);
    const pid_t pid = tool.Start({"-o", Out(), "-s", "ResizingMethod=By Percentage", "-s", "percentage=150", "-s",
                                  "sharpen=true", tmp.Path("many")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Seeing the Loading line of the second image means the first is already done. The 60 second
    // deadline keeps a stuck tool from hanging the test.
    while (tool.Output().find("Loading 101.png") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGINT);
    const Result r = tool.Wait(pid);
    // 130 follows the shell convention of 128 plus SIGINT's number 2, unlike the 1000-plus value
    // of a process killed by the signal.
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    const Strings lines = r.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 3], "Process Stopped");
    int written = 0;
    for (const auto& entry : fs::directory_iterator(Out())) {
        ++written;
        // Only complete pictures under their own names: no temporary leftovers.
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
        WorkImage check;
        EXPECT_NO_THROW(LoadImage(entry.path().string(), check)) << entry.path();
    }
    // At least the image in hand is finished, and the stop comes before all forty are written.
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kImages);
}

// A second Ctrl-C while the stop is pending ends the tool at once, in the
// middle of an image or of its save: what it leaves in the output folder
// are complete pictures under their own names, nothing hidden or partial.
TEST_F(Cli, SecondInterruptEndsAtOnceAndLeavesNoTemporaryFile) {
    constexpr int kImages = 4;
    // Four 1500x1100 pictures at 160% give 2400-pixel-wide outputs, large enough for each delay to
    // catch the tool in the middle of its work.
    for (int i = 0; i < kImages; ++i) WriteImage(tmp.Path("big/" + std::to_string(100 + i) + ".png"), 1500, 1100);
    // Sent at different moments of the first image: its resampling, its save.
    for (const int delayMs : {0, 40, 120}) {
        // Each delay starts from an empty output folder, so leftovers from one round are not
        // checked in the next.
        fs::remove_all(Out());
        const pid_t pid =
            tool.Start({"-o", Out(), "-s", "ResizingMethod=By Percentage", "-s", "percentage=160", tmp.Path("big")});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tool.Output().find("Loading 100.png") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, SIGINT);
        // Two signals sent at once may arrive as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
        const Result r = tool.Wait(pid);
        // Ended by the second Ctrl-C, or by the first when the image in hand was done before it came.
        EXPECT_TRUE(r.status == 1000 + SIGINT || r.status == 130) << r.status << r.out << r.err;
        // If the tool ended before saving anything, there is no folder to check.
        if (!fs::exists(Out())) continue;
        for (const auto& entry : fs::directory_iterator(Out())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name[0] != '.' && entry.path().extension() == ".png") << name;
            WorkImage check;
            EXPECT_NO_THROW(LoadImage(entry.path().string(), check)) << name;
            // 1500 at 160% is 2400, so every file left behind must load at the full enlarged
            // width.
            EXPECT_EQ(check.Width(), 2400) << name;
        }
    }
}

// Output of an archive or PDF tool.
std::string ToolOutput(const std::string& command) {
    // Returns the command's standard output only; its exit status is dropped.
    return testing::Shell(command).output;
}

TEST_F(Cli, ZipOriginalsBacksUpTheSourcesBeforeOrInsteadOfTheRun) {
    const std::string archive = tmp.Path("backup.zip");
    // Without a save folder the tool only writes the archive and stops after the Zipped line.
    Result r = tool.Run({"--zip-originals", archive, In()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines(), (Strings{"Searching for Images...", "2 Images Added", "Zipped 2 files into " + archive}));
    const std::string listing = ToolOutput("unzip -Z1 '" + archive + "'");
    // The archive stores the absolute source paths without their leading slash, in search order.
    EXPECT_EQ(listing, In().substr(1) + "/a.png\n" + In().substr(1) + "/sub/b.png\n");
    EXPECT_EQ(testing::Shell("unzip -tq '" + archive + "'").status, 0);
    EXPECT_FALSE(fs::exists(Out()));

    // With a save folder the run follows the backup.
    WriteImage(tmp.Path("in/c.png"), 8, 8);
    // With --no-subfolders this run backs up and processes a.png and c.png only.
    r = tool.Run({"--zip-originals", archive, "-o", Out(), "--no-subfolders", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines(), (Strings{"Searching for Images...", "2 Images Added", "Zipped 2 files into " + archive,
                                  "Loading a.png", "Loading c.png", "Completed Processing 2 images",
                                  "2 written, 0 failed, 0 skipped (missing source)"}));
    // The three entries are the earlier a.png and sub/b.png plus the new c.png, so the existing
    // archive is added to rather than replaced.
    EXPECT_EQ(ToolOutput("unzip -Z1 '" + archive + "' | wc -l"), "3\n");

    // No backup, no run.
    WriteBytes(tmp.Path("notes.zip"), "not an archive");
    // A file that is not a zip archive makes the backup fail. The run exits 1 with the path on
    // standard error, the file's bytes are untouched, and processing never starts, so out2 is not
    // created.
    r = tool.Run({"--zip-originals", tmp.Path("notes.zip"), "-o", tmp.Path("out2"), In()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(tmp.Path("notes.zip")), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(tmp.Path("notes.zip")), "not an archive");
    EXPECT_FALSE(fs::exists(tmp.Path("out2")));
}

TEST_F(Cli, ContactSheetWritesThePdfOfTheRun) {
    // Together with a.png and sub/b.png these make 31 pictures, which the sheet spreads over two
    // A4 pages.
    for (int i = 0; i < 29; ++i) WriteImage(tmp.Path("in/more/" + std::to_string(i) + ".png"), 6, 4);
    const std::string sheet = tmp.Path("sheet.pdf");
    Result r = tool.Run({"-o", Out(), "--contact-sheet", sheet, "-s", "contactsheetfilename=true", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    const Strings lines = r.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 3], "Printing Contact Sheet");
    const std::string info = ToolOutput("pdfinfo '" + sheet + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;

    // Counts the sheet cannot take, given on the command line or in a
    // profile (65536 x 65536 once ended the tool with SIGFPE and no word
    // after the last picture), are refused before any picture is written.
    fs::remove(sheet);
    Settings huge;
    huge.ApplyStoredText("contactsheetcolumns", "65536");
    huge.ApplyStoredText("contactsheetrows", "65536");
    SaveSettingsProfile(huge, tmp.Path("huge.xml"));
    // The three sources of a refused count: a word for the column count, a row count that is too
    // large, and a profile holding both huge counts.
    const std::vector<std::string> counts[] = {
        {"-s", "contactsheetcolumns=two"}, {"-s", "contactsheetrows=65536"}, {"-p", tmp.Path("huge.xml")}};
    for (const auto& given : counts) {
        std::vector<std::string> args = {"-o", tmp.Path("refused"), "--contact-sheet", sheet};
        args.insert(args.end(), given.begin(), given.end());
        args.push_back(In());
        r = tool.Run(args);
        EXPECT_EQ(r.status, 2) << given[1];
        // The error must name the offending setting; for the profile, the column count is the name
        // expected.
        EXPECT_NE(r.err.find(given[0] == "-p" ? "contactsheetcolumns" : given[1].substr(0, given[1].find('='))),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(sheet));
        // The refusal comes before any work, so neither the sheet nor the save folder appears.
        EXPECT_FALSE(fs::exists(tmp.Path("refused")));
    }
}

}  // namespace
}  // namespace mirovane
