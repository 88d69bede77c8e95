#pragma once
// Output naming and placement: the filename changer and the destination folder.

#include <string>

namespace mirovane {

class Settings;
class ImageList;

// The output name for `target` (a file name) of `row`, by `mode`: "new",
// "old", "newnoext" or "oldnoext". Depends only on its arguments and the
// settings. ConversionError when numbering needs a non-integer
// `startnumber` or `NumberOfDigits`.
std::string BuildOutputName(const std::string& target, int row, const std::string& mode, const Settings& settings);

// The folder a row's output goes into (ends in "/").
std::string DestinationFolder(const ImageList& list, int row, const Settings& settings);

}  // namespace mirovane
