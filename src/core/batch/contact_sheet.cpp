/*
 * Builds contact sheets in two phases. During a run, AddToContactSheet loads and orients each
 * row's picture, and ContactSheetGallery::Add appends a reduced JPEG copy to one temporary file,
 * plus a zlib-compressed alpha plane when the picture has transparency. A mutex guards the
 * in-memory index of offsets, so rows can be added from several threads. Afterwards,
 * DrawContactSheetPage reads entries back by index and draws one page's grid of cells (image,
 * optional file name, border) into a white 24-bit RGB raster. Margins and cell sizes come from the
 * dpi and from the layout read from settings.
 */
#include "core/batch/contact_sheet.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/batch/contact_sheet_copy.h"
#include "core/batch/load_source.h"
#include "core/batch/status_log.h"
#include "core/codecs/codec.h"
#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"
#include "core/common/numbers.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/filters/shadow.h"
#include "core/imageops/geometry/canvas.h"
#include "core/imageops/geometry/orientation.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/text/font.h"
#include "core/settings/settings.h"

namespace mirovane {

const char* const kPrintingContactSheet = "Printing Contact Sheet";

namespace {

constexpr double kCaptionPoints = 18;
constexpr int kKeptJpegQuality = 92;
constexpr double kMarginInches = 0.1;  // page margins and the gaps between cells
constexpr double kShadowRadius = 3;
constexpr int kShadowOffset = 3;
// How much AddSoftShadow with the growth flag enlarges the canvas for these
// parameters (twice the offset plus five radii); the image is scaled to leave
// that room in its cell.
constexpr int kShadowGrowth = 2 * kShadowOffset + 5 * static_cast<int>(kShadowRadius);

// The catalogue bounds the count; a text outside it raises ConversionError.
int CountSetting(const Settings& settings, const char* name, int zeroMeans) {
    const int value = settings.SettingInteger(name);
    // A stored 0 means the default that the caller passes: 5 columns or 6 rows.
    return value == 0 ? zeroMeans : value;
}

void FillWhite(Raster& target) {
    for (int y = 0; y < target.Height(); ++y) std::memset(target.Row(y), 0xFF, target.RowBytes());
}

// Copies `image` (ie24RGB) with its top-left corner at (x, y), cut to the
// rectangle `clipW` x `clipH` from (x, y).
void Blit(const Raster& image, Raster& target, int x, int y, int clipW, int clipH) {
    // The copy is cut to the image, the clip rectangle and the page's right and bottom edges; at 3
    // bytes per pixel, x pixels are 3*x bytes.
    const int w = std::min({image.Width(), clipW, target.Width() - x});
    const int h = std::min({image.Height(), clipH, target.Height() - y});
    for (int row = 0; row < h; ++row) std::memcpy(target.Row(y + row) + 3 * x, image.Row(row), 3 * size_t(w));
}

void FillRect(Raster& target, int x, int y, int w, int h, uint8_t value) {
    // Negative origins move to 0 and sizes are cut at the page edge; the w > 0 test skips
    // rectangles lying wholly to the right.
    x = std::max(x, 0), y = std::max(y, 0);
    w = std::min(w, target.Width() - x), h = std::min(h, target.Height() - y);
    for (int row = 0; row < h && w > 0; ++row) std::memset(target.Row(y + row) + 3 * x, value, 3 * size_t(w));
}

// The image of one cell, scaled to fit `areaW` x `areaH` and centred there.
void DrawCellImage(const ContactSheetEntry& entry, bool shadow, Raster& target, int x, int y, int areaW, int areaH) {
    if (entry.jpeg.empty() || entry.width < 1 || entry.height < 1) return;
    const int room = shadow ? kShadowGrowth : 0;
    // A cell too small to hold the shadow's margin gets no image.
    if (areaW - room < 1 || areaH - room < 1) return;
    int w = entry.width, h = entry.height;
    FitSizeInto(w, h, areaW - room, areaH - room, true);
    // The decoded image may be larger than asked for, so it is resampled to the fitted size below.
    Raster image = entry.Image(w, h);
    if (image.Format() != PixelFormat::ie24RGB) ConvertToFormat(image, PixelFormat::ie24RGB);
    if (w != image.Width() || h != image.Height()) Resample(image, w, h, TResampleFilter::rfTriangle);
    // The growth flag enlarges the canvas by kShadowGrowth, the room left free above. Alpha is
    // then flattened onto white so the shadow blends into the white page.
    if (shadow) AddSoftShadow(image, kShadowRadius, kShadowOffset, kShadowOffset, true, kBlack, 100, 128);
    if (image.HasAlpha()) RemoveAlphaChannel(image, true, kWhite);
    // The image is centred in its area: a 150-pixel-wide image in a 200-pixel area starts 25
    // pixels in. std::max keeps a larger image at the area's edge, and Blit cuts it.
    Blit(image, target, x + std::max(0, (areaW - image.Width()) / 2), y + std::max(0, (areaH - image.Height()) / 2),
         areaW, areaH);
}

// The bottom text, shortened with "..." to fit the cell, centred under it.
void DrawBottomText(const std::string& text, Raster& target, int x, int y, int cellW, int textH) {
    const FontSpec font{"Arial", textH, false, false};
    std::string shown = text;
    // While the text is too wide, drop one character at a time, measuring with "..." appended once
    // the text is shortened.
    while (!shown.empty() && MeasureText(font, shown == text ? shown : shown + "...").width > cellW) {
        // Trailing continuation bytes (10xxxxxx) are dropped too, so a multi-byte UTF-8 character
        // is removed whole.
        shown.pop_back();
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    }
    if (shown != text) shown += "...";
    const int width = MeasureText(font, shown).width;
    // Even "..." alone can be wider than the cell, and then nothing is drawn.
    if (width > cellW) return;
    DrawText(target, font, kBlack, x + (cellW - width) / 2, y, shown);
}

void DrawBorder(Raster& target, int x, int y, int w, int h, int line) {
    // Draws four black strips, each `line` pixels wide, along the inside edges of the cell.
    FillRect(target, x, y, w, line, 0);
    FillRect(target, x, y + h - line, w, line, 0);
    FillRect(target, x, y, line, h, 0);
    FillRect(target, x + w - line, y, line, h, 0);
}

}  // namespace

Raster ContactSheetEntry::Image(int minWidth, int minHeight) const {
    if (jpeg.empty()) return {};
    // The alpha plane is stored at the kept size, so the JPEG must be decoded at full size to
    // match it.
    if (!alpha.empty()) minWidth = minHeight = 0;  // the plane is kept at full size
    Raster image = codecs::DecodeJpegFromMemory(jpeg, bottomText, minWidth, minHeight);
    if (!alpha.empty()) {
        image.CreateAlpha();
        // The buffer holds width*height bytes, the plane's size; uncompress fails on data that is
        // damaged or does not fit.
        uLongf size = static_cast<uLongf>(image.Width()) * image.Height();
        if (uncompress(image.AlphaRow(0), &size, alpha.data(), alpha.size()) != Z_OK)
            throw ImageError("The contact sheet's copy of " + bottomText + " is damaged");
        // Marks the image as not fully opaque.
        image.SetAlphaFullyOpaque(false);
    }
    return image;
}

// Where one image lies in the gallery's file.
struct ContactSheetGallery::Kept {
    std::string fileName;
    int width = 0, height = 0;
    // The JPEG bytes start at offset, and the alpha bytes follow straight after them.
    off_t offset = 0;
    size_t jpegBytes = 0, alphaBytes = 0;
    std::string lost;  // why the file could not take the image
};

// The temporary file: written at its end, read anywhere.
struct ContactSheetGallery::Store {
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    // NewFile creates the file in the temporary directory; end is where the next Write appends.
    NewFile file{folder};
    off_t end = 0;

