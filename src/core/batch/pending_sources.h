#pragma once
// The source files of the rows a run has not reached yet. No row may replace
// one of them: a numbered name that happens to equal a later row's source,
// or a save folder that holds the sources, would otherwise destroy that
// source before its row reads it. Files are known by device and inode, so
// any spelling of a path to the same file is recognised.

#include <sys/types.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace mirovane {

class ImageList;

class PendingSources {
public:
    PendingSources() = default;
    // The sources of rows 0 .. rows - 1 of `list`, as the files are now.
    PendingSources(const ImageList& list, int rows);

    // True when writing a file at `path` would replace the source of a row
    // after `row` (a link at `path` is what would be replaced, not the file
    // it leads to).
    bool IsPendingSource(const std::string& path, int row) const;
    // FileError naming `path` when it is.
    void Guard(const std::string& path, int row) const;

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct Hash {
        size_t operator()(const FileId& id) const { return std::hash<ino_t>()(id.inode) ^ (id.device << 1); }
    };
    void Add(const FileId& id, int row);

    std::unordered_map<FileId, int, Hash> lastRow_;  // the last row reading the file
};

}  // namespace mirovane
