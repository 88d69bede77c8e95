#include "core/batch/pending_sources.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/common/errors.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

PendingSources::PendingSources(const ImageList& list, int rows) {
    for (int row = 0; row < rows; ++row) {
        const std::string source = list.Row(row).SourcePath();
        struct stat st {};
        // A source that is a link is read through the link: both the link and
        // the file it leads to must stay.
        if (::lstat(source.c_str(), &st) == 0) Add({st.st_dev, st.st_ino}, row);
        if (::stat(source.c_str(), &st) == 0) Add({st.st_dev, st.st_ino}, row);
    }
}

void PendingSources::Add(const FileId& id, int row) {
    auto [it, added] = lastRow_.emplace(id, row);
    if (!added) it->second = std::max(it->second, row);
}

bool PendingSources::IsPendingSource(const std::string& path, int row) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const auto it = lastRow_.find({st.st_dev, st.st_ino});
    return it != lastRow_.end() && it->second > row;
}

void PendingSources::Guard(const std::string& path, int row) const {
    if (IsPendingSource(path, row))
        throw FileError("Will not replace \"" + path + "\": it is the source of an image not processed yet");
}

}  // namespace mirovane
