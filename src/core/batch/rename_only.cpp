// The rename-only run: each source file is copied, or renamed in place, to
// its new name in its destination folder, without decoding anything.

#include <filesystem>
#include <system_error>

#include "core/batch/file_ops.h"
#include "core/batch/pending_sources.h"
#include "core/batch/run_driver.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetAsideName = "temp.del";

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Another folder: the finished copy replaces an existing target in one step,
// so the target always holds the old file or the complete copy. That needs
// no "temp.del" to keep the old file meanwhile, but a file of that name in
// the folder still fails the row, as setting the target aside onto it would,
// and stays as it is.
void ReplaceInOtherFolder(NewFile& copy, const std::string& target, const std::string& folder) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) throw FileError("Cannot replace the folder \"" + target + "\" with a file");
        const std::string setAside = folder + kSetAsideName;
        if (Exists(setAside)) throw FileError("Cannot set \"" + target + "\" aside: \"" + setAside + "\" exists");
    }
    copy.Commit(target, true);
}

}  // namespace

std::shared_ptr<const Settings> BatchRunner::RenameSettings() const {
    // The run names its copies "As Is" whatever format the user has chosen;
    // the user's own setting is not touched.
    auto settings = std::make_shared<Settings>(settings_);
    settings->SetSettingText("imageformat", "As Is");
    return settings;
}

void BatchRunner::RunRenameOnly() {
    BeginRun();
    for (int i = 0; i < summary_.rows; ++i)
        if (!RenameRow(i)) break;
}

bool BatchRunner::RenameRow(int i) {
    if (StopRequested()) {
        StopSeen(i, false, i);
        return false;
    }
    if (rowFilter_ && !rowFilter_(i)) return true;
    const ImageEntry entry = list_.Row(i);
    const std::string source = entry.SourcePath();
    observer_.Progress(i, summary_.rows);
    std::error_code ec;
    if (!fs::exists(fs::status(source, ec))) {  // a link to nothing is missing too
        const std::error_code missing(ENOENT, std::generic_category());
        RowError(i, CoreError(ErrorKind::Missing, missing.message(), source, missing));
        return true;
    }

    const std::shared_ptr<const Settings> snapshot = RenameSettings();
    const Settings& settings = *snapshot;
    std::string newName = entry.Col_NewFilename;
    if (settings.SettingChecked("filenamechangeruse")) {
        newName = BuildOutputName(source, i, "new", settings);
        list_.SetField(i, Column::Col_NewFilename, newName);
    }
    const std::string folder = DestinationFolder(entry, settings);
    const std::string target = folder + newName;
    const bool retainTime = settings.SettingChecked("retainorgdatetime");
    const std::string stage = "Error Renaming " + newName;

    try {
        RequireSingleFileName(newName);
        CreateFolders(folder);
        // A target that is the source itself is already where it should be.
        if (!SameFile(source, target)) {
            const bool sameFolder = CollapseDelimiters(entry.Col_FilePath) == folder;
            if (sameFolder && settings.SettingChecked("overwritefile")) {
                // A move never replaces a file already at the target (it may
                // be another row's source); the row fails instead. A moved
                // file keeps its own time.
                RenameNoReplace(source, target);
                SyncFolder(folder);
            } else {
                NewFile copy = CopyToNewFile(source, folder);
                if (retainTime) copy.SetWriteTime(FileWriteTime(source));
                pending_.Guard(target, i);
                if (sameFolder)
                    copy.Commit(target, true);
                else
                    ReplaceInOtherFolder(copy, target, folder);
            }
        }
    } catch (...) {
        RowError(i, CurrentError().AboutPath(target).InStage(stage));
        return true;
    }

    SetAfilename(target);
    log_.Add("Rename " + source + " to " + newName);
    ++summary_.written;
    observer_.RowWritten(i, target, 0, 0);
    pnow_ = i + 1;
    log_.Trim();
    return true;
}

}  // namespace mirovane
