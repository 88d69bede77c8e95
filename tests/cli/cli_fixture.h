#pragma once
// mirovane-batch run as a separate process on real files, its standard
// output and error caught in files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/batch/test_files.h"
#include "support/shell.h"
#include "support/temp_folder.h"

extern char** environ;

namespace mirovane::testing {

using Strings = std::vector<std::string>;

struct Result {
    int status = -1;
    std::string out, err;
    Strings Lines() const {
        Strings lines;
        size_t start = 0;
        for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(out.substr(start, nl - start));
        return lines;
    }
};

// Runs mirovane-batch with its output in files of `tmp`; `whileRunning` is
// called with the process id once it has started.
class Tool {
public:
    explicit Tool(const TempFolder& tmp) : tmp_(tmp) {
        // The per-user store of the tests lives in the temporary folder.
        ::setenv("MIROVANE_CONFIG_DIR", tmp.Path("config").c_str(), 1);
    }

    // Runs the tool through `launcher` (a program with its arguments, such
    // as one that changes the user) from now on.
    void Through(const Strings& launcher) { launcher_ = launcher; }

    pid_t Start(const Strings& args) {
        std::vector<std::string> argv = launcher_;
        argv.push_back(MIROVANE_BATCH_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (std::string& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Result Wait(pid_t pid) {
        Result r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        r.out = ReadBytes(OutPath());
        r.err = ReadBytes(ErrPath());
        return r;
    }

    Result Run(const Strings& args) { return Wait(Start(args)); }

    std::string Output() const { return ReadBytes(OutPath()); }

private:
    std::string OutPath() const { return tmp_.Path("stdout.txt"); }
    std::string ErrPath() const { return tmp_.Path("stderr.txt"); }
    const TempFolder& tmp_;
    Strings launcher_;
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// setpriv's arguments that run a program as the user nobody, when this
// process may (it is root) and can; empty otherwise.
inline Strings AsNobody() {
    const std::string setpriv = Shell("command -v setpriv").output;
    if (::geteuid() != 0 || setpriv.empty()) return {};
    const Strings launcher = {setpriv.substr(0, setpriv.find('\n')), "--reuid=65534", "--regid=65534",
                              "--clear-groups"};
    std::string command;
    for (const std::string& part : launcher) command += part + " ";
    return Shell(command + "true").status == 0 ? launcher : Strings{};
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        WriteImage(tmp.Path("in/a.png"), 16, 12);
        WriteImage(tmp.Path("in/sub/b.png"), 16, 12);
    }
    std::string In() const { return tmp.Path("in"); }
    std::string Out() const { return tmp.Path("out"); }

    TempFolder tmp;
    Tool tool{tmp};
};

}  // namespace mirovane::testing
