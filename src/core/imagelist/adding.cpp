/*
 * Turns chosen files, searched folders and dropped paths into image-list rows, handed one at a
 * time to a RowSink; the ImageList overloads only wrap the list's Append as that sink. Folder
 * searches first collect sorted absolute names and then build the rows, reading the EXIF
 * orientation of JPEG names only when asked. Loops check for a stop request between entries. Each
 * entry point logs a start line and an "N Images Added" line through the optional log.
 */
#include "core/imagelist/adding.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/text.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 3> kJpegExtensions = {".jpg", ".jpeg", ".jpe"};

std::string LowerExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder name, so "a.d/photo" has no extension and
    // gives an empty string.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return AsciiLower(std::string_view(name).substr(dot));
}

template <size_t N>
bool ExtensionIn(const std::string& name, const std::array<const char*, N>& extensions) {
    const std::string ext = LowerExtension(name);
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

// The absolute folder of a path, ending in "/".
std::string FolderOf(const fs::path& file) {
    std::string folder = file.parent_path().string();
    // The result ends in '/' whether or not parent_path kept one, as it does for "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string AbsoluteFolder(const std::string& folder) {
    std::error_code ec;
    // lexically_normal folds "." and ".." parts as text, without following links.
    fs::path p = fs::absolute(fs::path(folder), ec).lexically_normal();
    std::string text = p.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

fs::path AbsoluteFile(const std::string& file) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(file), ec);
    // When the absolute path cannot be formed, the path is kept as given rather than failing the
    // add.
    return ec ? fs::path(file) : p.lexically_normal();
}

void Log(const AddingLog& log, const std::string& line) {
    if (log) log(line);
}

std::string AddedText(int count) {
    return std::to_string(count) + " Images Added";
}

void AppendRow(const RowSink& sink, const fs::path& file, const std::string& actualPath, std::string orientation,
               std::string caption) {
    ImageEntry entry;
    entry.Col_Filename = file.filename().string();
    entry.Col_NewFilename = entry.Col_Filename;
    entry.Col_Orientation = std::move(orientation);
    entry.Col_Caption = std::move(caption);
    // Col_FilePath is the file's own folder, while Col_ActualPath is the folder the caller passes:
    // the searched root for folder searches, and the file's folder otherwise.
    entry.Col_FilePath = FolderOf(file);
    entry.Col_ActualPath = actualPath;
    sink(std::move(entry));
}

// Rows from the found names of a folder search.
int AppendFound(const RowSink& sink, const std::vector<std::string>& found, const std::string& root,
                bool useExifOrientation) {
    for (const std::string& path : found) {
        // A stop request ends the adding between rows, and the rows already passed to the sink
        // stay.
        ThrowIfStopped();
        const bool lookUp = useExifOrientation && IsJpegName(path);
        AppendRow(sink, fs::path(path), root, lookUp ? ExifOrientationOf(path) : kOrientationAsIs, "[UseSettings]");
    }
    return static_cast<int>(found.size());
}

void SearchInto(const fs::path& folder, bool includeSubfolders, std::vector<std::string>& found,
                PassedOver* passedOver) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::vector<std::string> files, others;
    std::vector<fs::path> subfolders;
    // An iteration error ends the loop but keeps what was collected so far; the folder is then
    // reported below.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        ThrowIfStopped();
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            // A link to a folder could lead back up the tree; links to files are fine.
            if (entry.is_regular_file(typeError)) {
                if (IsSupportedImageName(entry.path().filename().string()))
                    files.push_back(entry.path().string());
                else
                    others.push_back(entry.path().string());
            }
            continue;
        }
        if (entry.is_directory(typeError)) {
            if (includeSubfolders) subfolders.push_back(entry.path());
        } else if (entry.is_regular_file(typeError)) {
            if (IsSupportedImageName(entry.path().filename().string()))
                files.push_back(entry.path().string());
            else
                others.push_back(entry.path().string());
        }
    }
    // Each folder's images are sorted and placed before those of its subfolders, which are then
    // searched in sorted order, giving a depth-first list.
    std::sort(files.begin(), files.end());
    if (passedOver) {
        std::sort(others.begin(), others.end());
        passedOver->files.insert(passedOver->files.end(), others.begin(), others.end());
        if (ec) {
            std::string name = folder.string();
            // The reported name loses a trailing slash, except for the root folder "/" itself.
            if (name.size() > 1 && name.back() == '/') name.pop_back();
            passedOver->folders.emplace_back(name, ec.message());
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    found.insert(found.end(), files.begin(), files.end());
    for (const fs::path& sub : subfolders) SearchInto(sub, includeSubfolders, found, passedOver);
}

}  // namespace

