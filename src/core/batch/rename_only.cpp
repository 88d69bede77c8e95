// The rename-only run: each source file is copied, or renamed in place, to
// its new name in its destination folder, without decoding anything.

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/batch/file_ops.h"
#include "core/batch/run_driver.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetAsideName = "temp.del";

// Puts `imageformat` back however the run ends.
class ImageFormatRestorer {
public:
    explicit ImageFormatRestorer(Settings& settings)
        : settings_(settings), saved_(settings.SettingText("imageformat")) {}
    ~ImageFormatRestorer() {
        try {
            settings_.SetSettingText("imageformat", saved_);
        } catch (...) {
        }
    }
    ImageFormatRestorer(const ImageFormatRestorer&) = delete;
    ImageFormatRestorer& operator=(const ImageFormatRestorer&) = delete;

private:
    Settings& settings_;
    std::string saved_;
};

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A move never replaces a file already at `to` (it may be another row's
// source); the row fails instead.
void MoveFile(const std::string& from, const std::string& to) {
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace flag.
        result = Exists(to) ? -1 : std::rename(from.c_str(), to.c_str());
    }
    if (result != 0) throw FileError("Cannot rename \"" + from + "\" to \"" + to + "\"");
}

// Another folder: an existing target is set aside as "temp.del" while the
// copy is made, deleted after it, and put back when the copy fails.
void CopyOverExisting(const std::string& source, const std::string& target, const std::string& folder) {
    if (!Exists(target)) {
        CopyFileReplacing(source, target);
        return;
    }
    const std::string setAside = folder + kSetAsideName;
    if (std::rename(target.c_str(), setAside.c_str()) != 0)
        throw FileError("Cannot set \"" + target + "\" aside as \"" + setAside + "\"");
    try {
        CopyFileReplacing(source, target);
    } catch (...) {
        std::rename(setAside.c_str(), target.c_str());
        throw;
    }
    std::error_code ec;
    fs::remove(setAside, ec);
}

}  // namespace

void BatchRunner::RunRenameOnly() {
    BeginRun();
    ImageFormatRestorer restorer(settings_);
    settings_.SetSettingText("imageformat", "As Is");
    for (int i = 0; i < summary_.rows; ++i)
        if (!RenameRow(i)) break;
}

bool BatchRunner::RenameRow(int i) {
    if (StopRequested()) {
        StopSeen(i, false, i);
        return false;
    }
    const ImageEntry entry = list_.Row(i);
    const std::string source = entry.SourcePath();
    observer_.Progress(i, summary_.rows);
    std::error_code ec;
    if (!fs::exists(fs::status(source, ec))) {  // a link to nothing is missing too
        const std::error_code missing(ENOENT, std::generic_category());
        RowError(i, CoreError(ErrorKind::Missing, missing.message(), source, missing));
        return true;
    }

    std::string newName = entry.Col_NewFilename;
    if (settings_.SettingChecked("filenamechangeruse")) {
        newName = BuildOutputName(source, i, "new", settings_);
        list_.SetField(i, Column::Col_NewFilename, newName);
    }
    const std::string folder = DestinationFolder(list_, i, settings_);
    const std::string target = folder + newName;
    const bool retainTime = settings_.SettingChecked("retainorgdatetime");
    const std::string stage = "Error Renaming " + newName;

    struct timespec sourceTime {};
    try {
        sourceTime = FileWriteTime(source);
        CreateFolders(folder);
        // A target that is the source itself is already where it should be.
        if (!SameFile(source, target)) {
            if (CollapseDelimiters(entry.Col_FilePath) == folder) {
                if (settings_.SettingChecked("overwritefile"))
                    MoveFile(source, target);
                else
                    CopyFileReplacing(source, target);
            } else {
                CopyOverExisting(source, target, folder);
            }
        }
    } catch (...) {
        RowError(i, CurrentError().AboutPath(target).InStage(stage));
        return true;
    }
    try {
        if (retainTime) SetFileWriteTime(target, sourceTime);
    } catch (...) {
        RowError(i, CurrentError().AboutPath(target).InStage(stage));
        return true;
    }
    SetAfilename(target);
    log_.Add("Rename " + source + " to " + newName);
    ++summary_.written;
    pnow_ = i + 1;
    log_.Trim();
    return true;
}

}  // namespace mirovane
