#pragma once
// The contact sheet: the gallery of images with captions that a run or the
// Print Contact Sheet command collects, and the composition of its pages, a
// grid of columns x rows cells with the file name under each image.
//
// A page is drawn into a raster of the printable area at a given resolution,
// so that the printer, a PDF file and the tests all get the same pixels.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

class ImageList;
class Settings;
class StatusLog;

struct ContactSheetEntry {
    std::string fileName;    // full path (on-demand sheet) or output name (run sheet)
    std::string bottomText;  // the file-name part of fileName
    int width = 0, height = 0;
    // The image, kept compressed so that the sheet of a run of thousands of
    // images fits in memory: the colours as a high-quality JPEG, the alpha
    // plane (when the image has a transparent part) deflated.
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> alpha;

    // The image as a raster again (ie24RGB or ie8g, with its alpha plane).
    Raster Image() const;
};

// The gallery keeps every image reduced to fit 1920 x 1080, so that a sheet
// of a long run does not hold full-size copies of all its images. Safe to
// fill from a run's thread while another thread reads it.
class ContactSheetGallery {
public:
    static constexpr int kMaxWidth = 1920, kMaxHeight = 1080;

    void Clear();
    // Appends a copy of `image`, reduced when larger than the limit.
    void Add(const Raster& image, const std::string& fileName);
    int Count() const;
    // A copy of the entries, for drawing pages.
    std::vector<ContactSheetEntry> Entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<ContactSheetEntry> entries_;
};

// The reload form of AddToContactSheet: loads the row's source file into
// `workpic`, turns it upright by its EXIF orientation and appends it under
// its full path. A source that cannot be loaded is left out and logged
// ("Error Loading " + file name); false then. A stop ends it with
// CancelledError, nothing logged. (The run's form appends the
// processed WorkImage under the output name: ContactSheetGallery::Add.)
bool AddToContactSheet(ContactSheetGallery& gallery, const ImageList& list, int row, WorkImage& workpic,
                       StatusLog& log);

// Empties the gallery and appends every row's source. `progress` gets the
// position of each row out of the last row's index. A stop requested through
// the thread's stop token (core/common/cancel.h) ends it with CancelledError.
void PrepareContactSheet(ContactSheetGallery& gallery, const ImageList& list, WorkImage& workpic, StatusLog& log,
                         const std::function<void(int position, int maximum)>& progress = {});

struct ContactSheetLayout {
    int columns = 5;
    int rows = 6;
    bool filename = false;  // "Include Filename"
    bool border = false;    // "Add Border"
    bool shadow = false;    // "Add Drop Shadow"

    int CellsPerPage() const { return columns * rows; }
    int Pages(int entries) const { return (entries + CellsPerPage() - 1) / CellsPerPage(); }
};

// The layout the settings ask for: a column or row count of 0 means 5 or 6.
// ConversionError when a count is not an integer or is negative.
ContactSheetLayout ContactSheetLayoutFrom(const Settings& settings);

// Draws page `page` (0-based) of `entries` onto `target`, an ie24RGB raster
// holding the printable area at `dpi` pixels per inch: white ground, margins
// of 0.1 inch, 0.1 inch between cells, each image scaled to fit its cell
// and centred, the bottom text (18 points) only with `filename`, a black
// cell border only with `border`, a soft shadow only with `shadow`.
// ImageError when the cells would be smaller than a pixel.
void DrawContactSheetPage(const std::vector<ContactSheetEntry>& entries, const ContactSheetLayout& layout, int page,
                          Raster& target, double dpi);

// The status line written after a sheet was printed (not after a cancel).
extern const char* const kPrintingContactSheet;  // "Printing Contact Sheet"

}  // namespace mirovane
