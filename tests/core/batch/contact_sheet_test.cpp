#include "core/batch/contact_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/batch/contact_sheet_pdf.h"
#include "core/batch/status_log.h"
#include "core/batch/test_files.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"
#include "support/shell.h"

namespace mirovane {
namespace {

using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteImage;
using testing::WriteJpegWithOrientation;

constexpr RGB kRed{220, 0, 0};
constexpr RGB kWhitePixel{255, 255, 255};

Raster Solid(int w, int h, RGB colour) {
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.SetPixelRGB(x, y, colour);
    return r;
}

std::vector<ContactSheetEntry> Entries(int count, int w = 200, int h = 50) {
    ContactSheetGallery gallery;
    for (int i = 0; i < count; ++i) gallery.Add(Solid(w, h, kRed), "/photos/img" + std::to_string(i) + ".jpg");
    return gallery.Entries();
}

bool Dark(RGB c) {
    return c.r < 100 && c.g < 100 && c.b < 100;
}
// The gallery keeps JPEG copies: colours come back within a few levels.
bool Red(RGB c) {
    return std::abs(c.r - kRed.r) < 8 && c.g < 8 && c.b < 8;
}

// A letter page at 50 dpi: 425 x 550 pixels, margins and gaps of 5 pixels,
// so 5 x 6 cells are 79 x 85 pixels each.
struct Page {
    static constexpr double kDpi = 50;
    static constexpr int kMargin = 5, kCellW = 79, kCellH = 85;
    Raster raster{425, 550, PixelFormat::ie24RGB};

    Page(const std::vector<ContactSheetEntry>& entries, const ContactSheetLayout& layout, int page = 0) {
        DrawContactSheetPage(entries, layout, page, raster, kDpi);
    }
    int CellX(int column) const { return kMargin + column * (kCellW + kMargin); }
    int CellY(int row) const { return kMargin + row * (kCellH + kMargin); }
    RGB At(int x, int y) const { return raster.PixelRGB(x, y); }
    // The box of the red pixels inside a cell: left, top, right, bottom.
    std::array<int, 4> RedBox(int column, int row) const {
        std::array<int, 4> box{INT_MAX, INT_MAX, -1, -1};
        for (int y = CellY(row); y < CellY(row) + kCellH; ++y)
            for (int x = CellX(column); x < CellX(column) + kCellW; ++x)
                if (At(x, y).r > 150 && At(x, y).g < 60)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    }
    bool AnyDark(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Dark(At(x, y))) return true;
        return false;
    }
};

TEST(ContactSheetLayout, CountsFromTheSettings) {
    const struct {
        const char* columns;
        const char* rows;
        int wantColumns, wantRows;
        bool error;
    } cases[] = {
        {"0", "0", 5, 6, false},  {"3", "4", 3, 4, false}, {"x", "0", 0, 0, true},
        {"2", "1.5", 0, 0, true}, {"-1", "0", 0, 0, true},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.SetSettingText("contactsheetcolumns", c.columns);
        settings.SetSettingText("contactsheetrows", c.rows);
        if (c.error) {
            EXPECT_THROW(ContactSheetLayoutFrom(settings), ConversionError) << c.columns << " " << c.rows;
            continue;
        }
        const ContactSheetLayout layout = ContactSheetLayoutFrom(settings);
        EXPECT_EQ(layout.columns, c.wantColumns);
        EXPECT_EQ(layout.rows, c.wantRows);
    }
}

TEST(ContactSheetPage, ThirtyOneImagesFillOnePageAndStartAnother) {
    const auto entries = Entries(31);
    const ContactSheetLayout layout;
    ASSERT_EQ(layout.Pages(31), 2);
    const Page first(entries, layout, 0), second(entries, layout, 1);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 5; ++column) {
            const int cx = first.CellX(column) + Page::kCellW / 2, cy = first.CellY(row) + Page::kCellH / 2;
            EXPECT_TRUE(Red(first.At(cx, cy))) << column << "," << row;
            if (row == 0 && column == 0)
                EXPECT_TRUE(Red(second.At(cx, cy)));
            else
                EXPECT_EQ(second.At(cx, cy), kWhitePixel) << column << "," << row;
        }
    // The image fits the cell's width and is centred in its height.
    const auto box = first.RedBox(2, 3);
    EXPECT_EQ(box[0], first.CellX(2));
    EXPECT_EQ(box[2], first.CellX(2) + Page::kCellW - 1);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, first.CellY(3) + Page::kCellH / 2.0, 1.0);
    // Margins and gaps stay white.
    EXPECT_FALSE(first.AnyDark(0, 0, 425, Page::kMargin));
    EXPECT_EQ(first.At(first.CellX(1) - 2, first.CellY(0) + 40), kWhitePixel);
}

TEST(ContactSheetPage, BorderNameAndShadowOnlyWhenAskedFor) {
    const std::vector<ContactSheetEntry> entries = Entries(1, 300, 100);
    for (int mask = 0; mask < 8; ++mask) {
        ContactSheetLayout layout;
        layout.border = mask & 1;
        layout.filename = mask & 2;
        layout.shadow = mask & 4;
        SCOPED_TRACE(mask);
        const Page page(entries, layout);
        const int x = page.CellX(0), y = page.CellY(0);
        const auto box = page.RedBox(0, 0);

        EXPECT_EQ(Dark(page.At(x, y + 40)), layout.border);
        EXPECT_EQ(Dark(page.At(x + Page::kCellW - 1, y + 40)), layout.border);
        // The name band: 18 points at 50 dpi are 12 pixels under the image.
        const bool text = page.AnyDark(x + 2, y + Page::kCellH - 12, x + Page::kCellW - 2, y + Page::kCellH - 2);
        EXPECT_EQ(text, layout.filename);
        if (layout.filename) {
            EXPECT_LT(box[3], y + Page::kCellH - 12);
        }
        // The shadow falls right of the image.
        EXPECT_EQ(page.At(box[2] + 3, (box[1] + box[3]) / 2).r < 250, layout.shadow);
        EXPECT_GT(box[2] - box[0], 50);
    }
}