    void Write(const std::vector<uint8_t>& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(file.Fd(), bytes.data() + done, bytes.size() - done, end);
            if (n < 0 && errno == EINTR) continue;
            // Interrupted writes retry; a write of 0 bytes is reported as a full disk (ENOSPC).
            if (n <= 0)
                throw FileError(std::string("Cannot write the contact sheet's temporary file: ") +
                                    std::strerror(n < 0 ? errno : ENOSPC),
                                folder.string());
            done += static_cast<size_t>(n), end += n;
        }
    }
    std::vector<uint8_t> Read(off_t offset, size_t bytes) const {
        std::vector<uint8_t> data(bytes);
        for (size_t done = 0; done < bytes;) {
            const ssize_t n = ::pread(file.Fd(), data.data() + done, bytes - done, offset + done);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 bytes means the file ended early, reported as EIO.
            if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category());
            done += static_cast<size_t>(n);
        }
        return data;
    }
};

ContactSheetGallery::ContactSheetGallery() = default;
ContactSheetGallery::~ContactSheetGallery() = default;

void ContactSheetGallery::Clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
    // The next Add opens a fresh temporary file.
    store_.reset();
}

void ContactSheetGallery::Add(const Raster& image, const std::string& fileName) {
    Kept kept;
    kept.fileName = fileName;
    std::vector<uint8_t> jpeg, alpha;
    // An empty image is kept as an entry with size 0 and no bytes, and is later drawn as an empty
    // cell.
    if (!image.Empty()) {
        // Images within the gallery's size are kept as they are; larger ones are reduced first.
        const Raster reduced = FitsContactSheet(image) ? Raster() : ReducedForContactSheet(image);
        const Raster& source = reduced.Empty() ? image : reduced;
        kept.width = source.Width(), kept.height = source.Height();
        jpeg = EncodeJpegToMemory(source, kKeptJpegQuality);
        // Only images with transparency get an alpha plane: width*height bytes, compressed with
        // zlib.
        if (!source.AlphaFullyOpaque()) {
            const uLong plane = static_cast<uLong>(kept.width) * kept.height;
            uLongf size = compressBound(plane);
            alpha.resize(size);
            compress(alpha.data(), &size, source.AlphaRow(0), plane);
            alpha.resize(size);
        }
    }
    // Encoding above runs without the lock, so parallel calls wait only for the file writes and
    // the index push, which keep offsets and order consistent.
    std::lock_guard lock(mutex_);
    try {
        if (!store_) store_ = std::make_unique<Store>();
        kept.offset = store_->end;
        store_->Write(jpeg);
        store_->Write(alpha);
        kept.jpegBytes = jpeg.size(), kept.alphaBytes = alpha.size();
    } catch (const std::exception& e) {
        kept.lost = "The contact sheet's copy of " + fileName + " was not kept (" + e.what() + ")";
    }
    kept_.push_back(std::move(kept));
}

