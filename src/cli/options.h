#pragma once
// The command line of mirovane-batch.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mirovane::cli {

struct Options {
    std::vector<std::string> paths;
    std::string output;
    bool outputGiven = false;
    std::string profile;
    std::vector<std::pair<std::string, std::string>> sets;  // in the order given
    bool stored = false;
    std::string saveProfile;
    std::string zipOriginals;  // archive to back the sources up into
    std::string contactSheet;  // PDF file for the run's contact sheet
    bool renameOnly = false;
    bool exifOrientation = false;
    bool fastShrink = false;
    bool noSubfolders = false;
    bool dryRun = false;
    bool listSettings = false;
    bool quiet = false;
    bool verbose = false;
    bool version = false;
    bool help = false;

    // Short forms of common settings; empty when not given.
    std::string fit, scale, quality, format, number;
    std::optional<std::string> prefix, suffix;
    bool keepTree = false;
    std::string sort = "none";  // "name", "date" or "none"

    // What may be replaced: by default a target written twice in one run or
    // a target that is its own source is skipped; --overwrite allows both,
    // --no-clobber also skips targets that already exist.
    bool overwrite = false;
    bool noClobber = false;

    // --jobs N: rows processed at once; 0 for one per core.
    int jobs = 0;
    // --shard K/N: only the rows whose index is K modulo N.
    int shardIndex = 0;
    int shardCount = 1;

    std::string report;  // JSON lines file, "-" for standard output

    std::string generateDoc;  // a folder to write the manual page and completion into, then exit
};

// A command line that cannot be used; the text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of a command line, from the option table; UsageError when it
// cannot be used (an unknown option gets a suggestion).
Options ParseOptions(int argc, char** argv);

}  // namespace mirovane::cli
