// mirovane-batch keeps the photographer's files whatever the order of the
// work: renumbering a folder in place completes or leaves it as it was, a
// full run never writes over another picture's source unasked, a killed
// backup leaves nothing that the next one does not remove, and shards write
// their sheets and reports side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "core/codecs/image_io.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;
using testing::Cli;
using testing::Has;
using testing::ReadBytes;
using testing::Result;
using testing::Shell;
using testing::Strings;
using testing::WriteBytes;
using testing::WriteImage;
using Files = std::map<std::string, std::string>;  // name -> bytes

Files FilesIn(const std::string& folder) {
    Files files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadBytes(e.path());
    return files;
}

std::string Numbered(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", n);
    return name;
}

struct Renumbering {
    const char* what;
    int start;     // the first new number
    bool reverse;  // the files are given last first
    int locked;    // a file the tool may not move; 0 for none
};

// Each case runs the same arguments twice: first with --dry-run, which must list every rename and
// touch nothing, then for real. Unlocked cases must end with every photo under its new number; the
// locked case must fail as a whole and leave the card as it was.
TEST_F(Cli, RenumberingAFolderInPlaceCompletesOrLeavesItAsItWas) {
    constexpr int kPhotos = 30;
    const std::string card = tmp.Path("card");
    // This is empty when the tool cannot be run as another user here; the locked case then is
    // reported and left out.
    const Strings nobody = testing::AsNobody();
    const Renumbering cases[] = {
        {"by one", 2, false, 0},
        {"by ten", 11, false, 0},
        {"reversed, names going round in rings", 1, true, 0},
        {"by one, with a file in the middle that cannot be moved", 2, false, 15},
    };
    for (const Renumbering& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.locked && nobody.empty()) {
            std::cout << "[   INFO   ] " << c.what << ": not tried (needs root and setpriv)\n";
            continue;
        }
        fs::remove_all(card);
        Files before;
        // There are nine fixed words, so the photo paths start at args[9]. overwritefile=true
        // makes each rename a move, which the summary then counts as moved.
        Strings args = {"--rename-only",
                        "-o",
                        "[Source Folder]/",
                        "-s",
                        "overwritefile=true",
                        "--prefix",
                        "IMG_",
                        "--number",
                        std::to_string(c.start) + ":4"};
        for (int i = 1; i <= kPhotos; ++i) {
            const int n = c.reverse ? kPhotos + 1 - i : i;
            before[Numbered(n)] = "photo " + std::to_string(n);
            WriteBytes(card + "/" + Numbered(n), before[Numbered(n)]);
            args.push_back(card + "/" + Numbered(n));
        }
        Files expected;
        // Row r takes number start + r with the bytes of the photo given in that row. By ten sends
        // IMG_0001 to IMG_0011 through IMG_0030 to IMG_0040; reversed swaps IMG_0030 with
        // IMG_0001, IMG_0029 with IMG_0002 and so on, fifteen rings of two.
        for (int row = 0; row < kPhotos; ++row) expected[Numbered(c.start + row)] = ReadBytes(args[9 + row]);

        Result r = tool.Run([&] {
            Strings dry = args;
            dry.insert(dry.begin(), "--dry-run");
            return dry;
        }());
        EXPECT_EQ(r.status, 0) << r.err;
        // Every rename shows; a ring of two goes through one temporary name.
        EXPECT_EQ(r.Lines().size(), 1 + (c.reverse ? kPhotos * 3 / 2 : kPhotos)) << r.out;
        EXPECT_EQ(FilesIn(card), before);

        if (c.locked) {
            // In a folder with the sticky bit only a file's owner may move it:
            // the tool, run as nobody, owns every photo but one.
            fs::permissions(tmp.Path(), fs::perms::all);
            fs::permissions(card, fs::perms::all | fs::perms::sticky_bit);
            for (const auto& [name, bytes] : before)
                if (name != Numbered(c.locked)) {
                    // Every photo but the locked one changes owner, as the comment above says; the
                    // locked one keeps its owner, so only its rename is refused.
                    ASSERT_EQ(::chown((card + "/" + name).c_str(), 65534, 65534), 0);
                }
            tool.Through(nobody);
        }
        r = tool.Run(args);
        // This switches back straight after the run and before the continue below, so the next
        // case and the next test start as usual.
        tool.Through({});
        if (!c.locked) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(FilesIn(card), expected);
            EXPECT_EQ(r.Lines().back(), "30 moved, 0 failed, 0 skipped (missing source)");
            continue;
        }
        // With the locked file the run fails with status 1. The renames already done are undone,
        // so the card equals its snapshot, and all 30 rows count as failed.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(FilesIn(card), before);
        const std::string locked = card + "/" + Numbered(c.locked);
        EXPECT_TRUE(Has(r.err, ": Cannot rename \"" + locked + "\" to ")) << r.err;
        // The undo line is prefixed with the first photo's path and gives the locked file's failed
        // rename as its reason.
        EXPECT_TRUE(Has(r.err, card + "/" + Numbered(1) + ": undone: renaming \"" + locked + "\" failed")) << r.err;
        EXPECT_EQ(r.Lines().back(), "0 copied, 30 failed, 0 skipped (missing source)");
    }
}

