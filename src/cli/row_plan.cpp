#include "row_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "core/batch/file_ops.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"
#include "options.h"

namespace mirovane::cli {

namespace fs = std::filesystem;

namespace {

// Two spellings of one path compare equal ("a//b/./c" and "a/b/c").
std::string PathKey(const std::string& path) {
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
    Settings settings(runSettings);
    const bool renameOnly = settings.SettingChecked("dofilenamechangeonly");
    // The rename-only run keeps the source's extension.
    if (renameOnly) settings.SetSettingText("imageformat", "As Is");
    const bool overwriteFile = settings.SettingChecked("overwritefile");

    std::vector<RowPlan> plan(list.Count());
    std::map<std::string, int> writers;  // target -> first row writing it
    for (int i = 0; i < list.Count(); ++i) {
        const ImageEntry row = list.Row(i);
        RowPlan& p = plan[i];
        p.source = row.SourcePath();
        std::string name;
        if (renameOnly)
            name = settings.SettingChecked("filenamechangeruse") ? BuildOutputName(p.source, i, "new", settings)
                                                                 : row.Col_NewFilename;
        else
            name = BuildOutputName(RunTargetName(row.Col_NewFilename, row.Col_Filename), i, "new", settings);
        const std::string folder = DestinationFolder(list, i, settings);
        p.target = folder + name;
        const bool ownSource = PathKey(p.source) == PathKey(p.target) || SameFile(p.source, p.target);
        p.move = renameOnly && overwriteFile && !ownSource && CollapseDelimiters(row.Col_FilePath) == folder;

        // Clashes are found over all rows, so that every shard skips the same ones.
        const auto [first, inserted] = writers.emplace(PathKey(p.target), i);
        if (!o.overwrite && ownSource) {
            p.skip = Skip::OwnSource;
        } else if (!o.overwrite && !inserted) {
            p.skip = Skip::SameTarget;
            p.clashRow = first->second;
        } else if (o.noClobber && Exists(p.target)) {
            p.skip = Skip::TargetExists;
        }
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
        case Skip::TargetExists:
            return "skipped: " + p.target + " already exists (--no-clobber)";
        case Skip::None:
        case Skip::OtherShard:
            break;
    }
    return {};
}

}  // namespace mirovane::cli
