#pragma once
// Outputs of a full run that would replace source files of the list. The
// full run re-encodes every picture, so an output written over any row's
// source (its own, an earlier row's already read, or a later row's not yet
// read) destroys an original: the window asks before it, the command-line
// tool skips such rows unless told to replace them.

#include <string>
#include <vector>

namespace mirovane {

class ImageList;
class Settings;
struct ImageEntry;

// The path the full run writes `row` to with `settings` (its output name
// in its destination folder). ConversionError when a naming setting does
// not convert.
std::string RunOutputPath(const ImageEntry& entry, int row, const Settings& settings);

struct SourceClash {
    int row = 0;        // the row whose output would replace a source
    int sourceRow = 0;  // the row whose source it is (the row itself when it is its own)
};

// Every row of `list` whose output path names an existing file that is the
// source of a row of the list, compared by device and inode (a source that
// is a link counts with the file it leads to). In row order.
std::vector<SourceClash> RowsReplacingSources(const ImageList& list, const Settings& settings);

}  // namespace mirovane
