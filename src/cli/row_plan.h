#pragma once
// What the run will do with each row, worked out before it starts: the path
// it writes, and whether it is skipped so that no file is lost silently.

#include <string>
#include <vector>

namespace mirovane {
class Settings;
class ImageList;
}  // namespace mirovane

namespace mirovane::cli {

struct Options;

enum class Skip {
    None,
    OtherShard,    // another --shard runs it; not reported
    SameTarget,    // an earlier row writes the same file
    OwnSource,     // the target is the row's own source
    OtherSource,   // a full run's target is the source of another row
    TargetExists,  // --no-clobber and the target is already there
};

struct RowPlan {
    std::string source;
    std::string target;
    bool move = false;  // the rename-only run moves the file instead of copying it
    Skip skip = Skip::None;
    int clashRow = -1;  // SameTarget: the earlier row; OtherSource: the row whose source it is
};

// The plan for every row of `list` under `settings` (the settings the run
// will use). ConversionError when a naming setting does not convert.
std::vector<RowPlan> PlanRows(const Settings& settings, const ImageList& list, const Options& options);

// Why a skipped row is skipped, for its "PATH: reason" line.
std::string SkipReason(const std::vector<RowPlan>& plan, int row);

// What --dry-run shows of a rename-only run: the file steps in the order
// the run does them ("SOURCE -> TARGET", through a temporary name where
// names go round in a ring), and each row that is skipped or cannot be done
// with its reason, all in the order of the rows they begin with. Counts the
// rows the run cannot do in `cannotBeDone`.
std::vector<std::string> RenamePlanLines(const Settings& settings, const ImageList& list,
                                         const std::vector<RowPlan>& plan, int& cannotBeDone);

}  // namespace mirovane::cli
