#include "core/batch/rename_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/batch/file_ops.h"
#include "core/batch/pending_sources.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetAsideName = "temp.del";

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

[[noreturn]] void Fail(const std::string& what, int error) {
    throw FileError(what + ": " + std::strerror(error), {}, std::error_code(error, std::generic_category()));
}

// Another folder: the finished copy replaces an existing target in one step,
// so the target always holds the old file or the complete copy. That needs
// no "temp.del" to keep the old file meanwhile, but a file of that name in
// the folder still fails the row, as setting the target aside onto it would,
// and stays as it is.
void CheckOtherFolderTarget(const std::string& target, const std::string& folder) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status)) return;
    if (fs::is_directory(status)) throw FileError("Cannot replace the folder \"" + target + "\" with a file");
    const std::string setAside = folder + kSetAsideName;
    if (EntryExists(setAside)) throw FileError("Cannot set \"" + target + "\" aside: \"" + setAside + "\" exists");
}

// Keeps the file at `path` under a second name beside it, so that an undo
// can put it back. A hard link leaves `path` in place (`stillThere`); where
// the file system has none, the file is renamed and `path` is free.
std::string KeepAside(const std::string& path, bool& stillThere) {
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + ".mirovane-kept";
        if (n > 1) name.append("-").append(std::to_string(n));
        if (::link(path.c_str(), name.c_str()) == 0) {
            stillThere = true;
            return name;
        }
        if (errno == EEXIST) continue;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            stillThere = false;
            return name;
        }
        if (errno != EEXIST) Fail("Cannot keep \"" + path + "\" for an undo", errno);
    }
    Fail("Cannot keep \"" + path + "\" for an undo", EEXIST);
}

// Puts a file kept by KeepAside back after the step that was to replace it
// failed.
void PutBack(const std::string& kept, const std::string& path, bool stillThere) {
    if (stillThere)
        ::unlink(kept.c_str());
    else
        ::rename(kept.c_str(), path.c_str());
}

void Move(const std::string& from, const std::string& to) {
    RenameNoReplace(from, to);
    SyncFolder(FolderOf(to));
}

}  // namespace

void RenameSteps::Do(const RenameStep& step, const RenameRow& row, bool last) {
    using Kind = RenameStep::Kind;
    const bool toTarget = step.kind == Kind::Copy || step.kind == Kind::Finish;
    if (toTarget && !row.move) {
        if (!row.targetIsSource && options_.pending) options_.pending->Guard(step.to, row.row);
        if (!row.sameFolder) CheckOtherFolderTarget(step.to, row.folder);
    }
    if (row.move || step.kind == Kind::Move) {
        Move(step.from, step.to);
        done_.push_back({Undoable::Kind::Moved, step.to, step.from});
    } else if (step.kind == Kind::Finish) {
        Place(step.from, step.to, !last);
    } else {
        Copy(row, step.to, !last && step.kind == Kind::Copy);
    }
}

void RenameSteps::Copy(const RenameRow& row, const std::string& to, bool keepOld) {
    CreateFolders(row.folder);
    NewFile copy = CopyToNewFile(row.source, row.folder);
    if (options_.retainTime) copy.SetWriteTime(FileWriteTime(row.source));
    if (!EntryExists(to)) {
        copy.Commit(to, options_.replaceExisting);
        done_.push_back({Undoable::Kind::Created, to, {}});
        return;
    }
    if (!keepOld || !options_.replaceExisting) {
        copy.Commit(to, options_.replaceExisting);
        return;
    }
    bool stillThere = false;
    const std::string kept = KeepAside(to, stillThere);
    try {
        copy.Commit(to, stillThere);
    } catch (...) {
        PutBack(kept, to, stillThere);
        throw;
    }
    done_.push_back({Undoable::Kind::Replaced, to, kept});
}

void RenameSteps::Place(const std::string& from, const std::string& to, bool keepOld) {
    if (!EntryExists(to) || !options_.replaceExisting) {
        Move(from, to);
        done_.push_back({Undoable::Kind::Moved, to, from});
        return;
    }
    bool stillThere = false;
    const std::string kept = keepOld ? KeepAside(to, stillThere) : std::string();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        if (!kept.empty()) PutBack(kept, to, stillThere);
        Fail("Cannot rename \"" + from + "\" to \"" + to + "\"", error);
    }
    SyncFolder(FolderOf(to));
    if (!kept.empty()) done_.push_back({Undoable::Kind::Replaced, to, kept});
}

std::string RenameSteps::Undo() {
    std::string problems;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        try {
            switch (it->kind) {
                case Undoable::Kind::Moved:
                    Move(it->path, it->other);
                    break;
                case Undoable::Kind::Created:
                    if (::unlink(it->path.c_str()) != 0 && errno != ENOENT)
                        Fail("Cannot remove \"" + it->path + "\"", errno);
                    break;
                case Undoable::Kind::Replaced:
                    if (::rename(it->other.c_str(), it->path.c_str()) != 0)
                        Fail("Cannot put \"" + it->other + "\" back as \"" + it->path + "\"", errno);
                    break;
            }
            SyncFolder(FolderOf(it->path));
        } catch (const std::exception& e) {
            problems += (problems.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    done_.clear();
    return problems;
}

void RenameSteps::Done() {
    for (const Undoable& u : done_)
        if (u.kind == Undoable::Kind::Replaced) ::unlink(u.other.c_str());
    done_.clear();
}

}  // namespace mirovane
