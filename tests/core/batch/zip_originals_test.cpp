/*
 * Checks the zip backup of original files against the raw archive bytes and the system unzip tool.
 * The cases cover entry names built from absolute paths, the choice between deflate and store, the
 * UTF-8 flag, refreshing an existing archive, and that a failure or a stop leaves the old archive
 * untouched. CentralDirectory reads the end record and each central-directory header by hand with
 * Le, so entries are checked without the writer's library. ArchiveTestsGood and Extract call
 * unzip. ZipTest adds rows whose actual-path folder does not exist, so only the file path and file
 * name decide each source.
 */
#include "core/batch/zip_originals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "support/shell.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::Shell;
using testing::TempFolder;
using testing::WriteBytes;

// One entry of an archive's central directory, read from the bytes
// themselves so that the check does not go through the library that wrote it.
struct Entry {
    std::string name;
    // Read from offset 10 of the central header; -1 only marks a default-built Entry.
    int method = -1;  // 0 stored, 8 deflated
    bool utf8 = false;
    bool operator==(const Entry&) const = default;
};

// Reads a little-endian value from the top byte down: bytes 0x34 then 0x12 with bytes=2 give
// 0x1234. Using at() means a short buffer throws std::out_of_range instead of reading past the
// end.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

std::vector<Entry> CentralDirectory(const std::string& path) {
    const std::string b = ReadBytes(path);
    // Takes the last end-of-central-directory signature. A file without one yields no entries, so
    // comparisons against an expected list fail.
    const size_t end = b.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return {};
    std::vector<Entry> entries;
    // Offset 16 of the end record holds where the central directory starts, and offset 10 holds
    // the total entry count.
    size_t at = Le(b, end + 16, 4);
    for (uint32_t i = 0, n = Le(b, end + 10, 2); i < n; ++i) {
        // Each header must begin with the central file header signature, otherwise the offsets
        // that follow are meaningless.
        EXPECT_EQ(Le(b, at, 4), 0x02014b50u);
        const uint32_t nameLength = Le(b, at + 28, 2);
        // The name follows the 46-byte fixed header, the method sits at offset 10, and bit 0x800
        // of the flags at offset 8 marks a UTF-8 name.
        entries.push_back(
            {b.substr(at + 46, nameLength), static_cast<int>(Le(b, at + 10, 2)), (Le(b, at + 8, 2) & 0x800) != 0});
        // Skips the fixed part, the name, the extra field (length at 30) and the comment (length
        // at 32) to reach the next header.
        at += 46 + nameLength + Le(b, at + 30, 2) + Le(b, at + 32, 2);
    }
    return entries;
}

bool ArchiveTestsGood(const std::string& path) {
    // Status 0 from unzip -t means every entry read back with a matching checksum.
    return Shell("unzip -tq '" + path + "'").status == 0;
}
std::string Extract(const std::string& archive, const std::string& name) {
    return Shell("unzip -p '" + archive + "' '" + name + "'").output;
}

std::string Incompressible(size_t size) {
    // The fixed seed makes the bytes the same on every run; random bytes do not shrink under
    // deflate, which the tests rely on for stored entries.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class ZipTest : public ::testing::Test {
protected:
    int Add(const std::string& path) {
        ImageEntry e;
        e.Col_FilePath = fs::path(path).parent_path().string() + "/";
        e.Col_Filename = fs::path(path).filename().string();
        e.Col_ActualPath = tmp.Dir() + "gone/";  // a base folder that no longer exists plays no part
        return list.Append(e);
    }
    // The entry name the code under test derives for a file's absolute path below the temporary
    // folder.
    std::string Name(const std::string& relative) { return ZipEntryName(tmp.Path(relative)); }

    TempFolder tmp;
    ImageList list;
};

