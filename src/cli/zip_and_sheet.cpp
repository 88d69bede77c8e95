/*
 * Runs the zip backup of the list's sources, reporting through the two callbacks, and writes the
 * contact sheet gathered during the run as a PDF.
 */
#include "zip_and_sheet.h"

#include "core/batch/contact_sheet_pdf.h"
#include "core/batch/status_log.h"
#include "core/batch/zip_originals.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"

namespace mirovane::cli {

bool ZipOriginalsStep(const ImageList& list, const std::string& archive, const LineOut& line, const LineOut& error) {
    if (list.Count() == 0) {
        // An empty list counts as a failed backup.
        error(kNoPhotos);
        return false;
    }
    try {
        const ZipOutcome outcome = ZipOriginals(list, archive);
        // Nothing was added, so there is no archive.
        if (!outcome.written) {
            error("none of the source files exists; " + archive + " was not written");
            return false;
        }
        line("Zipped " + std::to_string(outcome.added) + (outcome.added == 1 ? " file" : " files") + " into " +
             archive);
        return true;
    } catch (const CancelledError&) {
        return false;  // Ctrl-C: the caller ends the program
    } catch (const std::exception& e) {
        error(e.what());
        return false;
    }
}

void PdfContactSheet::Print() {
    const ContactSheetLayout layout = ContactSheetLayoutFrom(settings_);
    // The status log names the step only when WriteContactSheetPdf reports more than zero.
    if (WriteContactSheetPdf(gallery_, layout, path_) > 0) log_.Add(kPrintingContactSheet);
}

}  // namespace mirovane::cli
