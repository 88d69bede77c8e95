/*
 * Tests for contact sheets: how the column and row counts are read from settings, how pages are
 * counted, how one page is drawn onto a raster, how the gallery keeps reduced copies of the
 * images, how it is filled from an image list, and how the PDF is written. The Page helper draws a
 * sheet once at 50 dpi and then measures it with fixed cell coordinates. TemporaryFolderIs and
 * SmallDisk redirect the temporary folder to a test folder, or to a tiny mounted file system, so
 * tests can check what the gallery leaves on disk. The PDF tests run the pdfinfo, pdfimages and
 * pdftoppm tools through a shell and compare their output with DrawContactSheetPage.
 */
#include "core/batch/contact_sheet.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/batch/contact_sheet_pdf.h"
#include "core/batch/status_log.h"
#include "core/batch/test_files.h"
#include "core/codecs/image_io.h"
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

// Fills every pixel one at a time, so the image has one flat colour that Red() and RedBox() can
// find after JPEG storage.
Raster Solid(int w, int h, RGB colour) {
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.SetPixelRGB(x, y, colour);
    return r;
}

// A gallery of `count` red images.
struct RedGallery : ContactSheetGallery {
    // The default 200 x 50 is wider than a 79 x 85 cell, so each image is scaled to the cell's
    // width and leaves white above and below it.
    explicit RedGallery(int count, int w = 200, int h = 50) {
        for (int i = 0; i < count; ++i) Add(Solid(w, h, kRed), "/photos/img" + std::to_string(i) + ".jpg");
    }
};

bool Dark(RGB c) {
    return c.r < 100 && c.g < 100 && c.b < 100;
}
// The gallery keeps JPEG copies: colours come back within a few levels.
bool Red(RGB c) {
    // The 8-level tolerance absorbs JPEG rounding in the gallery's kept copies; green and blue
    // only need to stay near zero.
    return std::abs(c.r - kRed.r) < 8 && c.g < 8 && c.b < 8;
}

// A letter page at 50 dpi: 425 x 550 pixels, margins and gaps of 5 pixels,
// so 5 x 6 cells are 79 x 85 pixels each.
struct Page {
    static constexpr double kDpi = 50;
    static constexpr int kMargin = 5, kCellW = 79, kCellH = 85;
    Raster raster{425, 550, PixelFormat::ie24RGB};

    Page(const ContactSheetGallery& gallery, const ContactSheetLayout& layout, int page = 0) {
        DrawContactSheetPage(gallery, layout, page, raster, kDpi);
    }
    // Cell left edges step by a cell plus one gap, so CellX(2) is 5 + 2 * 84 = 173.
    int CellX(int column) const { return kMargin + column * (kCellW + kMargin); }
    int CellY(int row) const { return kMargin + row * (kCellH + kMargin); }
    RGB At(int x, int y) const { return raster.PixelRGB(x, y); }
    // The box of the red pixels inside a cell: left, top, right, bottom.
    std::array<int, 4> RedBox(int column, int row) const {
        // Starts inverted, so a cell with no red pixel returns left and top INT_MAX and right and
        // bottom -1.
        std::array<int, 4> box{INT_MAX, INT_MAX, -1, -1};
        // A pixel counts as red when r > 150 and g < 60, which excludes white, grey borders, dark
        // text and light shadow.
        for (int y = CellY(row); y < CellY(row) + kCellH; ++y)
            for (int x = CellX(column); x < CellX(column) + kCellW; ++x)
                if (At(x, y).r > 150 && At(x, y).g < 60)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    }
    // Scans the half-open rectangle x0 <= x < x1, y0 <= y < y1.
    bool AnyDark(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Dark(At(x, y))) return true;
        return false;
    }
};

