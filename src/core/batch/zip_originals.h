#pragma once
// Zip Originals: the source files of the image list packed into one zip
// archive, so that the originals are kept before a run changes or replaces
// them. An existing archive is opened and added to; entries of the same name
// are refreshed, never doubled.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace mirovane {

class ImageList;

// The message of the commands that need rows when the list is empty.
extern const char* const kNoPhotos;  // "There is No Photos"

// "photo_backup_" followed by the local time as "mmddyyhhnn".
std::string SuggestedBackupName(const std::tm& localTime);

// The name a source file gets in the archive: its absolute path without the
// leading "/", without "." and ".." steps, with "/" separators.
std::string ZipEntryName(const std::string& sourcePath);

// Called while the archive is written, with the fraction done (0 to 1).
using ZipProgress = std::function<void(double fraction)>;

struct ZipOutcome {
    int added = 0;         // source files put into the archive (two rows of one file: one entry)
    bool written = false;  // false when no source existed: nothing was written
};

// Adds every existing file of `sources`, in order, to the archive at
// `archivePath` (created when missing), deflated at the highest level or
// stored when deflating does not make the file smaller. Missing sources are
// skipped. The archive is written under a temporary name beside it and
// renamed into place, so on any failure (unwritable folder, full disk, a
// file that is not a zip archive) an existing archive stays as it was;
// failures raise FileError naming the archive. A stop requested through the
// thread's stop token (core/common/cancel.h) ends it with CancelledError,
// leaving no temporary archive behind.
ZipOutcome ZipFiles(const std::vector<std::string>& sources, const std::string& archivePath,
                    const ZipProgress& progress = {});

// The command's work: every row's source file, in list order.
ZipOutcome ZipOriginals(const ImageList& list, const std::string& archivePath, const ZipProgress& progress = {});

}  // namespace mirovane