TEST(ZipNames, SuggestedNameAndEntryNames) {
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7;
    // tm_mon counts from 0 and tm_year from 1900, so 2 shows as "03" and 124 as "24". The name
    // joins month, day, two-digit year, hour and minute.
    EXPECT_EQ(SuggestedBackupName(t), "photo_backup_0305241407");

    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/ann/Photos/a.jpg", "home/ann/Photos/a.jpg"},
        {"/home/ann/./Photos/../b.jpg", "home/ann/b.jpg"},
        {"/../../etc/c.jpg", "etc/c.jpg"},
        {"//server/share/d.jpg", "server/share/d.jpg"},
    };
    // A leading slash, or two, is dropped. "." and ".." are resolved without touching the disk,
    // and ".." above the root is discarded.
    for (const auto& c : cases) EXPECT_EQ(ZipEntryName(c.path), c.name) << c.path;
    // A relative path is resolved against the current folder before the name is made.
    EXPECT_EQ(ZipEntryName("rel/e.jpg"), ZipEntryName((fs::current_path() / "rel/e.jpg").string()));
}

TEST_F(ZipTest, EveryExistingSourceInListOrderDeflatedOrStored) {
    const std::string text(20000, 'a');
    const std::string noise = Incompressible(5000);
    WriteBytes(tmp.Path("in/b/text.bmp"), text);
    WriteBytes(tmp.Path("in/a/noise.jpg"), noise);
    WriteBytes(tmp.Path("in/Fotos Über/é 1.jpg"), "small");
    Add(tmp.Path("in/b/text.bmp"));
    // The missing row is skipped, so four rows give added == 3.
    Add(tmp.Path("in/missing.jpg"));
    Add(tmp.Path("in/a/noise.jpg"));
    Add(tmp.Path("in/Fotos Über/é 1.jpg"));

    const std::string archive = tmp.Path("out/backup.zip");
    fs::create_directories(tmp.Path("out"));
    std::vector<double> progress;
    const ZipOutcome outcome = ZipOriginals(list, archive, [&](double f) { progress.push_back(f); });
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.added, 3);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    // The repeated 'a' text is deflated (8) and the noise is stored (0). Only the non-ASCII name
    // carries the UTF-8 flag.
    EXPECT_EQ(CentralDirectory(archive), (std::vector<Entry>{{Name("in/b/text.bmp"), 8, false},
                                                             {Name("in/a/noise.jpg"), 0, false},
                                                             {Name("in/Fotos Über/é 1.jpg"), 0, true}}));
    EXPECT_TRUE(ArchiveTestsGood(archive));
    EXPECT_EQ(Extract(archive, Name("in/b/text.bmp")), text);
    EXPECT_EQ(Extract(archive, Name("in/a/noise.jpg")), noise);
    // Standard tools show the non-ASCII name as it is on disk.
    EXPECT_NE(Shell("unzip -l '" + archive + "'").output.find("Fotos Über/é 1.jpg"), std::string::npos);
    // The written archive must be readable by other users.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(ZipTest, ExistingEntriesAreRefreshedAndRowsOfOneFileGiveOneEntry) {
    WriteBytes(tmp.Path("in/a.jpg"), "first");
    WriteBytes(tmp.Path("in/other.jpg"), "kept");
    const std::string archive = tmp.Path("backup.zip");
    ASSERT_TRUE(ZipFiles({tmp.Path("in/a.jpg"), tmp.Path("in/other.jpg")}, archive).written);

    WriteBytes(tmp.Path("in/a.jpg"), "second version");
    Add(tmp.Path("in/a.jpg"));
    // This path names the same file as the row before it, so the two rows must yield one entry.
    Add(tmp.Path("in/../in/a.jpg"));
    ASSERT_TRUE(ZipOriginals(list, archive).written);

    // Two entries: the refreshed a.jpg, plus other.jpg carried over from the old archive.
    EXPECT_EQ(CentralDirectory(archive).size(), 2u);
    EXPECT_EQ(Extract(archive, Name("in/a.jpg")), "second version");
    EXPECT_EQ(Extract(archive, Name("in/other.jpg")), "kept");
    EXPECT_TRUE(ArchiveTestsGood(archive));
}