// A rename onto a file that is not renamed away can never be done: the dry
// run says so, and the run leaves both files.
TEST_F(Cli, ARenameThatCannotBeDoneIsShownBeforeAndRefused) {
    // IMG_0002 exists but is not given, so renaming IMG_0001 to number 2 would replace it.
    const std::string card = tmp.Path("card");
    WriteBytes(card + "/" + Numbered(1), "mine");
    WriteBytes(card + "/" + Numbered(2), "not in the list");
    const Strings args = {"--rename-only", "-o",   "[Source Folder]/", "-s",  "overwritefile=true",
                          "--prefix",      "IMG_", "--number",         "2:4", card + "/" + Numbered(1)};
    Strings dry = args;
    dry.insert(dry.begin(), "--dry-run");
    Result r = tool.Run(dry);
    // The dry run already fails with status 1 and says why, so a script learns it before anything
    // changes; the real run then leaves both files as they were.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.Lines().back(), card + "/" + Numbered(1) + " -> " + card + "/" + Numbered(2) + " (cannot be done: \"" +
                                    card + "/" + Numbered(2) + "\" exists and stays: a rename never replaces a file)");
    r = tool.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FilesIn(card), (Files{{Numbered(1), "mine"}, {Numbered(2), "not in the list"}}));
}

