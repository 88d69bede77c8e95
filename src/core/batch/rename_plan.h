#pragma once
// The rename-only run's plan: every row's file step worked out before the
// first one, so that renaming a folder in place completes. Rows whose
// targets are other rows' sources are ordered so that each source is read
// (copied or moved away) before its name is written; a ring of such rows is
// broken by setting one file aside under a temporary name in its folder.
// Rows that depend on each other, and all the renames within one folder,
// form a group that the run does and, when a step fails, undoes as a whole.
// The end result of every row is the one its own step describes; only the
// order of the steps differs from the list order.

#include <functional>
#include <string>
#include <vector>

namespace mirovane {

class ImageList;
class Settings;

// One row of the run.
struct RenameRow {
    int row = 0;
    std::string source;
    std::string newName;  // the name in the destination folder
    std::string folder;   // the destination folder, ending in "/"
    std::string target;   // folder + newName
    bool move = false;    // renamed in its own folder instead of copied
    bool sameFolder = false;
    bool missing = false;         // no file at the source
    bool keep = false;            // the target is the source itself: nothing to do
    bool targetIsSource = false;  // the target is the source of another planned row
    std::string problem;          // why the row cannot be done; empty when it can
};

struct RenameStep {
    enum class Kind {
        Move,      // source -> target, never replacing a file
        Copy,      // a copy of source -> target, replacing a file there
        SetAside,  // source -> temporary (moved or copied): breaks a ring
        Finish,    // temporary -> target, once the target is free or read
    };
    Kind kind = Kind::Move;
    int row = 0;  // index into RenamePlan::rows
    std::string from, to;
};

// Rows done and undone as a whole: indices into RenamePlan::rows, in list
// order, and their steps in the order they are done.
struct RenameGroup {
    std::vector<int> rows;
    std::vector<RenameStep> steps;
};

struct RenamePlan {
    std::vector<RenameRow> rows;      // in list order
    std::vector<RenameGroup> groups;  // in the order of their first row
};

// The plan of a rename-only run over rows 0 .. count - 1 of `list` for which
// `wanted` is true (every row when it is empty), named with `settings`
// ("imageformat" taken as "As Is"). Looks at the files as they are now.
// ConversionError when a naming setting does not convert.
RenamePlan PlanRenameOnly(const ImageList& list, int count, const Settings& settings,
                          const std::function<bool(int row)>& wanted = {});

// Orders the rows' steps and groups them (the rows' `problem` and
// `targetIsSource` are filled in). For rows built by the caller.
RenamePlan PlanRenames(std::vector<RenameRow> rows);

}  // namespace mirovane
