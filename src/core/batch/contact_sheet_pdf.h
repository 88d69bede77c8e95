#pragma once
// The contact sheet as a PDF file, for printing without a printer dialog
// (the command-line tool): every page drawn by DrawContactSheetPage, the
// same pixels the window prints, and put on a PDF page with cairo as one
// JPEG image filling it.

#include <string>

#include "core/batch/contact_sheet.h"

namespace mirovane {

struct PaperSize {
    double widthPoints;  // 1/72 inch
    double heightPoints;
};
inline constexpr PaperSize kPaperA4{595.276, 841.89};
inline constexpr PaperSize kPaperLetter{612, 792};

// Writes the sheet of the gallery to `path`, pages drawn at `dpi`, the whole
// page being the printable area. The file gets its name only once it is
// complete (NewFile); FileError naming it when that fails, and the error of
// an image the gallery lost. Returns the number of pages; with no entries
// nothing is written and 0 returned.
long long WriteContactSheetPdf(const ContactSheetGallery& gallery, const ContactSheetLayout& layout,
                               const std::string& path, PaperSize paper = kPaperA4, double dpi = 150);

}  // namespace mirovane
