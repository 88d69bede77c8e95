/*
 * Works out each row's target path and skip reason before a batch run, then turns that plan into
 * skip messages and the dry-run listing of a rename-only run. PlanRows fills one RowPlan per list
 * row, and SkipReason and RenamePlanLines read that vector by row index, so they need a plan built
 * from the same list. Paths are compared in a normalized absolute form.
 */
#include "row_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "core/batch/file_ops.h"
#include "core/batch/rename_plan.h"
#include "core/batch/source_clashes.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"
#include "options.h"

namespace mirovane::cli {

namespace fs = std::filesystem;

namespace {

// Two spellings of one path compare equal ("a//b/./c" and "a/b/c").
std::string PathKey(const std::string& path) {
    // When the path cannot be made absolute, the given path is normalized as it stands.
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::vector<RowPlan> PlanRows(const Settings& runSettings, const ImageList& list, const Options& o) {
    // A copy, so the rename-only format change never reaches the caller's settings.
    Settings settings(runSettings);
    const bool renameOnly = settings.SettingChecked("dofilenamechangeonly");
    // The rename-only run keeps the source's extension.
    if (renameOnly) settings.SetSettingText("imageformat", "As Is");
    const bool overwriteFile = settings.SettingChecked("overwritefile");

    std::vector<RowPlan> plan(list.Count());
    std::map<std::string, int> writers;  // target -> first row writing it
    // A full run re-encodes: writing over any row's source loses an original.
    std::map<int, int> replacedSource;  // row -> the row whose source its target is
    if (!renameOnly)
        for (const SourceClash& clash : RowsReplacingSources(list, settings))
            replacedSource[clash.row] = clash.sourceRow;
    for (int i = 0; i < list.Count(); ++i) {
        const ImageEntry row = list.Row(i);
        RowPlan& p = plan[i];
        p.source = row.SourcePath();
        const std::string folder = DestinationFolder(list, i, settings);
        if (renameOnly)
            p.target =
                folder + (settings.SettingChecked("filenamechangeruse") ? BuildOutputName(p.source, i, "new", settings)
                                                                        : row.Col_NewFilename);
        else
            p.target = RunOutputPath(row, i, settings);
        // The normalized paths matching or SameFile reporting one file both count as the row's own
        // source.
        const bool ownSource = PathKey(p.source) == PathKey(p.target) || SameFile(p.source, p.target);
        // Moving is chosen only when the run overwrites, the target is not the source, and the
        // target folder equals the source's folder.
        p.move = renameOnly && overwriteFile && !ownSource && CollapseDelimiters(row.Col_FilePath) == folder;

        // Clashes are found over all rows, so that every shard skips the same ones.
        const auto [first, inserted] = writers.emplace(PathKey(p.target), i);
        const auto otherSource = replacedSource.find(i);
        // Checked in order: own source, another row's source, a target already taken, then an
        // existing file. --overwrite turns off the first three, but not the --no-clobber check.
        if (!o.overwrite && ownSource) {
            p.skip = Skip::OwnSource;
        } else if (!o.overwrite && otherSource != replacedSource.end()) {
            p.skip = Skip::OtherSource;
            p.clashRow = otherSource->second;
        } else if (!o.overwrite && !inserted) {
            p.skip = Skip::SameTarget;
            p.clashRow = first->second;
        } else if (o.noClobber && Exists(p.target)) {
            p.skip = Skip::TargetExists;
        }
        // Set last, so it replaces any clash reason; with shardIndex 1 and shardCount 3, rows 1, 4
        // and 7 are kept.
        if (i % o.shardCount != o.shardIndex) p.skip = Skip::OtherShard;
    }
    return plan;
}

std::string SkipReason(const std::vector<RowPlan>& plan, int row) {
    const RowPlan& p = plan[row];
    switch (p.skip) {
        case Skip::SameTarget:
            return "skipped: " + plan[p.clashRow].source + " is written to the same file " + p.target +
                   " (--overwrite lets the later row replace it)";
        case Skip::OwnSource:
            return "skipped: the target is the source file itself (--overwrite replaces it)";
        case Skip::OtherSource:
            return "skipped: the target is the source file of " + plan[p.clashRow].source +
                   ", another image (--overwrite replaces it)";
        case Skip::TargetExists:
            return "skipped: " + p.target + " already exists (--no-clobber)";
        // These give an empty reason, as nothing is reported for them.
        case Skip::None:
        case Skip::OtherShard:
            break;
    }
    return {};
}

std::vector<std::string> RenamePlanLines(const Settings& settings, const ImageList& list,
                                         const std::vector<RowPlan>& plan, int& cannotBeDone) {
    // cannotBeDone is only incremented here, so the caller sets its starting value.
    const int count = static_cast<int>(plan.size());
    const RenamePlan renames =
        PlanRenameOnly(list, count, settings, [&plan](int row) { return plan[row].skip == Skip::None; });
    std::vector<std::vector<std::string>> at(count);  // lines shown at a row's place in the list
    for (const RenameGroup& group : renames.groups) {
        // A group's lines go at the list row of its first member, so they appear at that row's
        // place.
        std::vector<std::string>& lines = at[renames.rows[group.rows.front()].row];
        for (const RenameStep& step : group.steps) lines.push_back(step.from + " -> " + step.to);
        for (const int index : group.rows) {
            const RenameRow& r = renames.rows[index];
            // A problem-free row marked keep or missing gets a plain line; a row with a problem
            // gets its reason and is counted.
            if (r.problem.empty() && (r.keep || r.missing)) lines.push_back(r.source + " -> " + r.target);
            if (r.problem.empty()) continue;
            lines.push_back(r.source + " -> " + r.target + " (cannot be done: " + r.problem + ")");
            ++cannotBeDone;
        }
    }
    // Skipped rows other than other-shard ones go at their own row, after any group lines already
    // there.
    for (int row = 0; row < count; ++row)
        if (plan[row].skip != Skip::None && plan[row].skip != Skip::OtherShard)
            at[row].push_back(plan[row].source + " -> " + plan[row].target + " (" + SkipReason(plan, row) + ")");
    std::vector<std::string> lines;
    for (const auto& rowLines : at) lines.insert(lines.end(), rowLines.begin(), rowLines.end());
    return lines;
}

}  // namespace mirovane::cli
