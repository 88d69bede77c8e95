/*
 * Finds the rows whose full-run output path names a file that is some row's source. A first pass
 * records every source by device and inode. A second pass builds each row's output path and looks
 * up what already sits at that name.
 */
#include "core/batch/source_clashes.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

std::string RunOutputPath(const ImageEntry& entry, int row, const Settings& settings) {
    const std::string name =
        BuildOutputName(RunTargetName(entry.Col_NewFilename, entry.Col_Filename), row, "new", settings);
    return DestinationFolder(entry, settings) + name;
}

std::vector<SourceClash> RowsReplacingSources(const ImageList& list, const Settings& settings) {
    using FileId = std::pair<dev_t, ino_t>;
    const int count = list.Count();
    std::vector<ImageEntry> rows;
    std::multimap<FileId, int> sources;
    for (int row = 0; row < count; ++row) {
        rows.push_back(list.Row(row));
        const std::string source = rows.back().SourcePath();
        struct stat link {
        }, file{};
        // A link's own identity and its target's are both recorded, so an output over either one
        // clashes with the row.
        const bool hasLink = ::lstat(source.c_str(), &link) == 0;
        if (hasLink) sources.emplace(FileId{link.st_dev, link.st_ino}, row);
        if (::stat(source.c_str(), &file) == 0 &&
            (!hasLink || file.st_ino != link.st_ino || file.st_dev != link.st_dev))
            sources.emplace(FileId{file.st_dev, file.st_ino}, row);
    }
    std::vector<SourceClash> clashes;
    for (int row = 0; row < count; ++row) {
        struct stat st {};
        // Writing replaces what the name holds: a link there, not the file it leads to.
        if (::lstat(RunOutputPath(rows[row], row, settings).c_str(), &st) != 0) continue;
        const auto [first, end] = sources.equal_range({st.st_dev, st.st_ino});
        if (first == end) continue;
        // A multimap keeps equal keys in insertion order, so the default is the earliest row
        // sharing that source. The row itself wins when it is among them.
        SourceClash clash{row, first->second};
        for (auto it = first; it != end; ++it)
            if (it->second == row) clash.sourceRow = row;
        clashes.push_back(clash);
    }
    return clashes;
}

}  // namespace mirovane