// The counts as a profile or the per-user store brings them, unchecked.
TEST(ContactSheetLayout, CountsFromTheSettings) {
    // Each value is given as stored text, so both malformed numbers and out-of-range ones reach
    // the conversion.
    const struct {
        const char* columns;
        const char* rows;
        int wantColumns, wantRows;
        bool error;
    } cases[] = {
        {"0", "0", 5, 6, false},
        {"3", "4", 3, 4, false},
        {"40", "40", 40, 40, false},
        {"x", "0", 0, 0, true},
        {"2", "1.5", 0, 0, true},
        {"-1", "0", 0, 0, true},
        {"41", "1", 0, 0, true},
        // Their product once overflowed into no cells per page at all.
        {"65536", "65536", 0, 0, true},
    };
    // "0" stands for the 5 x 6 default, 40 is the largest count accepted and 41 is refused; 65536
    // * 65536 is 2^32, which wraps to 0 in a 32-bit int.
    for (const auto& c : cases) {
        Settings settings;
        settings.ApplyStoredText("contactsheetcolumns", c.columns);
        settings.ApplyStoredText("contactsheetrows", c.rows);
        if (c.error) {
            // The streamed values name the failing case in the test output.
            EXPECT_THROW(ContactSheetLayoutFrom(settings), ConversionError) << c.columns << " " << c.rows;
            continue;
        }
        const ContactSheetLayout layout = ContactSheetLayoutFrom(settings);
        EXPECT_EQ(layout.columns, c.wantColumns);
        EXPECT_EQ(layout.rows, c.wantRows);
    }
}

// CellsPerPage is a long long, so 65536 x 65536 gives 1LL << 32 without wrapping; a count of zero
// or below is taken as 1, which is why 0 x -3 gives one cell per page.
TEST(ContactSheetLayout, PagesOfAnyCounts) {
    // Pages rounds up: 31 entries at 30 cells give 2 pages, 30 give 1, and no entries give no
    // pages.
    const struct {
        int columns, rows;
        long long entries, cells, pages;
    } cases[] = {
        {5, 6, 0, 30, 0}, {5, 6, 30, 30, 1},     {5, 6, 31, 30, 2}, {65536, 65536, 31, 1LL << 32, 1},
        {0, -3, 3, 1, 3}, {1, 1, 2000, 1, 2000},
    };
    for (const auto& c : cases) {
        ContactSheetLayout layout;
        layout.columns = c.columns, layout.rows = c.rows;
        EXPECT_EQ(layout.CellsPerPage(), c.cells) << c.columns << " x " << c.rows;
        EXPECT_EQ(layout.Pages(c.entries), c.pages) << c.columns << " x " << c.rows << ", " << c.entries;
    }
}

TEST(ContactSheetPage, ThirtyOneImagesFillOnePageAndStartAnother) {
    const RedGallery entries(31);
    const ContactSheetLayout layout;
    // The default layout has 30 cells, so the 31st image is the only one on page 2.
    ASSERT_EQ(layout.Pages(31), 2);
    const Page first(entries, layout, 0), second(entries, layout, 1);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 5; ++column) {
            // The centre of each cell; a 200 x 50 image scaled to 79 wide is about 20 pixels high,
            // so it covers the centre only if it is centred vertically.
            const int cx = first.CellX(column) + Page::kCellW / 2, cy = first.CellY(row) + Page::kCellH / 2;
            EXPECT_TRUE(Red(first.At(cx, cy))) << column << "," << row;
            // The 31st image is cell 0 of page 1; every other cell there stays white.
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
    // CellX(1) - 2 is 87, inside the gap between column 0 (pixels 5 to 83) and column 1 (from 89).
    EXPECT_EQ(first.At(first.CellX(1) - 2, first.CellY(0) + 40), kWhitePixel);
}

TEST(ContactSheetPage, BorderNameAndShadowOnlyWhenAskedFor) {
    const RedGallery entries(1, 300, 100);
    // The three mask bits switch border, file name and shadow on and off, covering all eight
    // combinations.
    for (int mask = 0; mask < 8; ++mask) {
        ContactSheetLayout layout;
        layout.border = mask & 1;
        layout.filename = mask & 2;
        layout.shadow = mask & 4;
        SCOPED_TRACE(mask);
        const Page page(entries, layout);
        const int x = page.CellX(0), y = page.CellY(0);
        const auto box = page.RedBox(0, 0);

        // At mid height on the cell's left and right edges, a dark pixel appears only when the
        // border is on.
        EXPECT_EQ(Dark(page.At(x, y + 40)), layout.border);
        EXPECT_EQ(Dark(page.At(x + Page::kCellW - 1, y + 40)), layout.border);
        // The name band: 18 points at 50 dpi are 12 pixels under the image.
        const bool text = page.AnyDark(x + 2, y + Page::kCellH - 12, x + Page::kCellW - 2, y + Page::kCellH - 2);
        EXPECT_EQ(text, layout.filename);
        if (layout.filename) {
            // With a name shown, the image must end above the 12-pixel name band.
            EXPECT_LT(box[3], y + Page::kCellH - 12);
        }
        // The shadow falls right of the image.
        EXPECT_EQ(page.At(box[2] + 3, (box[1] + box[3]) / 2).r < 250, layout.shadow);
        // Whatever the flags, the image stays more than 50 pixels wide.
        EXPECT_GT(box[2] - box[0], 50);
    }
}

