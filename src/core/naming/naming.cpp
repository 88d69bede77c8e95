/*
 * Works out output file names and destination folders from the settings. BuildOutputName splits a
 * target into base and extension, takes the extension from `imageformat`, and builds the base from
 * the prefix, sequence number and suffix. It then applies smart replace and the case option, in
 * that order. DestinationFolder either substitutes the source-folder token or joins the save
 * folder with the row's path below its actual path, collapsing doubled "/". SaveFolderBox keeps
 * the folder list: two fixed entries, then recently chosen folders.
 */
#include "core/naming/naming.h"

#include <algorithm>
#include <climits>

#include "core/common/numbers.h"
#include "core/common/text.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

namespace mirovane {

const char* const kSourceFolderToken = "[Source Folder]";

namespace {

// At most eight entries: the two fixed ones at indexes 0 and 1 and up to six chosen folders, the
// oldest at index 2.
constexpr size_t kMaxSaveFolderItems = 8;
constexpr size_t kFirstChosenFolder = 2;

// The extension `imageformat` gives an output name; empty means "keep the
// target's own".
std::string FormatExtension(const std::string& format) {
    if (format == "JPEG") return ".jpg";
    if (format == "PNG") return ".png";
    if (format == "BMP") return ".bmp";
    if (format == "GIF") return ".gif";
    if (format == "TIFF") return ".tif";
    if (format == "JPEG 2000") return ".jp2";
    if (format == "WebP") return ".webp";
    return {};
}

// Position of the final extension's dot in a file name, or npos.
size_t ExtensionPos(const std::string& file) {
    // The whole string is searched, so callers also compare the result with the last "/" to reject
    // a dot that lies in a folder name.
    return file.rfind('.');
}

std::string WithTrailingDelimiter(std::string path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string ApplyCaseOption(const std::string& name, const std::string& option) {
    if (option == "Lowercase") return AsciiLower(name);
    if (option == "Uppercase") return AsciiUpper(name);
    const bool extLower = option == "File Extension Lowercase Only";
    const bool extUpper = option == "File Extension Uppercase Only";
    if (!extLower && !extUpper) return name;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" is returned unchanged.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    const std::string ext = name.substr(dot);
    return name.substr(0, dot) + (extLower ? AsciiLower(ext) : AsciiUpper(ext));
}

}  // namespace

std::string RunTargetName(const std::string& newFilename, const std::string& filename) {
    std::string target = Trim(newFilename).empty() ? filename : newFilename;
    const size_t slash = target.rfind('/');
    const size_t dot = ExtensionPos(target);
    // For example, "set.v2/img" has a dot only in its folder, so it becomes "set.v2/img.jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) target += ".jpg";
    return target;
}

std::string FormatSequenceNumber(long long value, const Settings& settings) {
    // No file name holds more than NAME_MAX bytes: padding beyond that only
    // costs memory (two billion digits ended the process), and the name fails
    // as too long when it is written either way.
    const int digits = std::min(settings.SettingInteger("NumberOfDigits"), NAME_MAX + 1);
    std::string text = std::to_string(value);
    // The zeros are inserted at the front of the whole text: -5 with four digits gives "00-5".
    if (digits > 0 && static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

std::string BuildOutputName(const std::string& target, int row, const std::string& mode, const Settings& settings) {
    if (mode == "old") return target;

    const size_t slash = target.rfind('/');
    // Every mode other than "old" drops the folder part of `target`.
    const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t dot = ExtensionPos(file);
    // Only the last extension counts: "a.tar.gz" gives base "a.tar" and extension ".gz". ".hidden"
    // gives an empty base.
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);

    if (mode == "oldnoext") return base;
    if (mode != "new" && mode != "newnoext") return {};

    std::string newext = FormatExtension(settings.SettingText("imageformat"));
    if (newext.empty()) newext = ext;

    std::string newnoext;
    if (!settings.SettingChecked("filenamechangeruse")) {
        newnoext = base;
    } else if (settings.SettingChecked("addprefixandsuffixonly")) {
        newnoext = settings.SettingText("prefix") + base + settings.SettingText("Suffix");
    } else {
        // With startnumber 1, NumberOfDigits 3 and prefix "img_", row 0 becomes "img_001".
        const long long number = static_cast<long long>(row) + settings.SettingInteger("startnumber");
        newnoext =
            settings.SettingText("prefix") + FormatSequenceNumber(number, settings) + settings.SettingText("Suffix");
    }
    // "newnoext" returns before smart replace and the case option.
    if (mode == "newnoext") return newnoext;

    std::string result = newnoext + newext;
    // The replacement runs on the name with its extension, so it can change the extension too.
    if (settings.SettingChecked("usesmartreplace"))
        result = ReplaceFirstNoCase(result, settings.SettingText("smartreplacefrom"),
                                    settings.SettingText("smartreplaceto"));
    return ApplyCaseOption(result, settings.SettingText("caseoption"));
}

std::string CollapseDelimiters(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}

std::string DestinationFolder(const ImageList& list, int row, const Settings& settings) {
    return DestinationFolder(list.Row(row), settings);
}

std::string DestinationFolder(const ImageEntry& entry, const Settings& settings) {
    const std::string text = settings.SettingText("savefolder");
    const bool retain = settings.SettingChecked("retainfolderstructure");

    if (text.find(kSourceFolderToken) != std::string::npos) {
        // The token takes the row's FilePath when the folder structure is kept, else its
        // ActualPath.
        const std::string& folder = retain ? entry.Col_FilePath : entry.Col_ActualPath;
        return WithTrailingDelimiter(CollapseDelimiters(ReplaceFirstNoCase(text, kSourceFolderToken, folder)));
    }

    const std::string folder = WithTrailingDelimiter(text);
    if (!retain) return CollapseDelimiters(folder);
    // The relative part is whatever FilePath has beyond ActualPath's length, without leading "/":
    // ActualPath "/pics" and FilePath "/pics/trip" under "out" give "out/trip/".
    const size_t cut = entry.Col_ActualPath.size();
    std::string rel = cut < entry.Col_FilePath.size() ? entry.Col_FilePath.substr(cut) : std::string();
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    if (rel.empty()) return CollapseDelimiters(folder);
    return CollapseDelimiters(WithTrailingDelimiter(folder + rel));
}

void SaveFolderBox::FolderChosen(const std::string& folder) {
    bool known = false;
    for (const std::string& item : items)
        if (EqualsNoCase(item, folder)) known = true;
    if (!known) items.push_back(folder);
    text = WithTrailingDelimiter(folder);
    // Only one entry can be added per call, so a single erase keeps the list at eight.
    if (items.size() > kMaxSaveFolderItems) items.erase(items.begin() + kFirstChosenFolder);
}

void SaveFolderBox::ListClosed() {
    if (!Trim(text).empty()) text = WithTrailingDelimiter(text);
}

void SaveFolderBox::ClearList() {
    // Resets to the two fixed entries; `text` keeps its value.
    items = {"", std::string(kSourceFolderToken) + "/"};
}

}  // namespace mirovane