int ContactSheetGallery::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(kept_.size());
}

ContactSheetEntry ContactSheetGallery::Entry(int index) const {
    std::lock_guard lock(mutex_);
    // at throws std::out_of_range for an index outside the gallery.
    const Kept& kept = kept_.at(static_cast<size_t>(index));
    if (!kept.lost.empty()) throw FileError(kept.lost);
    ContactSheetEntry entry;
    entry.fileName = kept.fileName;
    // Only the file name is shown: "/a/b/c.jpg" gives "c.jpg".
    entry.bottomText = std::filesystem::path(kept.fileName).filename().string();
    entry.width = kept.width, entry.height = kept.height;
    try {
        entry.jpeg = store_->Read(kept.offset, kept.jpegBytes);
        entry.alpha = store_->Read(kept.offset + static_cast<off_t>(kept.jpegBytes), kept.alphaBytes);
    } catch (const std::system_error& e) {
        throw FileError("The contact sheet's copy of " + kept.fileName +
                        " could not be read back: " + std::strerror(e.code().value()));
    }
    return entry;
}

bool AddToContactSheet(ContactSheetGallery& gallery, const ImageList& list, int row, WorkImage& workpic,
                       StatusLog& log) {
    const ImageEntry entry = list.Row(row);
    const std::string path = entry.SourcePath();
    // Cleared first, so a failure never leaves the previous row's image in workpic.
    workpic.Clear();
    try {
        // Decoded no larger than the gallery keeps it, where the format allows.
        LoadSource(path, workpic, [](int width, int height) {
            // The callback receives the full size and returns it fitted into the gallery's
            // maximum, letting decoders that can scale down decode smaller.
            FitSizeInto(width, height, kContactSheetMaxWidth, kContactSheetMaxHeight, false);
            return std::pair(width, height);
        });
        if (workpic.Empty()) throw ImageError("empty image");
        // The EXIF orientation is applied so that the cell shows the picture upright.
        ApplyOrientationText(workpic, OrientationFromExif(workpic.params.exif.orientation));
    } catch (const CancelledError&) {
        workpic.Clear();
        throw;  // a stop is no loading error
    } catch (const std::exception&) {
        // Never shown with the image of the row before.
        workpic.Clear();
        log.Add("Error Loading " + entry.Col_Filename);
        // A row that fails to load adds no entry, so gallery indices can fall behind list rows.
        return false;
    }
    gallery.Add(workpic.raster(), path);
    return true;
}

