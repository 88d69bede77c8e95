#pragma once
// The two extras of mirovane-batch around a run: backing up the originals
// into a zip archive (before the run, or instead of it), and writing the
// run's contact sheet as a PDF file.

#include <functional>
#include <string>

#include "core/batch/contact_sheet.h"

namespace mirovane {
class ImageList;
class Settings;
class StatusLog;
}  // namespace mirovane

namespace mirovane::cli {

using LineOut = std::function<void(const std::string& line)>;

// Zips the sources of every row into `archive`. Prints what it did through
// `line`, errors through `error`; false when nothing could be backed up, so
// that the run does not go ahead without its backup.
bool ZipOriginalsStep(const ImageList& list, const std::string& archive, const LineOut& line, const LineOut& error);

// The run's contact sheet: fed by the run, written as a PDF when the run
// ends without a stop. A setting error raises (the run reports it).
class PdfContactSheet {
public:
    PdfContactSheet(const Settings& settings, std::string path, StatusLog& log)
        : settings_(settings), path_(std::move(path)), log_(log) {}

    void Clear() { gallery_.Clear(); }
    void Add(const Raster& image, const std::string& outputName) { gallery_.Add(image, outputName); }
    void Print();

private:
    const Settings& settings_;
    std::string path_;
    StatusLog& log_;
    ContactSheetGallery gallery_;
};

}  // namespace mirovane::cli
