#pragma once
// Output naming and placement: the filename changer and the destination folder.

#include <string>
#include <vector>

namespace mirovane {

class Settings;
class ImageList;
struct ImageEntry;

// The output name for `target` (a file name) of `row`, by `mode`: "new",
// "old", "newnoext" or "oldnoext". Depends only on its arguments and the
// settings. ConversionError when numbering needs a non-integer
// `startnumber` or `NumberOfDigits`.
std::string BuildOutputName(const std::string& target, int row, const std::string& mode, const Settings& settings);

// The name a full run gives BuildOutputName for a row: its new name, or its
// file name when the new name is blank, with ".jpg" added when it has no
// extension.
std::string RunTargetName(const std::string& newFilename, const std::string& filename);

// `value` in decimal, padded with leading zeros to `NumberOfDigits` (the
// zeros go before a minus sign; longer numbers are not cut).
std::string FormatSequenceNumber(long long value, const Settings& settings);

// The folder a row's output goes into (ends in "/"). Doubled delimiters,
// such as the joint of "[Source Folder]/" with a row's folder, count as one.
std::string DestinationFolder(const ImageList& list, int row, const Settings& settings);
// The same for a copy of a row.
std::string DestinationFolder(const ImageEntry& entry, const Settings& settings);

// The token of the save-folder box that stands for a row's own folder.
extern const char* const kSourceFolderToken;  // "[Source Folder]"

// Folder texts compared the way the rename-only run does: exactly, letter
// case included, with runs of "/" counting as one.
std::string CollapseDelimiters(const std::string& path);

// The save-folder box's list and text. The list always begins with an empty
// entry and "[Source Folder]/", followed by at most six chosen folders.
struct SaveFolderBox {
    std::vector<std::string> items = {"", "[Source Folder]/"};
    std::string text;

    // "Select Folder" answered with `folder`: adds it to the list unless an
    // entry already matches (case ignored), makes it the text with a trailing
    // "/", and drops the oldest chosen folder beyond eight entries.
    void FolderChosen(const std::string& folder);
    // The drop-down closed: a non-blank text gets a trailing "/".
    void ListClosed();
    // "Clear List": back to the two fixed entries; the text stays.
    void ClearList();
};

}  // namespace mirovane
