#include "core/batch/rename_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <system_error>

#include "core/batch/file_ops.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

// The folder entry a path names: its folder's device and inode and its file
// name, so that any spelling of the folder is recognised while two names of
// one file (hard links) stay apart. A folder that does not exist yet is
// known by the normal form of its path.
std::string EntryKey(const std::string& path) {
    const fs::path p(path);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + p.filename().string();
    std::error_code ec;
    const fs::path absolute = fs::absolute(p, ec);
    std::string key = "?";
    key += (ec ? p : absolute).lexically_normal().string();
    return key;
}

std::string FolderKey(const std::string& folder) {
    return EntryKey(folder + ".");
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class UnionFind {
public:
    explicit UnionFind(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), size_t{0}); }
    size_t Find(size_t i) {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void Join(size_t a, size_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<size_t> parent_;
};

// What must happen before a row writes its target: another row has read
// the file there (it is that row's source), or has written the same target
// before it (the later row's file is the one that stays).
struct Dependencies {
    std::vector<std::vector<int>> afterRead, afterWrite;  // row -> rows waiting for its read / write
    std::vector<int> waits;                               // row -> events it still waits for
};

// Refuses the rows that cannot be done: a move never replaces a file, so
// its target must be free or be the source of a move that goes ahead, and
// nothing replaces a file that a move has given its new name.
void RefuseImpossibleRows(std::vector<RenameRow>& rows, const std::vector<std::string>& sourceKey,
                          const std::vector<std::string>& targetKey) {
    auto active = [&](const RenameRow& r) { return !r.missing && !r.keep && r.problem.empty(); };
    std::map<std::string, int> firstReader, firstWriter;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (!active(rows[i])) continue;
        const auto [reader, newReader] = firstReader.emplace(sourceKey[i], i);
        if (!newReader && (rows[i].move || rows[reader->second].move))
            rows[i].problem = "its file is also the source of an earlier image, which renames it";
        const auto [writer, newWriter] = firstWriter.emplace(targetKey[i], i);
        if (!newWriter && rows[i].move)
            rows[i].problem = "\"" + rows[writer->second].source + "\" is renamed or copied to the same name first";
    }
    for (bool changed = true; changed;) {
        changed = false;
        std::set<std::string> movedAway;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (active(rows[i]) && rows[i].move) movedAway.insert(sourceKey[i]);
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            RenameRow& r = rows[i];
            if (!active(r) || !r.move || !EntryExists(r.target) || movedAway.count(targetKey[i])) continue;
            r.problem = "\"" + r.target + "\" exists and stays: a rename never replaces a file";
            changed = true;
        }
    }
    // A copy onto the new name of a renamed file would take the place of
    // that file, which has left its own name already.
    std::map<std::string, int> renamedTo;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (active(rows[i]) && rows[i].move) renamedTo.emplace(targetKey[i], i);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto renamed = renamedTo.find(targetKey[i]);
        if (active(rows[i]) && !rows[i].move && renamed != renamedTo.end())
            rows[i].problem = "\"" + rows[i].target + "\" is the new name of \"" + rows[renamed->second].source + "\"";
    }
}

// A name in the target's folder for setting the row's file aside: its own
// name with a suffix, taken by no file and by no other name of the plan.
std::string SetAsideName(const RenameRow& r, std::set<std::string>& taken) {
    const std::string base = r.folder + fs::path(r.source).filename().string() + ".mirovane-rename";
    for (int n = 1;; ++n) {
        std::string name = base;
        if (n > 1) name.append("-").append(std::to_string(n));
        if (!EntryExists(name) && taken.insert(EntryKey(name)).second) return name;
    }
}

// The steps of one group: a row whose target waits for nothing goes first
// (in list order among such rows); when every remaining row waits, the
// first one that another row waits for is set aside.
std::vector<RenameStep> OrderSteps(const std::vector<RenameRow>& rows, const std::vector<int>& group,
                                   Dependencies& deps, std::set<std::string>& taken) {
    using Kind = RenameStep::Kind;
    std::vector<RenameStep> steps;
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    std::set<int> remaining(group.begin(), group.end());
    std::map<int, std::string> setAside;  // row -> its temporary name
    for (int i : group)
        if (deps.waits[i] == 0) ready.push(i);
    auto release = [&](const std::vector<int>& waiting) {
        for (int w : waiting)
            if (--deps.waits[w] == 0) ready.push(w);
    };
    while (!remaining.empty()) {
        if (!ready.empty()) {
            const int i = ready.top();
            ready.pop();
            remaining.erase(i);
            const RenameRow& r = rows[i];
            const auto aside = setAside.find(i);
            if (aside != setAside.end()) {
                steps.push_back({Kind::Finish, i, aside->second, r.target});
            } else {
                steps.push_back({r.move ? Kind::Move : Kind::Copy, i, r.source, r.target});
                release(deps.afterRead[i]);
            }
            release(deps.afterWrite[i]);
            continue;
        }
        int chosen = -1;
        for (int i : remaining) {
            if (setAside.count(i)) continue;
            if (chosen < 0) chosen = i;
            if (!deps.afterRead[i].empty()) {
                chosen = i;
                break;
            }
        }
        const std::string temporary = SetAsideName(rows[chosen], taken);
        setAside.emplace(chosen, temporary);
        steps.push_back({Kind::SetAside, chosen, rows[chosen].source, temporary});
        release(deps.afterRead[chosen]);
    }
    return steps;
}

}  // namespace

