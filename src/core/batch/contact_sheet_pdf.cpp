/*
 * Writes the contact sheet as a PDF through cairo. Each page is drawn into one reused raster,
 * turned into a cairo image surface that also carries the page's JPEG, and painted scaled to fill
 * a PDF page. cairo streams its output through WriteToSink into a NewFile, which gets the target's
 * name only after every error check has passed.
 */
#include "core/batch/contact_sheet_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"
#include "core/common/numbers.h"

namespace mirovane {

namespace {

// A page as JPEG: at a print quality where text and cell borders stay crisp,
// a page of photographs takes a fraction of its raw size, so even the sheet
// of a long run stays small on disk.
constexpr int kPageJpegQuality = 92;

// Let unique_ptr release cairo objects with their own destroy calls.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Where cairo's output goes: the new file, with the first write error kept.
struct Sink {
    int fd;
    // The errno of the first failed write; 0 while all writes succeed.
    int error = 0;
};

// Loops until every byte is written, retrying on EINTR. A write returning 0 counts as ENOSPC. Once
// an error is kept, later calls write nothing and report CAIRO_STATUS_WRITE_ERROR, which puts the
// PDF surface into an error state.
cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
    Sink& sink = *static_cast<Sink*>(closure);
    while (length > 0 && sink.error == 0) {
        const ssize_t n = ::write(sink.fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            sink.error = n < 0 ? errno : ENOSPC;
        else
            data += n, length -= static_cast<unsigned int>(n);
    }
    return sink.error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The page raster as a cairo image that carries its JPEG, so the PDF holds
// the JPEG (DCTDecode) rather than the raw pixels.
Surface PageImage(const Raster& page) {
    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.Width(), page.Height()));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw ImageError("Not enough memory for a contact sheet page");
    // cairo needs a flush before its pixel data is written directly, and a mark_dirty after.
    cairo_surface_flush(image.get());
    unsigned char* pixels = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (int y = 0; y < page.Height(); ++y) {
        const uint8_t* from = page.Row(y);  // blue, green, red
        auto* to = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        // The raster holds blue, green, red bytes; cairo's RGB24 wants one native 32-bit word with
        // red in bits 16..23 and the top byte unused.
        for (int x = 0; x < page.Width(); ++x, from += 3) to[x] = (uint32_t(from[2]) << 16) | (from[1] << 8) | from[0];
    }
    cairo_surface_mark_dirty(image.get());

    const std::vector<uint8_t> jpeg = EncodeJpegToMemory(page, kPageJpegQuality);
    // cairo releases the MIME data with std::free when the surface goes, so the bytes are copied
    // into malloc'd memory that cairo then owns.
    auto* copy = static_cast<unsigned char*>(std::malloc(jpeg.size()));
    if (!copy) throw ImageError("Not enough memory for a contact sheet page");
    std::memcpy(copy, jpeg.data(), jpeg.size());
    if (cairo_surface_set_mime_data(image.get(), CAIRO_MIME_TYPE_JPEG, copy, jpeg.size(), std::free, copy) !=
        CAIRO_STATUS_SUCCESS) {
        // When set_mime_data fails, cairo has not taken the buffer, so it is freed here.
        std::free(copy);
        throw ImageError("Not enough memory for a contact sheet page");
    }
    return image;
}

}  // namespace

long long WriteContactSheetPdf(const ContactSheetGallery& gallery, const ContactSheetLayout& layout,
                               const std::string& path, PaperSize paper, double dpi) {
    const long long pages = layout.Pages(gallery.Count());
    if (pages == 0) return 0;
    // Page pixels from points at 72 per inch. With A4 at 150 dpi, 595.276 / 72 * 150 = 1240.16,
    // giving 1240, and 841.89 gives 1754.
    const int width = static_cast<int>(Round(paper.widthPoints / 72 * dpi));
    const int height = static_cast<int>(Round(paper.heightPoints / 72 * dpi));
    const std::filesystem::path target(path);

    // The new file is made in the target's folder, or in "." when the path has none.
    NewFile file(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    Sink sink{file.Fd()};
    const Surface pdf(cairo_pdf_surface_create_for_stream(WriteToSink, &sink, paper.widthPoints, paper.heightPoints));
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_TITLE, "Contact Sheet");
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, "Mirovane");
    const Context cr(cairo_create(pdf.get()));
    Raster page(width, height, PixelFormat::ie24RGB);
    // The loop stops early once the context is in an error state, such as after a failed write.
    for (long long p = 0; p < pages && cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS; ++p) {
        // An exception from drawing, such as the FileError of an image the gallery lost, leaves
        // before Commit, so the path is not given.
        DrawContactSheetPage(gallery, layout, p, page, dpi);
        const Surface image = PageImage(page);
        cairo_save(cr.get());
        // Maps pixels to points so the image fills the page exactly, e.g. 595.276 / 1240
        // horizontally.
        cairo_scale(cr.get(), paper.widthPoints / width, paper.heightPoints / height);
        cairo_set_source_surface(cr.get(), image.get(), 0, 0);
        cairo_paint(cr.get());
        cairo_restore(cr.get());
        cairo_show_page(cr.get());
    }
    // Finishing flushes the last output through WriteToSink, so the sink's error is only complete
    // after this.
    cairo_surface_finish(pdf.get());
    // A kept write error is reported first, with its errno, ahead of cairo's more general status.
    if (sink.error != 0)
        throw FileError(std::string("Cannot write the contact sheet: ") + std::strerror(sink.error), path,
                        std::error_code(sink.error, std::generic_category()));
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS)
        throw FileError(std::string("Cannot write the contact sheet: ") + cairo_status_to_string(status), path);
    if (const cairo_status_t status = cairo_surface_status(pdf.get()); status != CAIRO_STATUS_SUCCESS)
        throw FileError(std::string("Cannot write the contact sheet: ") + cairo_status_to_string(status), path);
    file.Commit(target, true);
    return pages;
}

}  // namespace mirovane
