#pragma once
// Copies of one large picture: work over them (a run, the contact sheet)
// lasts long enough to act while it goes on.

#include <QStringList>
#include <filesystem>
#include <string>

#include "core/batch/test_files.h"

namespace mirovane::testing {

inline QStringList ManyLargeFiles(const TempFolder& tmp, int count = 40) {
    WriteImage(tmp.Path("large.png"), 1600, 1200);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const std::string name = tmp.Path("p" + std::to_string(i) + ".png");
        std::filesystem::copy_file(tmp.Path("large.png"), name);
        files << QString::fromStdString(name);
    }
    return files;
}

}  // namespace mirovane::testing