TEST(ContactSheetPage, TooManyCellsForThePageAreRefused) {
    ContactSheetLayout layout;
    layout.columns = 1000;
    Raster page(425, 550, PixelFormat::ie24RGB);
    EXPECT_THROW(DrawContactSheetPage(Entries(1), layout, 0, page, Page::kDpi), ImageError);
}

TEST(ContactSheetGallery, KeepsImagesReducedToFit1920By1080) {
    ContactSheetGallery gallery;
    gallery.Add(Raster(4000, 1000, PixelFormat::ie24RGB), "/a/wide.png");
    gallery.Add(Raster(1000, 3240, PixelFormat::ie8g), "tall.tif");
    gallery.Add(Raster(640, 480, PixelFormat::ie24RGB), "/b/small.jpg");
    const auto entries = gallery.Entries();
    ASSERT_EQ(entries.size(), 3u);
    const int sizes[3][2] = {{1920, 480}, {333, 1080}, {640, 480}};
    const char* texts[3] = {"wide.png", "tall.tif", "small.jpg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].Image().Width(), sizes[i][0]);
        EXPECT_EQ(entries[i].Image().Height(), sizes[i][1]);
        EXPECT_EQ(entries[i].bottomText, texts[i]);
    }
    EXPECT_EQ(entries[0].fileName, "/a/wide.png");

    // A transparent part stays transparent in the kept copy.
    WorkImage half = testing::GradientImage(40, 20, true);
    gallery.Add(half.raster(), "half.png");
    const Raster kept = gallery.Entries().back().Image();
    ASSERT_TRUE(kept.HasAlpha());
    EXPECT_EQ(kept.AlphaRow(10)[5], 0);
    EXPECT_EQ(kept.AlphaRow(10)[35], 255);
}

TEST(ContactSheetGallery, OnDemandSheetTakesTheSourcesAndLeavesOutWhatCannotBeLoaded) {
    TempFolder tmp;
    WriteImage(tmp.Path("a.png"), 40, 30);
    WriteBytes(tmp.Path("broken.jpg"), "not a picture");
    WriteJpegWithOrientation(tmp.Path("turned.jpg"), 40, 20, 6);
    ImageList list;
    for (const char* name : {"a.png", "broken.jpg", "turned.jpg"}) {
        ImageEntry e;
        e.Col_FilePath = tmp.Dir();
        e.Col_Filename = name;
        list.Append(e);
    }
    ContactSheetGallery gallery;
    gallery.Add(Raster(10, 10, PixelFormat::ie24RGB), "left over from a run");
    WorkImage workpic;
    StatusLog log;
    std::vector<std::pair<int, int>> progress;
    PrepareContactSheet(gallery, list, workpic, log, [&](int p, int m) { progress.emplace_back(p, m); });

    const auto entries = gallery.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, tmp.Path("a.png"));
    EXPECT_EQ(entries[0].bottomText, "a.png");
    EXPECT_EQ(entries[1].bottomText, "turned.jpg");
    // Turned upright by its EXIF orientation.
    EXPECT_EQ(entries[1].Image().Width(), 20);
    EXPECT_EQ(entries[1].Image().Height(), 40);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error Loading broken.jpg"}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}, {2, 2}}));
}

// Ending the program stops the collection: no further row is loaded and the
// row cut short is no loading error.
TEST(ContactSheetGallery, OnDemandSheetStopsOnRequest) {
    TempFolder tmp;
    WriteImage(tmp.Path("a.png"), 400, 300);
    ImageList list;
    for (int i = 0; i < 4; ++i) {
        ImageEntry e;
        e.Col_FilePath = tmp.Dir();
        e.Col_Filename = "a.png";
        list.Append(e);
    }
    ContactSheetGallery gallery;
    WorkImage workpic;
    StatusLog log;
    std::stop_source stop;
    const StopScope scope(stop.get_token());
    EXPECT_THROW(PrepareContactSheet(gallery, list, workpic, log,
                                     [&](int position, int) {
                                         if (position == 1) stop.request_stop();
                                     }),
                 CancelledError);
    EXPECT_GE(gallery.Count(), 1);
    EXPECT_LE(gallery.Count(), 2);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(ContactSheetPdf, OnePagePerThirtyImagesAtThePaperSize) {
    TempFolder tmp;
    ContactSheetLayout layout;
    layout.filename = true;
    EXPECT_EQ(WriteContactSheetPdf(Entries(31), layout, tmp.Path("sheet.pdf"), kPaperA4, 50), 2);
    const std::string info = testing::Shell("pdfinfo '" + tmp.Path("sheet.pdf") + "'").output;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;

    EXPECT_EQ(WriteContactSheetPdf({}, layout, tmp.Path("empty.pdf")), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("empty.pdf")));
    EXPECT_THROW(WriteContactSheetPdf(Entries(1), layout, tmp.Path("no folder/sheet.pdf")), FileError);
}

}  // namespace
}  // namespace mirovane
