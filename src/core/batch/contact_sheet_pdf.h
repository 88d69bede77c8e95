#pragma once
// The contact sheet as a PDF file, for printing without a printer dialog
// (the command-line tool): every page drawn by DrawContactSheetPage and
// embedded as one JPEG image filling the page.

#include <string>
#include <vector>

#include "core/batch/contact_sheet.h"

namespace mirovane {

struct PaperSize {
    double widthPoints;  // 1/72 inch
    double heightPoints;
};
inline constexpr PaperSize kPaperA4{595.276, 841.89};
inline constexpr PaperSize kPaperLetter{612, 792};

// Writes the sheet of `entries` to `path`, pages drawn at `dpi`, the whole
// page being the printable area. The file is written under a temporary name
// and renamed into place; FileError naming it when that fails. Returns the
// number of pages; with no entries nothing is written and 0 returned.
int WriteContactSheetPdf(const std::vector<ContactSheetEntry>& entries, const ContactSheetLayout& layout,
                         const std::string& path, PaperSize paper = kPaperA4, double dpi = 150);

}  // namespace mirovane
