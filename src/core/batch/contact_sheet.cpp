#include "core/batch/contact_sheet.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/batch/load_source.h"
#include "core/batch/status_log.h"
#include "core/codecs/codec.h"
#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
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

// Reduces `width` x `height` to fit `maxWidth` x `maxHeight` (never enlarged
// when `enlarge` is off), keeping the aspect ratio.
void FitInto(int& width, int& height, int maxWidth, int maxHeight, bool enlarge) {
    const double scale = std::min(double(maxWidth) / width, double(maxHeight) / height);
    if (scale >= 1 && !enlarge) return;
    width = std::clamp(static_cast<int>(Round(width * scale)), 1, maxWidth);
    height = std::clamp(static_cast<int>(Round(height * scale)), 1, maxHeight);
}

int CountSetting(const Settings& settings, const char* name, int zeroMeans) {
    const int value = settings.SettingInteger(name);
    if (value < 0) throw ConversionError(std::string(name) + " must be 0 or more");
    return value == 0 ? zeroMeans : value;
}

void FillWhite(Raster& target) {
    for (int y = 0; y < target.Height(); ++y) std::memset(target.Row(y), 0xFF, target.RowBytes());
}

// Copies `image` (ie24RGB) with its top-left corner at (x, y), cut to the
// rectangle `clipW` x `clipH` from (x, y).
void Blit(const Raster& image, Raster& target, int x, int y, int clipW, int clipH) {
    const int w = std::min({image.Width(), clipW, target.Width() - x});
    const int h = std::min({image.Height(), clipH, target.Height() - y});
    for (int row = 0; row < h; ++row) std::memcpy(target.Row(y + row) + 3 * x, image.Row(row), 3 * size_t(w));
}

void FillRect(Raster& target, int x, int y, int w, int h, uint8_t value) {
    x = std::max(x, 0), y = std::max(y, 0);
    w = std::min(w, target.Width() - x), h = std::min(h, target.Height() - y);
    for (int row = 0; row < h && w > 0; ++row) std::memset(target.Row(y + row) + 3 * x, value, 3 * size_t(w));
}

// The image of one cell, scaled to fit `areaW` x `areaH` and centred there.
void DrawCellImage(const Raster& source, bool shadow, Raster& target, int x, int y, int areaW, int areaH) {
    if (source.Empty()) return;
    const int room = shadow ? kShadowGrowth : 0;
    if (areaW - room < 1 || areaH - room < 1) return;
    Raster image(source);
    if (image.Format() != PixelFormat::ie24RGB) ConvertToFormat(image, PixelFormat::ie24RGB);
    int w = image.Width(), h = image.Height();
    FitInto(w, h, areaW - room, areaH - room, true);
    if (w != image.Width() || h != image.Height()) Resample(image, w, h, TResampleFilter::rfTriangle);
    if (shadow) AddSoftShadow(image, kShadowRadius, kShadowOffset, kShadowOffset, true, kBlack, 100, 128);
    if (image.HasAlpha()) RemoveAlphaChannel(image, true, kWhite);
    Blit(image, target, x + std::max(0, (areaW - image.Width()) / 2), y + std::max(0, (areaH - image.Height()) / 2),
         areaW, areaH);
}

// The bottom text, shortened with "..." to fit the cell, centred under it.
void DrawBottomText(const std::string& text, Raster& target, int x, int y, int cellW, int textH) {
    const FontSpec font{"Arial", textH, false, false};
    std::string shown = text;
    while (!shown.empty() && MeasureText(font, shown == text ? shown : shown + "...").width > cellW) {
        shown.pop_back();
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    }
    if (shown != text) shown += "...";
    const int width = MeasureText(font, shown).width;
    if (width > cellW) return;
    DrawText(target, font, kBlack, x + (cellW - width) / 2, y, shown);
}

void DrawBorder(Raster& target, int x, int y, int w, int h, int line) {
    FillRect(target, x, y, w, line, 0);
    FillRect(target, x, y + h - line, w, line, 0);
    FillRect(target, x, y, line, h, 0);
    FillRect(target, x + w - line, y, line, h, 0);
}

}  // namespace

void ContactSheetGallery::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

Raster ContactSheetEntry::Image() const {
    if (jpeg.empty()) return {};
    Raster image = codecs::DecodeJpegFromMemory(jpeg, bottomText);
    if (!alpha.empty()) {
        image.CreateAlpha();
        uLongf size = static_cast<uLongf>(image.Width()) * image.Height();
        if (uncompress(image.AlphaRow(0), &size, alpha.data(), alpha.size()) != Z_OK)
            throw ImageError("The contact sheet's copy of " + bottomText + " is damaged");
        image.SetAlphaFullyOpaque(false);
    }
    return image;
}