TEST_F(Cli, AFullRunNeverWritesOverAnotherPicturesSourceUnasked) {
    struct Case {
        const char* what;
        std::vector<int> given;  // IMG_000N.png, in the order given
        int start;
        std::set<int> skipped;  // rows whose target is another row's source
        bool laterSource;       // a row's target is the source of a row after it
    };
    // First case: 2→1, 3→2, 4→3, so rows 1 and 2 target the sources of rows 0 and 1. Second case,
    // starting at 3: 4→3, 3→4, 2→5, so row 0 targets the source of row 1, which comes later, and
    // row 1 targets that of row 0.
    const Case cases[] = {
        {"an earlier picture's source", {2, 3, 4}, 1, {1, 2}, false},
        {"a later picture's source", {4, 3, 2}, 3, {0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = tmp.Path("own");
        fs::remove_all(folder);
        Strings args = {"-o",       "[Source Folder]/",
                        "--format", "png",
                        "--prefix", "IMG_",
                        "--number", std::to_string(c.start) + ":4"};
        Files sources;
        for (int n : c.given) {
            const std::string path = folder + "/IMG_000" + std::to_string(n) + ".png";
            // The width is 10 × n, so an output's width tells its source: one 30 wide came from
            // IMG_0003.
            WriteImage(path, 10 * n, 4);
            sources[fs::path(path).filename()] = ReadBytes(path);
            args.push_back(path);
        }
        for (const bool dry : {true, false}) {
            Strings run = args;
            if (dry) run.insert(run.begin(), "--dry-run");
            const Result r = tool.Run(run);
            EXPECT_EQ(r.status, 1) << r.err;
            for (int row = 0; row < 3; ++row) {
                // Eight fixed words come before the paths, so row r's source is args[8 + r]. A row
                // must be named as skipped exactly when it is in the skipped set.
                const std::string line = args[8 + row] + ": skipped: the target is the source file of ";
                EXPECT_EQ(Has(r.err, line), c.skipped.count(row) == 1) << row << "\n" << r.err;
            }
            Files now = FilesIn(folder);
            if (!dry) {
                // Only the one row not skipped writes a new file: IMG_0001 in the first case,
                // IMG_0005 in the second.
                EXPECT_EQ(now.size(), sources.size() + 1);
            }
            for (const auto& [name, bytes] : sources) EXPECT_EQ(now[name], bytes) << name;
        }
        // Asked for, an earlier row's source is replaced; a later row's
        // source still is not, as its row has not read it yet.
        args.insert(args.begin(), "--overwrite");
        const Result r = tool.Run(args);
        // In the second case row 0 would replace IMG_0003 before row 1 reads it, so it is refused
        // even with --overwrite.
        if (c.laterSource) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(Has(r.err, "it is the source of an image not processed yet")) << r.err;
            EXPECT_EQ(ReadBytes(folder + "/IMG_0003.png"), sources["IMG_0003.png"]);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        // In the first case each row is written, from IMG_0001 (20 wide, from IMG_0002) up to
        // IMG_0003 (40 wide, from IMG_0004). Each replaced source had already been read by its
        // own, earlier row.
        for (int row = 0; row < 3; ++row) {
            WorkImage image;
            LoadImage(folder + "/IMG_000" + std::to_string(c.start + row) + ".png", image);
            EXPECT_EQ(image.Width(), 10 * c.given[row]) << row;
        }
    }
}

// Four 1500 × 1100 pictures enlarged to 160% on one job take long enough for a file to appear at
// the last target after the run has begun.
TEST_F(Cli, NoClobberKeepsAFileThatAppearsAtATargetDuringTheRun) {
    for (int i = 0; i < 4; ++i) WriteImage(tmp.Path("big/" + std::to_string(100 + i) + ".png"), 1500, 1100);
    const pid_t pid = tool.Start({"--no-clobber", "--jobs", "1", "-o", Out(), "-s", "ResizingMethod=By Percentage",
                                  "-s", "percentage=160", tmp.Path("big")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Has(tool.Output(), "Loading 100.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Another program writes the last picture's name while the first is barely done.
    WriteBytes(Out() + "/103.png", "appeared");
    const Result r = tool.Wait(pid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(Out() + "/103.png"), "appeared");
    EXPECT_TRUE(Has(r.err, tmp.Path("big/103.png") + ": skipped: " + Out() + "/103.png already exists (--no-clobber)"))
        << r.err;
    // The appeared file is counted under target exists, not as failed, yet the run still ends with
    // status 1.
    EXPECT_EQ(r.Lines().back(), "3 written, 0 failed, 0 skipped (missing source), 1 skipped (target exists)");
}

// Text that deflates slowly at the highest level.
std::string Words(size_t bytes, unsigned seed) {
    static const char* const kWords[] = {"aperture ", "shutter ", "focus ", "lens ", "light ", "frame ", "grain "};
    // The seed fixes the text, so seeds 0, 1 and 2 give three different, repeatable files; the
    // text can run up to one word past the size asked.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) text += kWords[random() % 7];
    return text;
}

// A first backup archives one picture. A second, of three 1 MiB files, is killed once its
// temporary archive appears. A third must remove what the killed run left and add its picture to
// the first archive.
TEST_F(Cli, ABackupKilledWhileZippingLeavesNothingTheNextOneKeeps) {
    const std::string archive = tmp.Path("backup/photos.zip");
    fs::create_directories(tmp.Path("backup"));
    ASSERT_EQ(tool.Run({"--zip-originals", archive, tmp.Path("in/a.png")}).status, 0);
    const std::string old = ReadBytes(archive);
    for (unsigned i = 0; i < 3; ++i) WriteBytes(tmp.Path("big/" + std::to_string(i) + ".jpg"), Words(1 << 20, i));

    const pid_t pid = tool.Start({"--zip-originals", archive, tmp.Path("big")});
    // Killed once the zip writer has begun the new archive beside the old.
    bool writing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // This polls the backup folder for a name containing ".tmp.". The deadline keeps a run that
    // never shows one from hanging the test, and the ASSERT below then fails.
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(tmp.Path("backup")))
            writing = writing || Has(e.path().filename().string(), ".tmp.");
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the tool gets no chance to tidy up. The expected status is the
    // one the fixture gives a process killed by that signal.
    EXPECT_EQ(tool.Wait(pid).status, 1000 + SIGKILL);
    ASSERT_TRUE(writing) << "the archive was never being written";
    EXPECT_EQ(ReadBytes(archive), old);
    EXPECT_GT(FilesIn(tmp.Path("backup")).size(), 1u);

    const Result r = tool.Run({"--zip-originals", archive, tmp.Path("in/sub/b.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    const Files left = FilesIn(tmp.Path("backup"));
    // Only the archive remains, with two entries, one from each finished run.
    EXPECT_EQ(left.size(), 1u) << left.rbegin()->first;
    EXPECT_EQ(Shell("unzip -Z1 '" + archive + "' | wc -l").output, "2\n");
}

// The fixture's two input pictures and the seven added here make nine. Each shard's sheet and
// report carry ".shard-K-of-3" before the extension, so no shard writes over another's, and the
// plain names never appear.
TEST_F(Cli, ShardsWriteTheirOwnContactSheetsAndReports) {
    for (int i = 0; i < 7; ++i) WriteImage(tmp.Path("in/many/" + std::to_string(i) + ".png"), 6 + i, 5);
    std::set<std::string> reported;
    for (int k = 0; k < 3; ++k) {
        const Result r = tool.Run({"--shard", std::to_string(k) + "/3", "-o", Out(), "--contact-sheet",
                                   tmp.Path("sheet.pdf"), "--report", tmp.Path("report.jsonl"), In()});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string shard = ".shard-" + std::to_string(k) + "-of-3";
        const std::string info = Shell("pdfinfo '" + tmp.Path("sheet" + shard + ".pdf") + "'").output;
        EXPECT_TRUE(Has(info, "Pages:           1\n")) << info;
        const std::string report = ReadBytes(tmp.Path("report" + shard + ".jsonl"));
        for (size_t start = 0, nl; (nl = report.find('\n', start)) != std::string::npos; start = nl + 1) {
            EXPECT_TRUE(Has(report.substr(start, nl - start), "\"status\":\"written\"")) << report;
            // This keeps each line up to its first "\"," pair, which ends the source field. Nine
            // distinct keys over the three shards mean each picture was reported by some shard.
            reported.insert(report.substr(start, report.find("\",", start) - start));
        }
    }
    EXPECT_FALSE(fs::exists(tmp.Path("sheet.pdf")));
    EXPECT_FALSE(fs::exists(tmp.Path("report.jsonl")));
    EXPECT_EQ(reported.size(), 9u);
}

}  // namespace
}  // namespace mirovane
