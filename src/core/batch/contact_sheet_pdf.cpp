#include "core/batch/contact_sheet_pdf.h"

#include <cstdio>
#include <string>

#include "core/codecs/image_io.h"
#include "core/common/numbers.h"
#include "core/settings/atomic_file.h"

namespace mirovane {

namespace {

// A page as JPEG (the PDF DCTDecode filter): at a print quality where text
// and cell borders stay crisp, a page of photographs takes a fraction of its
// raw size, so even a sheet of a long run stays small in memory and on disk.
std::string PageJpeg(const Raster& page) {
    const std::vector<uint8_t> jpeg = EncodeJpegToMemory(page, 92);
    return std::string(jpeg.begin(), jpeg.end());
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

class PdfBuilder {
public:
    PdfBuilder() { pdf_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }
    void Object(int number, const std::string& body) {
        if (offsets_.size() <= size_t(number)) offsets_.resize(number + 1, 0);
        offsets_[number] = pdf_.size();
        pdf_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    void Stream(int number, const std::string& dictionary, const std::string& data) {
        Object(number,
               "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish() {
        const size_t xref = pdf_.size();
        pdf_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        for (size_t i = 1; i < offsets_.size(); ++i) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
            pdf_ += line;
        }
        pdf_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
        return std::move(pdf_);
    }

private:
    std::string pdf_;
    std::vector<size_t> offsets_;
};

}  // namespace

int WriteContactSheetPdf(const std::vector<ContactSheetEntry>& entries, const ContactSheetLayout& layout,
                         const std::string& path, PaperSize paper, double dpi) {
    const int pages = layout.Pages(static_cast<int>(entries.size()));
    if (pages == 0) return 0;
    const int width = static_cast<int>(Round(paper.widthPoints / 72 * dpi));
    const int height = static_cast<int>(Round(paper.heightPoints / 72 * dpi));
    const std::string box = "[0 0 " + Number(paper.widthPoints) + " " + Number(paper.heightPoints) + "]";

    // Objects: 1 catalogue, 2 page tree, then page, contents and image of
    // each page in turn.
    PdfBuilder pdf;
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 3 * p) + " 0 R ";
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    Raster page(width, height, PixelFormat::ie24RGB);
    for (int p = 0; p < pages; ++p) {
        const int object = 3 + 3 * p;
        DrawContactSheetPage(entries, layout, p, page, dpi);
        pdf.Object(object, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /XObject << /Im0 " +
                               std::to_string(object + 2) + " 0 R >> >> /Contents " + std::to_string(object + 1) +
                               " 0 R >>");
        pdf.Stream(object + 1, "",
                   "q " + Number(paper.widthPoints) + " 0 0 " + Number(paper.heightPoints) + " 0 0 cm /Im0 Do Q");
        pdf.Stream(object + 2,
                   "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                       std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                   PageJpeg(page));
    }
    WriteFileAtomically(path, pdf.Finish());
    return pages;
}

}  // namespace mirovane