TEST_F(ZipTest, NoExistingSourceWritesNothing) {
    Add(tmp.Path("in/deleted.jpg"));
    EXPECT_FALSE(ZipOriginals(list, tmp.Path("new.zip")).written);
    EXPECT_FALSE(fs::exists(tmp.Path("new.zip")));

    WriteBytes(tmp.Path("in/x.jpg"), "x");
    ASSERT_TRUE(ZipFiles({tmp.Path("in/x.jpg")}, tmp.Path("old.zip")).written);
    const std::string before = ReadBytes(tmp.Path("old.zip"));
    // With no source left, the existing archive must stay byte for byte as it was.
    EXPECT_FALSE(ZipOriginals(list, tmp.Path("old.zip")).written);
    EXPECT_EQ(ReadBytes(tmp.Path("old.zip")), before);
}

// Every failure names the archive and leaves what was there before as it
// was, with no temporary file left beside it.
TEST_F(ZipTest, FailuresLeaveTheOldArchiveIntact) {
    WriteBytes(tmp.Path("in/a.jpg"), "old content");
    fs::create_directories(tmp.Path("out"));
    const std::string archive = tmp.Path("out/backup.zip");
    ASSERT_TRUE(ZipFiles({tmp.Path("in/a.jpg")}, archive).written);
    const std::string before = ReadBytes(archive);
    WriteBytes(tmp.Path("out/notes.zip"), "these are notes, not an archive");
    WriteBytes(tmp.Path("out/file"), "a file where a folder should be");

    // Two incompressible 300000-byte sources make the archive outgrow the 100000-byte limit used
    // below.
    WriteBytes(tmp.Path("in/a.jpg"), Incompressible(300000));
    WriteBytes(tmp.Path("in/b.jpg"), Incompressible(300000));
    const std::vector<std::string> sources = {tmp.Path("in/a.jpg"), tmp.Path("in/b.jpg")};
    auto expectFailure = [&](const std::string& target) {
        try {
            ZipFiles(sources, target);
            ADD_FAILURE() << "no error for " << target;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
    };
    expectFailure(tmp.Path("out/notes.zip"));
    EXPECT_EQ(ReadBytes(tmp.Path("out/notes.zip")), "these are notes, not an archive");
    expectFailure(tmp.Path("out/file/backup.zip"));
    expectFailure(tmp.Path("out/no such folder/backup.zip"));

    {  // A full disk: writes beyond 100 kB fail.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead
        // of ending the process.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 100000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        expectFailure(archive);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_TRUE(ArchiveTestsGood(archive));
    EXPECT_EQ(Extract(archive, Name("in/a.jpg")), "old content");
    // No temporary file remains in the top folder.
    EXPECT_EQ(tmp.Entries(), (std::vector<std::string>{"in", "out"}));
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp.Path("out"))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"backup.zip", "file", "notes.zip"}));
}

// A stop while the archive is being written (Ctrl-C in the tool) ends the
// zipping with CancelledError: the old archive as it was, no temporary one.
TEST_F(ZipTest, AStopWhileWritingLeavesTheOldArchiveAndNoTemporary) {
    WriteBytes(tmp.Path("in/a.jpg"), "old content");
    const std::string archive = tmp.Path("backup.zip");
    ASSERT_TRUE(ZipFiles({tmp.Path("in/a.jpg")}, archive).written);
    const std::string before = ReadBytes(archive);
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(tmp.Path("in/" + std::to_string(i) + ".jpg"));
        // Four 400000-byte sources keep the writing long enough to report several progress steps.
        WriteBytes(sources.back(), Incompressible(400000));
    }
    std::stop_source stop;
    // Within this scope, a stop requested on stop is expected to end ZipFiles with CancelledError.
    const StopScope scope(stop.get_token());
    // Past one half the sources have been looked at and the writing runs.
    EXPECT_THROW(ZipFiles(sources, archive,
                          [&](double fraction) {
                              // Above 0.6 the test is past the halfway point, where the sources
                              // have been looked at and writing is under way.
                              if (fraction > 0.6) stop.request_stop();
                          }),
                 CancelledError);
    EXPECT_EQ(ReadBytes(archive), before);
    // Only the old archive and the input folder remain, with no temporary archive beside them.
    EXPECT_EQ(tmp.Entries(), (std::vector<std::string>{"backup.zip", "in"}));
}

}  // namespace
}  // namespace mirovane