void ContactSheetGallery::Add(const Raster& image, const std::string& fileName) {
    ContactSheetEntry entry;
    entry.fileName = fileName;
    entry.bottomText = std::filesystem::path(fileName).filename().string();
    if (!image.Empty()) {
        Raster copy(image);
        int w = image.Width(), h = image.Height();
        FitInto(w, h, kMaxWidth, kMaxHeight, false);
        if (w != image.Width() || h != image.Height()) Resample(copy, w, h, TResampleFilter::rfTriangle);
        entry.width = w, entry.height = h;
        entry.jpeg = EncodeJpegToMemory(copy, kKeptJpegQuality);
        if (!copy.AlphaFullyOpaque()) {
            const uLong plane = static_cast<uLong>(w) * h;
            uLongf size = compressBound(plane);
            entry.alpha.resize(size);
            compress(entry.alpha.data(), &size, copy.AlphaRow(0), plane);
            entry.alpha.resize(size);
        }
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

int ContactSheetGallery::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

std::vector<ContactSheetEntry> ContactSheetGallery::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool AddToContactSheet(ContactSheetGallery& gallery, const ImageList& list, int row, WorkImage& workpic,
                       StatusLog& log) {
    const ImageEntry entry = list.Row(row);
    const std::string path = entry.SourcePath();
    workpic.Clear();
    try {
        // Decoded no larger than the gallery keeps it, where the format allows.
        LoadSource(path, workpic, [](int width, int height) {
            FitInto(width, height, ContactSheetGallery::kMaxWidth, ContactSheetGallery::kMaxHeight, false);
            return std::pair(width, height);
        });
        if (workpic.Empty()) throw ImageError("empty image");
        ApplyOrientationText(workpic, OrientationFromExif(workpic.params.exif.orientation));
    } catch (const CancelledError&) {
        workpic.Clear();
        throw;  // a stop is no loading error
    } catch (const std::exception&) {
        // Never shown with the image of the row before.
        workpic.Clear();
        log.Add("Error Loading " + entry.Col_Filename);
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
        ThrowIfStopped();
        if (progress) progress(i, rows - 1);
        AddToContactSheet(gallery, list, i, workpic, log);
    }
    if (progress) progress(rows - 1, rows - 1);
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

void DrawContactSheetPage(const std::vector<ContactSheetEntry>& entries, const ContactSheetLayout& layout, int page,
                          Raster& target, double dpi) {
    if (target.Format() != PixelFormat::ie24RGB) throw ImageError("A contact sheet page is drawn in 24-bit RGB");
    FillWhite(target);
    const int margin = static_cast<int>(Round(kMarginInches * dpi));
    const long long cellW =
        (target.Width() - 2LL * margin - (layout.columns - 1LL) * margin) / std::max(1, layout.columns);
    const long long cellH = (target.Height() - 2LL * margin - (layout.rows - 1LL) * margin) / std::max(1, layout.rows);
    if (layout.columns < 1 || layout.rows < 1 || cellW < 1 || cellH < 1)
        throw ImageError("Too many columns or rows for the contact sheet's page");
    const int textH = layout.filename ? std::max(1, static_cast<int>(Round(kCaptionPoints * dpi / 72))) : 0;
    const int line = std::max(1, static_cast<int>(Round(dpi / 100)));

    const size_t first = size_t(page) * layout.CellsPerPage();
    const size_t last = std::min(entries.size(), first + layout.CellsPerPage());
    for (size_t i = first; i < last; ++i) {
        const int cell = static_cast<int>(i - first);
        const int x = margin + static_cast<int>((cell % layout.columns) * (cellW + margin));
        const int y = margin + static_cast<int>((cell / layout.columns) * (cellH + margin));
        const int imageH = static_cast<int>(cellH) - (textH < cellH ? textH : 0);
        DrawCellImage(entries[i].Image(), layout.shadow, target, x, y, static_cast<int>(cellW), imageH);
        if (layout.filename && textH < cellH)
            DrawBottomText(entries[i].bottomText, target, x, y + imageH, static_cast<int>(cellW), textH);
        if (layout.border) DrawBorder(target, x, y, static_cast<int>(cellW), static_cast<int>(cellH), line);
    }
}

}  // namespace mirovane