TEST(ContactSheetPage, TooManyCellsForThePageAreRefused) {
    ContactSheetLayout layout;
    layout.columns = 1000;
    Raster page(425, 550, PixelFormat::ie24RGB);
    // With 1000 columns, the 5-pixel gaps alone need about 5000 pixels, far more than the
    // 425-pixel width, so no cell fits.
    EXPECT_THROW(DrawContactSheetPage(RedGallery(1), layout, 0, page, Page::kDpi), ImageError);
}

// Each image is scaled to fit within 1920 x 1080: 4000 x 1000 scales by 0.48 to 1920 x 480, 1000 x
// 3240 scales by a third to 333 x 1080, and 640 x 480 already fits and is kept as it is.
TEST(ContactSheetGallery, KeepsImagesReducedToFit1920By1080) {
    ContactSheetGallery gallery;
    gallery.Add(Raster(4000, 1000, PixelFormat::ie24RGB), "/a/wide.png");
    gallery.Add(Raster(1000, 3240, PixelFormat::ie8g), "tall.tif");
    gallery.Add(Raster(640, 480, PixelFormat::ie24RGB), "/b/small.jpg");
    ASSERT_EQ(gallery.Count(), 3);
    const int sizes[3][2] = {{1920, 480}, {333, 1080}, {640, 480}};
    const char* texts[3] = {"wide.png", "tall.tif", "small.jpg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gallery.Entry(i).Image().Width(), sizes[i][0]);
        EXPECT_EQ(gallery.Entry(i).Image().Height(), sizes[i][1]);
        // bottomText drops the folder, while fileName keeps the path as given.
        EXPECT_EQ(gallery.Entry(i).bottomText, texts[i]);
    }
    EXPECT_EQ(gallery.Entry(0).fileName, "/a/wide.png");

    // A transparent part stays transparent in the kept copy.
    WorkImage half = testing::GradientImage(40, 20, true);
    gallery.Add(half.raster(), "half.png");
    const Raster kept = gallery.Entry(3).Image();
    // Alpha is checked at row 10 near the left (x = 5) and near the right (x = 35) of the
    // 40-pixel-wide image.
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
    // A leftover entry checks that PrepareContactSheet empties the gallery before loading;
    // otherwise there would be three entries.
    gallery.Add(Raster(10, 10, PixelFormat::ie24RGB), "left over from a run");
    WorkImage workpic;
    StatusLog log;
    std::vector<std::pair<int, int>> progress;
    PrepareContactSheet(gallery, list, workpic, log, [&](int p, int m) { progress.emplace_back(p, m); });

    ASSERT_EQ(gallery.Count(), 2);
    EXPECT_EQ(gallery.Entry(0).fileName, tmp.Path("a.png"));
    EXPECT_EQ(gallery.Entry(0).bottomText, "a.png");
    EXPECT_EQ(gallery.Entry(1).bottomText, "turned.jpg");
    // Turned upright by its EXIF orientation.
    EXPECT_EQ(gallery.Entry(1).Image().Width(), 20);
    EXPECT_EQ(gallery.Entry(1).Image().Height(), 40);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error Loading broken.jpg"}));
    // With three rows the reported maximum is 2, and the final (2, 2) is reported twice.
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
    // StopScope makes the token visible to PrepareContactSheet, which checks it while loading.
    const StopScope scope(stop.get_token());
    EXPECT_THROW(PrepareContactSheet(gallery, list, workpic, log,
                                     [&](int position, int) {
                                         // Stop is requested during the callback for position 1,
                                         // so either one or two rows are loaded, depending on when
                                         // the request is seen.
                                         if (position == 1) stop.request_stop();
                                     }),
                 CancelledError);
    EXPECT_GE(gallery.Count(), 1);
    EXPECT_LE(gallery.Count(), 2);
    // Cancelling logs nothing, unlike a file that fails to load.
    EXPECT_EQ(log.Count(), 0u);
}

