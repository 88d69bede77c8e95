// Files that take their name only when complete, unnamed or (where the file
// system cannot hold unnamed files) under a hidden temporary name.
#include "core/common/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/errors.h"
#include "support/temp_folder.h"

extern char** environ;

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Strings = std::vector<std::string>;

// Writes through the path, as the image writers do: they open it by name.
void WriteByName(const NewFile& file, const std::string& text) {
    FILE* f = std::fopen(file.WritePath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    ASSERT_EQ(std::fclose(f), 0);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class NewFileKinds : public ::testing::TestWithParam<bool> {
protected:
    bool unnamed() const { return GetParam(); }
    TempFolder tmp;
};

TEST_P(NewFileKinds, NothingShowsUntilCommittedAndADroppedFileLeavesNothing) {
    {
        NewFile file(tmp.Path(), unnamed());
        EXPECT_EQ(file.Unnamed(), unnamed());
        WriteByName(file, "half");
        EXPECT_EQ(tmp.Entries().size(), unnamed() ? 0u : 1u);
    }
    EXPECT_EQ(tmp.Entries(), Strings{});
}

struct CommitCase {
    const char* what;
    bool existing;  // a file "t.png" is there before
    bool replace;
    bool committed;
};

const CommitCase kCommitCases[] = {
    {"a new name", false, false, true},
    {"a new name, replacing allowed", false, true, true},
    {"an existing name replaced", true, true, true},
    {"an existing name kept", true, false, false},
};

TEST_P(NewFileKinds, CommitNamesTheCompleteFileAndReplacesOnlyWhenAsked) {
    for (const CommitCase& c : kCommitCases) {
        SCOPED_TRACE(c.what);
        const std::string target = tmp.Path("t.png");
        std::filesystem::remove(target);
        if (c.existing) {
            WriteBytes(target, "old");
            ::chmod(target.c_str(), 0640);
        }
        NewFile file(tmp.Path(), unnamed());
        WriteByName(file, "new");
        if (c.committed) {
            file.Commit(target, c.replace);
            // A replaced file keeps its permissions; a new one gets the usual ones.
            const mode_t umask = ::umask(022);
            ::umask(umask);
            EXPECT_EQ(ModeOf(target), c.existing ? 0640 : (0666 & ~umask));
        } else {
            EXPECT_THROW(file.Commit(target, c.replace), FileError);
        }
        EXPECT_EQ(ReadBytes(target), c.committed ? "new" : "old");
        EXPECT_EQ(tmp.Entries().size(), c.committed ? 1u : (unnamed() ? 1u : 2u));
    }
    EXPECT_EQ(tmp.Entries(), Strings{"t.png"});  // the uncommitted file went with its object
}

TEST_P(NewFileKinds, MovedFilesKeepTheirStateAndFailuresNameThePath) {
    NewFile first(tmp.Path(), unnamed());
    WriteByName(first, "moved");
    NewFile second = std::move(first);
    second.SetWriteTime({1262304000, 500000001});
    second.Commit(tmp.Path("m.jpg"), false);
    EXPECT_EQ(ReadBytes(tmp.Path("m.jpg")), "moved");
    struct stat st {};
    ::stat(tmp.Path("m.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1262304000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000001);

    // A name in a folder that does not exist.
    NewFile third(tmp.Path(), unnamed());
    try {
        third.Commit(tmp.Path("no/such/x.jpg"), true);
        ADD_FAILURE() << "committed into a missing folder";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(tmp.Path("no/such/x.jpg")), std::string::npos) << e.what();
    }
    EXPECT_THROW(NewFile(tmp.Path("missing"), unnamed()), FileError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewFileKinds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "TemporaryName"; });

TEST(RenameNoReplace, MovesToAFreeNameOnlyAndKeepsBothOtherwise) {
    TempFolder tmp;
    WriteBytes(tmp.Path("a"), "A");
    WriteBytes(tmp.Path("b"), "B");
    EXPECT_THROW(RenameNoReplace(tmp.Path("a"), tmp.Path("b")), FileError);
    EXPECT_EQ(ReadBytes(tmp.Path("a")), "A");
    EXPECT_EQ(ReadBytes(tmp.Path("b")), "B");
    RenameNoReplace(tmp.Path("a"), tmp.Path("c"));
    EXPECT_EQ(tmp.Entries(), (Strings{"b", "c"}));
}

TEST(NewFileLeftovers, TheFirstNamingInAFolderRemovesThoseOfProcessesThatAreGone) {
    TempFolder tmp;
    pid_t gone = 0;
    char* argv[] = {const_cast<char*>("true"), nullptr};
    ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string ofGone = ".mirovane-" + std::to_string(gone) + "-3.tmp";
    const std::string ofLiving = ".mirovane-" + std::to_string(::getppid()) + "-3.tmp";
    // The zip writer's archive in progress beside a hidden name goes with it.
    for (const std::string& name : {ofGone, ofLiving, ofGone + ".jpg", ofGone + ".Ab3xY9", std::string("photo.jpg")})
        WriteBytes(tmp.Path(name), "x");

    NewFile file(tmp.Path());
    file.Commit(tmp.Path("new.jpg"), false);
    Strings expected{ofGone + ".jpg", ofLiving, "new.jpg", "photo.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tmp.Entries(), expected);
}

// A process ended at once (a second Ctrl-C) takes the hidden names of its
// files in progress with it; what it committed stays. The files are still
// open when it ends: nothing unwinds.
TEST(NewFileLeftovers, RemovedByAProcessThatEndsAtOnce) {
    TempFolder tmp;
    WriteBytes(tmp.Path("old.jpg"), "old");
    EXPECT_EXIT(
        {
            NewFile done(tmp.Path(), false);
            WriteByName(done, "done");
            done.Commit(tmp.Path("done.jpg"), false);
            NewFile writing(tmp.Path(), false);
            WriteByName(writing, "half");
            NewFile unnamed(tmp.Path());
            WriteByName(unnamed, "half");
            RemoveTemporariesBeforeExit();
            std::_Exit(tmp.Entries().size() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(tmp.Entries(), (Strings{"done.jpg", "old.jpg"}));
    EXPECT_EQ(ReadBytes(tmp.Path("old.jpg")), "old");
}

}  // namespace
}  // namespace mirovane
