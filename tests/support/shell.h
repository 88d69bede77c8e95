#pragma once
// Runs a shell command (an archive or PDF tool the tests check files with)
// and hands back its exit status and what it printed, stderr included.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace mirovane::testing {

struct ShellResult {
    int status = -1;
    std::string output;
};

inline ShellResult Shell(const std::string& command) {
    ShellResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace mirovane::testing