// TMPDIR pointed at `folder` while it lives: where the gallery keeps its file.
class TemporaryFolderIs {
public:
    explicit TemporaryFolderIs(const std::string& folder) {
        // The old value is saved only when TMPDIR is set.
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderIs() {
        // With nothing saved, the variable is removed instead of being set to an empty folder.
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// A file system of a few kilobytes mounted on `folder`, so that writing there
// fails with a full disk; Mounted() is false where mounting is not allowed.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        // Mounting needs privileges, so failure is recorded rather than thrown, and the test using
        // it can skip.
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        // Unmounts only what this object mounted.
        if (mounted_) ::umount(folder_.c_str());
    }
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// A photograph's worth of detail, so that its JPEG copy takes real space.
Raster Noise(int w, int h) {
    Raster r(w, h, PixelFormat::ie24RGB);
    // A fixed seed gives the same bytes on every run; the top byte of each linear congruential
    // step fills one channel.
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            r.Row(y)[x] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return r;
}

TEST(ContactSheetGallery, KeepsItsImagesInAFileThatNeverHasAName) {
    TempFolder tmp;
    const TemporaryFolderIs temporary(tmp.Dir());
    {
        ContactSheetGallery gallery;
        gallery.Add(Noise(300, 200), "/photos/a.jpg");
        gallery.Add(Solid(40, 30, kRed), "/photos/b.jpg");
        // Holding images creates no visible entry in the temporary folder.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
        EXPECT_EQ(gallery.Entry(0).Image().Width(), 300);
        EXPECT_TRUE(Red(gallery.Entry(1).Image().PixelRGB(20, 15)));
        gallery.Clear();
        EXPECT_EQ(gallery.Count(), 0);
        gallery.Add(Solid(10, 10, kRed), "/photos/c.jpg");
        EXPECT_EQ(gallery.Entry(0).bottomText, "c.jpg");
        // After Clear and one Add, index 1 is past the end and Entry throws rather than returning
        // stale data.
        EXPECT_THROW(gallery.Entry(1), std::out_of_range);
    }
    // Destroying the gallery leaves the folder empty as well.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

// A temporary folder too full for the gallery: the sheet is refused with the
// reason, never printed with a cell left empty.
TEST(ContactSheetGallery, AnImageTheFullDiskCouldNotTakeKeepsTheSheetFromPrinting) {
    TempFolder tmp, out;
    const SmallDisk disk(tmp.Dir());
    // Without the 64 KB file system there is no full disk to test, so the test is skipped rather
    // than failed.
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs CAP_SYS_ADMIN)";
    const TemporaryFolderIs temporary(tmp.Dir());
    ContactSheetGallery gallery;
    gallery.Add(Solid(40, 30, kRed), "/photos/small.jpg");
    // Adding does not throw even though the noise image's copy cannot fit in 64 KB; the error is
    // raised when the image is read back.
    gallery.Add(Noise(1000, 800), "/photos/large.jpg");
    ASSERT_EQ(gallery.Count(), 2);
    EXPECT_TRUE(Red(gallery.Entry(0).Image().PixelRGB(20, 15)));
    try {
        gallery.Entry(1);
        ADD_FAILURE() << "the lost image read back";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("large.jpg"), std::string::npos) << e.what();
        // The error names the file and carries the system's no-space message.
        EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
    // One unreadable entry makes the whole PDF fail, and nothing is written to the output folder.
    EXPECT_THROW(WriteContactSheetPdf(gallery, ContactSheetLayout{}, out.Path("sheet.pdf")), FileError);
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

TEST(ContactSheetPdf, OnePagePerThirtyImagesAtThePaperSize) {
    TempFolder tmp;
    ContactSheetLayout layout;
    layout.filename = true;
    // 31 images at 30 cells each need 2 pages, and the return value is the page count.
    EXPECT_EQ(WriteContactSheetPdf(RedGallery(31), layout, tmp.Path("sheet.pdf"), kPaperA4, 50), 2);
    const std::string info = testing::Shell("pdfinfo '" + tmp.Path("sheet.pdf") + "'").output;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    // A4 in points as pdfinfo reports it.
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;

    // The paper and dpi arguments can be left out; an empty gallery returns 0 and creates no file.
    EXPECT_EQ(WriteContactSheetPdf(RedGallery(0), layout, tmp.Path("empty.pdf")), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("empty.pdf")));
    // A missing folder raises FileError instead of returning a page count.
    EXPECT_THROW(WriteContactSheetPdf(RedGallery(1), layout, tmp.Path("no folder/sheet.pdf")), FileError);
}

// The file's pages are the pages the window prints: each page holds the
// JPEG of the page DrawContactSheetPage composes, filling the paper, and
// another program renders it with the cells where they belong.
TEST(ContactSheetPdf, PagesHoldWhatThePageCompositionDraws) {
    TempFolder tmp;
    ContactSheetLayout layout;
    layout.columns = 3, layout.rows = 2;
    layout.filename = layout.border = layout.shadow = true;
    const RedGallery gallery(7, 300, 100);
    const std::string pdf = tmp.Path("sheet.pdf");
    // 3 x 2 cells on a Letter page at 50 dpi: 7 images fill page 1 and put one image on page 2.
    ASSERT_EQ(WriteContactSheetPdf(gallery, layout, pdf, kPaperLetter, 50), 2);

    const std::string list = testing::Shell("pdfimages -list '" + pdf + "'").output;
    // Each page holds one image, 425 x 550, in RGB and stored as JPEG, as listed by pdfimages.
    EXPECT_NE(list.find("   1     0 image     425   550  rgb     3   8  jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("   2     1 image     425   550  rgb     3   8  jpeg"), std::string::npos) << list;
    // -j extracts the JPEGs as they are stored, named image-000.jpg and image-001.jpg, and
    // pdftoppm renders page-1.png and page-2.png at the same 50 dpi.
    ASSERT_EQ(testing::Shell("pdfimages -j '" + pdf + "' '" + tmp.Path("image") + "'").status, 0);
    ASSERT_EQ(testing::Shell("pdftoppm -r 50 -png '" + pdf + "' '" + tmp.Path("page") + "'").status, 0);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        Raster drawn(425, 550, PixelFormat::ie24RGB);
        DrawContactSheetPage(gallery, layout, p, drawn, 50);
        WorkImage held, rendered;
        LoadImage(tmp.Path("image-00" + std::to_string(p) + ".jpg"), held);
        ASSERT_EQ(held.Width(), drawn.Width());
        ASSERT_EQ(held.Height(), drawn.Height());
        long long difference = 0;
        for (int y = 0; y < drawn.Height(); ++y)
            for (int x = 0; x < drawn.Width(); ++x) {
                const RGB a = drawn.PixelRGB(x, y), b = held.raster().PixelRGB(x, y);
                difference += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        // The mean difference per pixel, summed over three channels, must stay under 3, which JPEG
        // loss easily meets.
        EXPECT_LT(double(difference) / (drawn.Width() * drawn.Height()), 3.0);

        LoadImage(tmp.Path("page-" + std::to_string(p + 1) + ".png"), rendered);
        ASSERT_EQ(rendered.Width(), 425);
        ASSERT_EQ(rendered.Height(), 550);
        // Cells of 135 x 267 pixels from (5, 5), 5 apart; the first page
        // full, the second with one image.
        for (int cell = 0; cell < 6; ++cell) {
            // A point 67 to the right and 125 down in each cell; for cell 4 (column 1, row 1) that
            // is x = 5 + 140 + 67 = 212 and y = 5 + 272 + 125 = 402.
            const int x = 5 + (cell % 3) * 140 + 67, y = 5 + (cell / 3) * 272 + 125;
            // On page 1 every cell is red; on page 2 only cell 0, which holds the seventh image.
            EXPECT_EQ(Red(rendered.raster().PixelRGB(x, y)), p == 0 || cell == 0) << cell;
        }
    }
}

}  // namespace
}  // namespace mirovane