bool IsSupportedImageName(const std::string& name) {
    return FormatFromExtension(name) != FileFormat::Unknown;
}

bool IsJpegName(const std::string& name) {
    return ExtensionIn(name, kJpegExtensions);
}

std::string ExifOrientationOf(const std::string& path) {
    try {
        // Any failure to read the file or its EXIF data falls back to leaving the image as it is.
        return OrientationFromExif(LoadParameters(path).exif.orientation);
    } catch (const std::exception&) {
        return kOrientationAsIs;
    }
}

std::vector<std::string> SearchFolder(const std::string& root, bool includeSubfolders, PassedOver* passedOver) {
    std::vector<std::string> found;
    std::error_code ec;
    // A root that is not a folder, or cannot be checked, gives an empty list and nothing in
    // passedOver.
    if (!fs::is_directory(root, ec)) return found;
    SearchInto(fs::path(AbsoluteFolder(root)), includeSubfolders, found, passedOver);
    return found;
}

namespace {

RowSink SinkOf(ImageList& list) {
    // The sink holds the list by reference, and each ImageList overload uses it only during its
    // own call.
    return [&list](ImageEntry entry) { list.Append(std::move(entry)); };
}

}  // namespace

int AddFiles(ImageList& list, const std::vector<std::string>& files, bool useExifOrientation, const AddingLog& log) {
    return AddFiles(SinkOf(list), files, useExifOrientation, log);
}

int AddFolder(ImageList& list, const std::string& root, bool includeSubfolders, bool useExifOrientation,
              const AddingLog& log, PassedOver* passedOver) {
    return AddFolder(SinkOf(list), root, includeSubfolders, useExifOrientation, log, passedOver);
}

int AddDropped(ImageList& list, const std::vector<std::string>& paths, bool includeSubfolders, bool useExifOrientation,
               const AddingLog& log) {
    return AddDropped(SinkOf(list), paths, includeSubfolders, useExifOrientation, log);
}

int AddFiles(const RowSink& sink, const std::vector<std::string>& files, bool useExifOrientation,
             const AddingLog& log) {
    if (useExifOrientation && !files.empty()) Log(log, "Checking for EXIF Orientation ...");
    // Names are not checked here for existence or format: each one given becomes a row and is
    // counted.
    for (const std::string& file : files) {
        ThrowIfStopped();
        const fs::path path = AbsoluteFile(file);
        const bool lookUp = useExifOrientation && IsJpegName(file);
        AppendRow(sink, path, FolderOf(path), lookUp ? ExifOrientationOf(path.string()) : kOrientationAsIs,
                  "[UseSettings]");
    }
    const int added = static_cast<int>(files.size());
    Log(log, AddedText(added));
    return added;
}

int AddFolder(const RowSink& sink, const std::string& root, bool includeSubfolders, bool useExifOrientation,
              const AddingLog& log, PassedOver* passedOver) {
    Log(log, "Searching for Images...");
    const int added =
        AppendFound(sink, SearchFolder(root, includeSubfolders, passedOver), AbsoluteFolder(root), useExifOrientation);
    Log(log, AddedText(added));
    return added;
}

int AddDropped(const RowSink& sink, const std::vector<std::string>& paths, bool includeSubfolders,
               bool useExifOrientation, const AddingLog& log) {
    Log(log, "Searching for Images...");
    int added = 0;
    std::vector<std::string> folders;
    for (const std::string& dropped : paths) {
        std::error_code ec;
        // Folders are set aside and searched after every dropped file, so dropped files come first
        // in the list whatever the drop order.
        if (fs::is_directory(dropped, ec)) {
            folders.push_back(dropped);
        } else if (fs::is_regular_file(dropped, ec) && IsSupportedImageName(dropped)) {
            const fs::path path = AbsoluteFile(dropped);
            const bool lookUp = useExifOrientation || IsJpegName(dropped);
            AppendRow(sink, path, FolderOf(path), lookUp ? ExifOrientationOf(path.string()) : kOrientationAsIs, "");
            ++added;
        }
    }
    for (const std::string& folder : folders)
        added += AppendFound(sink, SearchFolder(folder, includeSubfolders), AbsoluteFolder(folder), useExifOrientation);
    Log(log, AddedText(added));
    return added;
}

}  // namespace mirovane
