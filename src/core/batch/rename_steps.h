#pragma once
// The file steps of a rename-only group (core/batch/rename_plan.h), each
// noted so that the group can be undone: a step that fails leaves nothing
// of itself behind, and the steps before it are undone last first. A file
// a step replaces is kept under a second name until the group is through.

#include <string>
#include <vector>

#include "core/batch/rename_plan.h"

namespace mirovane {

class PendingSources;

// How the steps of one run are done.
struct RenameStepOptions {
    bool retainTime = false;                  // copies take their source's last-write time
    bool replaceExisting = true;              // false: a copy never replaces a file that is there
    const PendingSources* pending = nullptr;  // sources of later rows outside the plan stay
};

class RenameSteps {
public:
    explicit RenameSteps(RenameStepOptions options) : options_(options) {}

    // Does `step` of `row`; FileError (nothing of the step done) when it fails.
    // `last`: no step of the group follows, so nothing needs keeping for an undo.
    void Do(const RenameStep& step, const RenameRow& row, bool last);
    // Undoes the steps done, last first. Returns what could not be undone
    // (empty when everything was).
    std::string Undo();
    // The group went through: the kept files are removed.
    void Done();

private:
    struct Undoable {
        enum class Kind { Moved, Created, Replaced } kind;
        std::string path, other;  // Moved: from; Replaced: where the old file is kept
    };
    void Copy(const RenameRow& row, const std::string& to, bool keepOld);
    void Place(const std::string& from, const std::string& to, bool keepOld);

    RenameStepOptions options_;
    std::vector<Undoable> done_;
};

}  // namespace mirovane
