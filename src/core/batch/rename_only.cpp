// The rename-only run: each source file is copied, or renamed in place, to
// its new name in its destination folder, without decoding anything. The
// steps of all rows are planned before the first one (rename_plan.h), so
// that renaming a folder in place completes; rows are reported in list
// order within each group of rows that are done together.

#include <algorithm>
#include <optional>

#include "core/batch/rename_plan.h"
#include "core/batch/rename_steps.h"
#include "core/batch/run_driver.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

std::string RenameStage(const RenameRow& r) {
    return "Error Renaming " + r.newName;
}

}  // namespace

// The stop test runs only between groups, so a group once begun is carried through or undone as a
// whole. A stop is reported at the group's first row.
void BatchRunner::RunRenameOnly() {
    BeginRun();
    const std::shared_ptr<const Settings> settings = settings_.Snapshot();
    const RenamePlan plan = PlanRenameOnly(list_, summary_.rows, *settings, rowFilter_);
    RenameStepOptions options;
    options.retainTime = settings->SettingChecked("retainorgdatetime");
    options.replaceExisting = replaceExisting_;
    options.pending = &pending_;
    const bool changer = settings->SettingChecked("filenamechangeruse");
    for (const RenameGroup& group : plan.groups) {
        // Group members are indexes into plan.rows, so the list row is looked up through them.
        const int first = plan.rows[group.rows.front()].row;
        if (StopRequested()) {
            StopSeen(first, false, first);
            return;
        }
        observer_.Progress(first, summary_.rows);
        RenameGroupOf(plan, group, options, changer);
    }
}

// Runs the group's steps until one throws, then either undoes what was done or marks it done.
// Afterwards every row of the group is reported, including rows that had no step: missing, kept or
// refused while planning.
void BatchRunner::RenameGroupOf(const RenamePlan& plan, const RenameGroup& group, const RenameStepOptions& options,
                                bool changer) {
    RenameSteps steps(options);
    int failedAt = -1;  // index into plan.rows of the row whose step failed
    std::optional<CoreError> failure;
    for (size_t s = 0; s < group.steps.size() && !failure; ++s) {
        const RenameStep& step = group.steps[s];
        try {
            steps.Do(step, plan.rows[step.row], s + 1 == group.steps.size());
        } catch (...) {
            // This is an index into plan.rows, the same kind of value as the entries of group.rows
            // compared below.
            failedAt = step.row;
            failure = CurrentError();
        }
    }
    std::string undoProblems;
    if (failure)
        undoProblems = steps.Undo();
    else
        steps.Done();

    for (const int index : group.rows) {
        const RenameRow& r = plan.rows[index];
        if (r.missing) {
            // No step touched a missing source, so its Missing error is built here from ENOENT.
            const std::error_code missing(ENOENT, std::generic_category());
            RowError(r.row, CoreError(ErrorKind::Missing, missing.message(), r.source, missing));
            continue;
        }
        // The new name goes back into the list even when the row failed or was undone.
        if (changer) list_.SetField(r.row, Column::Col_NewFilename, r.newName);
        if (!r.problem.empty()) {
            RowError(r.row, FileError(r.problem, r.target).InStage(RenameStage(r)));
        } else if (index == failedAt) {
            CoreError error = failure->AboutPath(r.target);
            if (!undoProblems.empty())
                error = CoreError(error.Kind(), error.Reason() + "; not every step could be undone: " + undoProblems,
                                  error.Path(), error.SystemError());
            RowError(r.row, error.InStage(RenameStage(r)));
        } else if (failure) {
            const std::string& culprit = plan.rows[failedAt].source;
            const std::string reason = undoProblems.empty()
                                           ? "undone: renaming \"" + culprit +
                                                 "\" failed, so the files it goes with "
                                                 "are left as they were"
                                           : "renaming \"" + culprit + "\" failed, and not every step could be undone";
            RowError(r.row, FileError(reason, r.source).InStage(RenameStage(r)));
        } else {
            SetAfilename(r.target);
            log_.Add("Rename " + r.source + " to " + r.newName);
            ++summary_.written;
            observer_.RowWritten(r.row, r.target, 0, 0);
            // pnow only moves forward. For example, after group {0, 5} sets it to 6, a later group
            // holding row 2 would give 3, and the max keeps 6.
            pnow_ = std::max(pnow_.load(), r.row + 1);
            log_.Trim();
        }
    }
}

}  // namespace mirovane
