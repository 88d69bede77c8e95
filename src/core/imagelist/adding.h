#pragma once
// Adding images to the list: chosen files, a folder search, and a drop of
// files and folders. Each way appends one row per accepted image at the end
// of the list (never removing, reordering or de-duplicating) and writes its
// status lines through `log`, newest last in the order written.
//
// A stop requested through the thread's stop token (core/common/cancel.h)
// ends a search or an adding with CancelledError; the rows already handed
// to the sink stay.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mirovane {

class ImageList;
struct ImageEntry;

using AddingLog = std::function<void(const std::string& line)>;
// Where the made rows go, one by one in list order: the list itself, or a
// window that takes them over from a worker thread in batches.
using RowSink = std::function<void(ImageEntry entry)>;

// True when the file name ends in the extension of a format the programs
// read (the list of image formats), case ignored.
bool IsSupportedImageName(const std::string& name);
// True for .jpg, .jpeg and .jpe, case ignored.
bool IsJpegName(const std::string& name);

// The orientation text for a file's EXIF orientation tag, read from the
// file's parameters only (its pixels are never decoded). "As Is" when the
// tag is missing or the file cannot be read.
std::string ExifOrientationOf(const std::string& path);

// What a folder search passed over that a user may want to hear of.
struct PassedOver {
    std::vector<std::string> files;  // plain files whose names no reader takes
    // Folders that could not be read (`root` included), with the system's reason.
    std::vector<std::pair<std::string, std::string>> folders;
};

// Full paths of the matching files below `root`: the files of a folder in
// name order, then each subfolder completely (depth first) when
// `includeSubfolders`. Unreadable folders, symbolic links to folders and
// anything that is not a plain file (pipes, devices) are passed over. An
// empty result when `root` is not a folder. Files whose names no reader
// takes and folders that cannot be read are added to `passedOver` when it
// is given.
std::vector<std::string> SearchFolder(const std::string& root, bool includeSubfolders,
                                      PassedOver* passedOver = nullptr);

// Load Files: every path becomes a row with its own folder as both
// Col_FilePath and Col_ActualPath. Returns the number of rows added.
int AddFiles(ImageList& list, const std::vector<std::string>& files, bool useExifOrientation,
             const AddingLog& log = {});

// Load Folders: searches `root` and appends a row per found file, with
// Col_ActualPath = the search root. Returns the number of rows added.
// What the search passes over is added to `passedOver` when given.
int AddFolder(ImageList& list, const std::string& root, bool includeSubfolders, bool useExifOrientation,
              const AddingLog& log = {}, PassedOver* passedOver = nullptr);

// A drop of files and folders: accepted files first, in drop order, then the
// dropped folders searched one after the other. A dropped JPEG always gets
// its EXIF orientation; other files when `useExifOrientation`. Returns the
// number of rows added.
int AddDropped(ImageList& list, const std::vector<std::string>& paths, bool includeSubfolders, bool useExifOrientation,
               const AddingLog& log = {});

// The same three ways handing their rows to `sink` instead of a list.
int AddFiles(const RowSink& sink, const std::vector<std::string>& files, bool useExifOrientation,
             const AddingLog& log = {});
int AddFolder(const RowSink& sink, const std::string& root, bool includeSubfolders, bool useExifOrientation,
              const AddingLog& log = {}, PassedOver* passedOver = nullptr);
int AddDropped(const RowSink& sink, const std::vector<std::string>& paths, bool includeSubfolders,
               bool useExifOrientation, const AddingLog& log = {});

}  // namespace mirovane
