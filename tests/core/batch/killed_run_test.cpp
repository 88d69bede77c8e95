// kill -9 at random moments of a full run and of two rename-only runs (into
// another folder, and beside the sources). Whenever the process dies: no
// temporary file is left, every final name holds its old or its new complete
// file, and every source is intact.
//
// The runs happen in a child: this program started again with
// "--run-in FOLDER".
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "core/batch/run_driver.h"
#include "core/batch/test_files.h"
#include "core/common/new_file.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

extern char** environ;

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Files = std::map<std::string, std::string>;  // relative path -> bytes
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSources = 4;

std::string Source(int i) {
    return "src/" + std::to_string(i) + ".png";
}

// The three runs, one after the other, on the tree below `root`.
void RunAll(const std::string& root) {
    Settings settings;
    ImageList list;
    RunObserver quiet;
    BatchRunner runner(settings, list, quiet);
    for (int i = 0; i < kSources; ++i) {
        ImageEntry e;
        e.Col_Filename = std::to_string(i) + ".png";
        e.Col_NewFilename = e.Col_Filename;
        e.Col_FilePath = root + "src/";
        e.Col_ActualPath = e.Col_FilePath;
        list.Append(e);
    }
    settings.SetSettingText("savefolder", root + "out/");
    runner.StartBatch();

    settings.SetSettingChecked("dofilenamechangeonly", true);
    settings.SetSettingText("savefolder", root + "ren/");
    runner.StartBatch();

    settings.SetSettingText("savefolder", "[Source Folder]/");
    settings.SetSettingChecked("filenamechangeruse", true);
    settings.SetSettingChecked("addprefixandsuffixonly", true);
    settings.SetSettingText("prefix", "c_");
    runner.StartBatch();
}

// Every file below `root` (links and other entries too), by relative path.
Files FilesBelow(const fs::path& root) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink()) files[fs::relative(e.path(), root).string()] = ReadBytes(e.path());
    return files;
}

void Lay(const TempFolder& tmp, const Files& files) {
    for (const auto& [path, bytes] : files) WriteBytes(tmp.Path(path), bytes);
}

pid_t StartRun(const TempFolder& tmp) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--run-in";
    std::string dir = tmp.Dir();
    char* argv[] = {self.data(), flag.data(), dir.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
    return pid;
}

bool EndedWell(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KilledRun, NoFileLostAndNothingLeftBehindWheneverTheProcessDies) {
    // The tree every trial starts from: the sources, and old files under some
    // of the names the runs write (so that replacing is exercised too).
    Files before;
    {
        TempFolder scratch;
        for (int i = 0; i < kSources; ++i) {
            testing::WriteImage(scratch.Path("s.png"), 160 + 16 * i, 120);
            before[Source(i)] = ReadBytes(scratch.Path("s.png"));
        }
    }
    before["out/0.png"] = "old output";
    before["out/2.png"] = "old output";
    before["ren/1.png"] = "old copy";
    before["ren/3.png"] = "old copy";
    before["src/c_0.png"] = "old copy beside the source";
    before["src/c_3.png"] = "old copy beside the source";

    // One uninterrupted run gives the new files and the time a run takes.
    Files after;
    Clock::duration runTime;
    {
        TempFolder tmp;
        Lay(tmp, before);
        const auto start = Clock::now();
        ASSERT_TRUE(EndedWell(StartRun(tmp)));
        runTime = Clock::now() - start;
        after = FilesBelow(tmp.Path());
        for (int i = 0; i < kSources; ++i) {
            const std::string name = std::to_string(i) + ".png";
            ASSERT_EQ(after.count("out/" + name), 1u);
            ASSERT_EQ(after["ren/" + name], before[Source(i)]);
            ASSERT_EQ(after["src/c_" + name], before[Source(i)]);
        }
        ASSERT_EQ(after.size(), 4u * kSources);
    }

    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 11 / 10);
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    int trials = 0, killed = 0, leftovers = 0;
    for (; trials < 30 && (trials < 8 || Clock::now() < deadline); ++trials) {
        const auto wait = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("killed " + std::to_string(wait.count()) + " us after the start");
        TempFolder tmp;
        Lay(tmp, before);
        const pid_t pid = StartRun(tmp);
        std::this_thread::sleep_for(wait);
        if (::kill(pid, SIGKILL) == 0) ++killed;
        ::waitpid(pid, nullptr, 0);

        const Files found = FilesBelow(tmp.Path());
        for (const auto& [name, bytes] : found) {
            if (before.count(name) || after.count(name)) continue;
            // Only a kill between linking a replacement under its hidden name
            // and renaming it over the old file leaves something, and that
            // is the complete new file, which the next run removes.
            const bool complete =
                std::any_of(after.begin(), after.end(), [&](const auto& f) { return f.second == bytes; });
            if (fs::path(name).filename().string().rfind(".mirovane-", 0) == 0 && complete)
                ++leftovers;
            else
                ADD_FAILURE() << "left behind: " << name;
        }
        for (const auto& [name, bytes] : after) {
            const auto got = found.find(name);
            const auto old = before.find(name);
            if (got == found.end()) {
                EXPECT_EQ(old, before.end()) << name << " was lost";
                continue;
            }
            const bool isOld = old != before.end() && got->second == old->second;
            EXPECT_TRUE(isOld || got->second == bytes) << name << " holds neither the old nor the new file";
        }
        for (const char* folder : {"src", "out", "ren"}) RemoveLeftovers(tmp.Path(folder));
        const Files cleaned = FilesBelow(tmp.Path());
        for (const auto& [name, bytes] : cleaned)
            if (!before.count(name) && !after.count(name)) ADD_FAILURE() << "not removed: " << name;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(killed, trials / 2) << "the runs ended before most kills";
}

}  // namespace
}  // namespace mirovane

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--run-in") {
        mirovane::RunAll(argv[2]);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
