#pragma once
// Copies of one large picture: work over them (a run, the contact sheet,
// thumbnails) lasts long enough to act while it goes on.

#include <QStringList>
#include <filesystem>
#include <string>

#include "core/batch/test_files.h"

namespace mirovane::testing {

// `count` copies "p<i><ext>" of one picture of `width` x `height` in the
// format `ext` names.
inline QStringList Copies(const TempFolder& tmp, const std::string& ext, int width, int height, int count) {
    const std::string first = tmp.Path("photo" + ext);
    WriteImage(first, width, height);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // Built piece by piece: GCC 12 warns wrongly about a chain of + on a temporary.
        std::string name = "p";
        name += std::to_string(i);
        name += ext;
        std::filesystem::copy_file(first, tmp.Path(name));
        files << QString::fromStdString(tmp.Path(name));
    }
    return files;
}

inline QStringList ManyLargeFiles(const TempFolder& tmp, int count = 40) {
    return Copies(tmp, ".png", 1600, 1200, count);
}

}  // namespace mirovane::testing