void PrepareContactSheet(ContactSheetGallery& gallery, const ImageList& list, WorkImage& workpic, StatusLog& log,
                         const std::function<void(int, int)>& progress) {
    gallery.Clear();
    const int rows = list.Count();
    for (int i = 0; i < rows; ++i) {
        // A stop raises CancelledError between rows and leaves the gallery partly filled.
        ThrowIfStopped();
        // Progress is reported as (row, last row index) before each row and once more at the end.
        if (progress) progress(i, rows - 1);
        AddToContactSheet(gallery, list, i, workpic, log);
    }
    if (progress) progress(rows - 1, rows - 1);
}

long long ContactSheetLayout::CellsPerPage() const {
    // Each factor is at least 1, so a page always has a cell and Pages never divides by zero.
    return std::max(1LL, static_cast<long long>(columns)) * std::max(1LL, static_cast<long long>(rows));
}

long long ContactSheetLayout::Pages(long long entries) const {
    const long long cells = CellsPerPage();
    // The page count rounds up: 31 entries with 30 cells take 2 pages, while 30 entries take 1.
    return entries <= 0 ? 0 : (entries - 1) / cells + 1;
}

ContactSheetLayout ContactSheetLayoutFrom(const Settings& settings) {
    ContactSheetLayout layout;
    layout.columns = CountSetting(settings, "contactsheetcolumns", 5);
    layout.rows = CountSetting(settings, "contactsheetrows", 6);
    layout.filename = settings.SettingChecked("contactsheetfilename");
    layout.border = settings.SettingChecked("contactsheetaddborder");
    layout.shadow = settings.SettingChecked("contactsheetdropshadow");
    return layout;
}

void DrawContactSheetPage(const ContactSheetGallery& gallery, const ContactSheetLayout& layout, long long page,
                          Raster& target, double dpi) {
    if (target.Format() != PixelFormat::ie24RGB) throw ImageError("A contact sheet page is drawn in 24-bit RGB");
    FillWhite(target);
    // At 300 dpi the margin is 30 pixels.
    const int margin = static_cast<int>(Round(kMarginInches * dpi));
    // Cells share the page width minus both margins and the gaps between columns: 2550 pixels, 5
    // columns and a margin of 30 give (2550-60-120)/5 = 474.
    const long long cellW =
        (target.Width() - 2LL * margin - (layout.columns - 1LL) * margin) / std::max(1, layout.columns);
    const long long cellH = (target.Height() - 2LL * margin - (layout.rows - 1LL) * margin) / std::max(1, layout.rows);
    // std::max guards the divisions above; zero or negative counts and cells too small are
    // rejected here.
    if (layout.columns < 1 || layout.rows < 1 || cellW < 1 || cellH < 1)
        throw ImageError("Too many columns or rows for the contact sheet's page");
    // 18 points at 300 dpi is 75 pixels.
    const int textH = layout.filename ? std::max(1, static_cast<int>(Round(kCaptionPoints * dpi / 72))) : 0;
    // The border line is 3 pixels at 300 dpi and never less than 1.
    const int line = std::max(1, static_cast<int>(Round(dpi / 100)));

    const long long first = page * layout.CellsPerPage();
    // The last page may hold fewer cells, and a page past the end draws none.
    const long long last = std::min<long long>(gallery.Count(), first + layout.CellsPerPage());
    for (long long i = first; i < last; ++i) {
        const int cell = static_cast<int>(i - first);
        const int x = margin + static_cast<int>((cell % layout.columns) * (cellW + margin));
        const int y = margin + static_cast<int>((cell / layout.columns) * (cellH + margin));
        // The caption's height is taken from the image area only when a caption fits below it.
        const int imageH = static_cast<int>(cellH) - (textH < cellH ? textH : 0);
        // Entry throws FileError for an entry that was not kept or cannot be read back.
        const ContactSheetEntry entry = gallery.Entry(static_cast<int>(i));
        DrawCellImage(entry, layout.shadow, target, x, y, static_cast<int>(cellW), imageH);
        if (layout.filename && textH < cellH)
            DrawBottomText(entry.bottomText, target, x, y + imageH, static_cast<int>(cellW), textH);
        if (layout.border) DrawBorder(target, x, y, static_cast<int>(cellW), static_cast<int>(cellH), line);
    }
}

}  // namespace mirovane
