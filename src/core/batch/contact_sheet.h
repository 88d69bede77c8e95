#pragma once
// The contact sheet: the gallery of images with captions that a run or the
// Print Contact Sheet command collects, and the composition of its pages, a
// grid of columns x rows cells with the file name under each image.
//
// A page is drawn into a raster of the printable area at a given resolution,
// so that the printer, a PDF file and the tests all get the same pixels.

#include <cstdint>
#include <functional>
#include <memory>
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
    // The image, compressed: the colours as a high-quality JPEG, the alpha
    // plane (when the image has a transparent part) deflated.
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> alpha;

    // The image as a raster again (ie24RGB or ie8g, with its alpha plane).
    // Given a box, decoded only as large as needed to fill it where the JPEG
    // allows (an image with transparency comes back at its full size).
    Raster Image(int minWidth = 0, int minHeight = 0) const;
};

// The gallery keeps every image reduced to fit 1920 x 1080 and compressed,
// in a temporary file without a name that goes away with the gallery (or
// with the process, however it ends): memory holds only the names and where
// each image lies, so a sheet of thousands of images costs no more memory
// than one of ten. Safe to fill from a run's thread while another thread
// reads it.
class ContactSheetGallery {
public:
    ContactSheetGallery();
    ~ContactSheetGallery();
    ContactSheetGallery(const ContactSheetGallery&) = delete;
    ContactSheetGallery& operator=(const ContactSheetGallery&) = delete;

    void Clear();
    // Appends `image`, reduced when larger than the limit (without a copy of
    // it at full size). An image the temporary file cannot take (a full
    // disk) is remembered as lost: reading it raises the FileError.
    void Add(const Raster& image, const std::string& fileName);
    int Count() const;
    // Entry `index` (0-based), read back from the file.
    ContactSheetEntry Entry(int index) const;

private:
    struct Kept;
    struct Store;
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
    std::unique_ptr<Store> store_;  // made at the first image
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

    // The cells of one page and the pages `entries` images fill: the one
    // count the tool and the window print by. Wide, and at least one cell,
    // whatever the counts.
    long long CellsPerPage() const;
    long long Pages(long long entries) const;
};

// The layout the settings ask for: a column or row count of 0 means 5 or 6.
// ConversionError when a count is not an integer within the catalogue's
// range.
ContactSheetLayout ContactSheetLayoutFrom(const Settings& settings);

// Draws page `page` (0-based) of the gallery onto `target`, an ie24RGB raster
// holding the printable area at `dpi` pixels per inch: white ground, margins
// of 0.1 inch, 0.1 inch between cells, each image scaled to fit its cell
// and centred, the bottom text (18 points) only with `filename`, a black
// cell border only with `border`, a soft shadow only with `shadow`.
// ImageError when the cells would be smaller than a pixel.
void DrawContactSheetPage(const ContactSheetGallery& gallery, const ContactSheetLayout& layout, long long page,
                          Raster& target, double dpi);

// The status line written after a sheet was printed (not after a cancel).
extern const char* const kPrintingContactSheet;  // "Printing Contact Sheet"

}  // namespace mirovane