RenamePlan PlanRenames(std::vector<RenameRow> rows) {
    const int n = static_cast<int>(rows.size());
    std::vector<std::string> sourceKey(n), targetKey(n);
    for (int i = 0; i < n; ++i) {
        sourceKey[i] = EntryKey(rows[i].source);
        targetKey[i] = EntryKey(rows[i].target);
    }
    RefuseImpossibleRows(rows, sourceKey, targetKey);
    auto active = [&](int i) { return !rows[i].missing && !rows[i].keep && rows[i].problem.empty(); };

    std::multimap<std::string, int> readers;
    for (int i = 0; i < n; ++i)
        if (active(i)) readers.emplace(sourceKey[i], i);
    Dependencies deps{std::vector<std::vector<int>>(n), std::vector<std::vector<int>>(n), std::vector<int>(n, 0)};
    UnionFind groups(n);
    std::map<std::string, int> lastWriter, mover;  // target -> row; folder -> a row moving a file in it
    for (int i = 0; i < n; ++i) {
        if (!active(i)) continue;
        const auto [first, end] = readers.equal_range(targetKey[i]);
        for (auto it = first; it != end; ++it) {
            rows[i].targetIsSource = true;
            deps.afterRead[it->second].push_back(i);
            ++deps.waits[i];
            groups.Join(i, it->second);
        }
        const auto [writer, firstWriter] = lastWriter.emplace(targetKey[i], i);
        if (!firstWriter) {
            deps.afterWrite[writer->second].push_back(i);
            ++deps.waits[i];
            groups.Join(i, writer->second);
            writer->second = i;
        }
        // The renames within a folder are undone together.
        if (rows[i].move) groups.Join(i, mover.emplace(FolderKey(rows[i].folder), i).first->second);
    }

    std::set<std::string> taken(targetKey.begin(), targetKey.end());
    taken.insert(sourceKey.begin(), sourceKey.end());
    std::map<size_t, std::vector<int>> members;  // the group's first row -> its rows
    for (int i = 0; i < n; ++i) members[groups.Find(i)].push_back(i);
    RenamePlan plan;
    for (auto& [first, group] : members) {
        RenameGroup g;
        g.rows = group;
        if (active(group.front())) g.steps = OrderSteps(rows, group, deps, taken);
        plan.groups.push_back(std::move(g));
    }
    plan.rows = std::move(rows);
    return plan;
}

RenamePlan PlanRenameOnly(const ImageList& list, int count, const Settings& runSettings,
                          const std::function<bool(int)>& wanted) {
    Settings settings(runSettings);
    settings.SetSettingText("imageformat", "As Is");
    const bool changer = settings.SettingChecked("filenamechangeruse");
    const bool overwrite = settings.SettingChecked("overwritefile");
    std::vector<RenameRow> rows;
    for (int i = 0; i < count; ++i) {
        if (wanted && !wanted(i)) continue;
        const ImageEntry entry = list.Row(i);
        RenameRow r;
        r.row = i;
        r.source = entry.SourcePath();
        r.newName = changer ? BuildOutputName(r.source, i, "new", settings) : entry.Col_NewFilename;
        r.folder = DestinationFolder(entry, settings);
        r.target = r.folder + r.newName;
        std::error_code ec;
        r.missing = !fs::exists(fs::status(r.source, ec));  // a link to nothing is missing too
        r.sameFolder = CollapseDelimiters(entry.Col_FilePath) == r.folder;
        r.move = r.sameFolder && overwrite;
        if (!IsSingleFileName(r.newName))
            r.problem = "\"" + r.newName + "\" is not a file name of its own";
        else
            r.keep = !r.missing && SameFile(r.source, r.target);
        rows.push_back(std::move(r));
    }
    return PlanRenames(std::move(rows));
}

}  // namespace mirovane
