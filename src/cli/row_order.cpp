/*
 * Puts an image list's rows in name or date order for --sort: each row is paired with a key and
 * its source path, the pairs are sorted, and the list is cleared and refilled in the new order.
 * Date keys come from the EXIF date taken, else from the file's write time in local time, written
 * in the same text form so both kinds compare as plain strings.
 */
#include "row_order.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/batch/file_ops.h"
#include "core/codecs/image_io.h"
#include "core/imagelist/image_list.h"

namespace mirovane::cli {

namespace {

// "YYYY:MM:DD HH:MM:SS", the way EXIF writes the date taken.
std::string DateTaken(const std::string& path) {
    try {
        const std::string taken = LoadParameters(path).exif.dateTimeOriginal;
        // Cameras without a set clock write blanks or zeros.
        if (taken.size() >= 19 && taken.compare(0, 4, "0000") != 0 && taken[0] != ' ') return taken.substr(0, 19);
    } catch (const std::exception&) {
    }
    // Falls back to the file's write time in the EXIF layout; with zero-padded fields, text order
    // matches time order.
    try {
        const struct timespec written = FileWriteTime(path);
        struct tm local {};
        localtime_r(&written.tv_sec, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
        return text;
    } catch (const std::exception&) {
        // A row whose date cannot be read gets an empty key, which sorts before every other key.
        return {};
    }
}

}  // namespace

void SortRows(ImageList& list, const std::string& mode) {
    if (mode != "name" && mode != "date") return;
    struct Keyed {
        std::string key, path;
        ImageEntry row;
    };
    std::vector<Keyed> rows;
    for (int i = 0; i < list.Count(); ++i) {
        ImageEntry row = list.Row(i);
        const std::string path = row.SourcePath();
        rows.push_back({mode == "date" ? DateTaken(path) : row.Col_Filename, path, std::move(row)});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.path < b.path; });
    list.ClearCommand();
    for (Keyed& k : rows) list.Append(std::move(k.row));
}

}  // namespace mirovane::cli
