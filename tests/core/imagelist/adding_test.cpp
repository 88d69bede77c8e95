/*
 * Checks how files and folders become image list rows: SearchFolder finds image files by
 * extension, and AddFolder, AddFiles and AddDropped append rows and report progress through a log
 * callback, reading EXIF orientation only when asked. A stop token put in force by StopScope ends
 * both searching and adding with CancelledError.
 */
#include "core/imagelist/adding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/batch/test_files.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"

namespace mirovane {
namespace {

using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteImage;
using testing::WriteJpegWithOrientation;

// Reads one column from every row in order, so a whole column can be compared at once.
std::vector<std::string> Collect(const ImageList& list, Column column) {
    std::vector<std::string> values;
    for (int i = 0; i < list.Count(); ++i) values.push_back(list.Field(i, column));
    return values;
}

// A tree three levels deep with images, other files and mixed-case names.
class FolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Extensions match in any case; notes.txt, "readme" and "noext" are not images.
        for (const char* name : {"b.JPG", "a.png", "notes.txt", "c.TiFF", "sub1/x.gif", "sub1/deep/deeper/y.bmp",
                                 "sub1/deep/readme", "sub2/z.jpe", "sub2/w.jpeg", "sub2/v.tif", "noext"})
            WriteBytes(tmp.Path(name), "x");
        // Not a file: reading it for its orientation would wait for a writer forever.
        ::mkfifo(tmp.Path("sub2/pipe.jpg").c_str(), 0600);
    }
    TempFolder tmp;
};

TEST_F(FolderTree, SearchListsFilesBeforeSubfoldersDepthFirst) {
    const std::string d = tmp.Dir();
    // Each folder's files come first in name order, then each subfolder in full, so y.bmp comes
    // before anything in sub2; the fifo pipe.jpg is not listed.
    EXPECT_EQ(SearchFolder(d, true), (std::vector<std::string>{d + "a.png", d + "b.JPG", d + "c.TiFF", d + "sub1/x.gif",
                                                               d + "sub1/deep/deeper/y.bmp", d + "sub2/v.tif",
                                                               d + "sub2/w.jpeg", d + "sub2/z.jpe"}));
    EXPECT_EQ(SearchFolder(d, false), (std::vector<std::string>{d + "a.png", d + "b.JPG", d + "c.TiFF"}));
    // A missing folder, or a file given as the folder, gives an empty list rather than an error.
    EXPECT_TRUE(SearchFolder(tmp.Path("missing"), true).empty());
    EXPECT_TRUE(SearchFolder(tmp.Path("a.png"), true).empty());
}

TEST_F(FolderTree, AddFolderKeepsTheSearchRootAsActualPath) {
    ImageList list;
    list.Append();  // rows already there stay first
    std::vector<std::string> log;
    const std::string root = tmp.Dir().substr(0, tmp.Dir().size() - 1);  // given without "/"
    EXPECT_EQ(AddFolder(list, root, true, false, [&](const std::string& l) { log.push_back(l); }), 8);
    EXPECT_EQ(log, (std::vector<std::string>{"Searching for Images...", "8 Images Added"}));
    ASSERT_EQ(list.Count(), 9);
    // Row 5 is the fifth file added after the blank row. Col_FilePath holds its own folder, while
    // Col_ActualPath holds the search root with a trailing "/", although root was passed without
    // one.
    const ImageEntry deep = list.Row(5);
    EXPECT_EQ(deep.Col_Filename, "y.bmp");
    EXPECT_EQ(deep.Col_NewFilename, "y.bmp");
    EXPECT_EQ(deep.Col_FilePath, tmp.Dir() + "sub1/deep/deeper/");
    EXPECT_EQ(deep.Col_ActualPath, tmp.Dir());
    EXPECT_EQ(deep.Col_Caption, "[UseSettings]");
    EXPECT_EQ(deep.Col_Orientation, "As Is");
}

TEST(Adding, ExifOrientationIsLookedUpOnlyWhereAsked) {
    TempFolder tmp;
    WriteJpegWithOrientation(tmp.Path("turned.jpg"), 8, 6, 6);
    WriteJpegWithOrientation(tmp.Path("left.JPG"), 8, 6, 8);
    WriteImage(tmp.Path("flat.png"), 8, 6);
    // Tag 6 reads as clockwise; a file that cannot be read gives "As Is" instead of an error.
    EXPECT_EQ(ExifOrientationOf(tmp.Path("turned.jpg")), "Rotate 90º Clockwise");
    EXPECT_EQ(ExifOrientationOf(tmp.Path("missing.jpg")), "As Is");

    // The same file twice gives two rows; the PNG has no tag and stays "As Is".
    const std::vector<std::string> files = {tmp.Path("turned.jpg"), tmp.Path("flat.png"), tmp.Path("turned.jpg")};
    for (bool useExif : {false, true}) {
        ImageList list;
        std::vector<std::string> log;
        EXPECT_EQ(AddFiles(list, files, useExif, [&](const std::string& l) { log.push_back(l); }), 3);
        const std::string turned = useExif ? "Rotate 90º Clockwise" : "As Is";
        EXPECT_EQ(Collect(list, Column::Col_Orientation), (std::vector<std::string>{turned, "As Is", turned}));
        EXPECT_EQ(Collect(list, Column::Col_ActualPath), std::vector<std::string>(3, tmp.Dir()));
        // The EXIF check shows in the log only when it runs.
        const std::vector<std::string> expectedLog =
            useExif ? std::vector<std::string>{"Checking for EXIF Orientation ...", "3 Images Added"}
                    : std::vector<std::string>{"3 Images Added"};
        EXPECT_EQ(log, expectedLog);

        ImageList folderList;
        AddFolder(folderList, tmp.Dir(), true, useExif);
        // The folder rows come in name order, flat.png, left.JPG and turned.jpg; left.JPG carries
        // tag 8.
        EXPECT_EQ(Collect(folderList, Column::Col_Orientation),
                  (std::vector<std::string>{"As Is", useExif ? "Rotate 90º Counter-Clockwise" : "As Is", turned}));
    }
}

TEST(Adding, DropTakesAcceptedFilesThenSearchesFolders) {
    TempFolder tmp;
    WriteJpegWithOrientation(tmp.Path("drop/left.JPG"), 8, 6, 8);
    WriteBytes(tmp.Path("drop/notes.txt"), "x");
    WriteBytes(tmp.Path("tree/a.png"), "x");
    WriteBytes(tmp.Path("tree/sub/b.png"), "x");

    ImageList list;
    std::vector<std::string> log;
    // With these flags the tree gives only a.png, and the dropped JPEG still gets its EXIF
    // orientation; notes.txt and the missing gone.jpg add no row.
    const int added = AddDropped(
        list, {tmp.Path("tree"), tmp.Path("drop/left.JPG"), tmp.Path("drop/notes.txt"), tmp.Path("gone.jpg")}, false,
        false, [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(added, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"Searching for Images...", "2 Images Added"}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Col_Filename, "left.JPG");
    EXPECT_EQ(list.Row(0).Col_Orientation, "Rotate 90º Counter-Clockwise");  // a dropped JPEG always
    // The dropped file's row has an empty caption, where AddFolder gave "[UseSettings]" above.
    EXPECT_EQ(list.Row(0).Col_Caption, "");
    EXPECT_EQ(list.Row(1).Col_Filename, "a.png");  // without its subfolder
    EXPECT_EQ(list.Row(1).Col_ActualPath, tmp.Path("tree") + "/");

    log.clear();
    EXPECT_EQ(
        AddDropped(list, {tmp.Path("drop/notes.txt")}, true, true, [&](const std::string& l) { log.push_back(l); }), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Searching for Images...", "0 Images Added"}));
}

// The search stops where it is; an adding stops between rows and keeps the
// rows it made.
TEST_F(FolderTree, AStopEndsTheSearchAndTheAdding) {
    std::stop_source stop;
    const StopScope scope(stop.get_token());
    std::vector<std::string> names;
    // Asks for a stop on the first row delivered, so only a.png, first in search order, arrives.
    const RowSink sink = [&](ImageEntry entry) {
        names.push_back(entry.Col_Filename);
        stop.request_stop();
    };
    EXPECT_THROW(AddFolder(sink, tmp.Dir(), true, false), CancelledError);
    EXPECT_EQ(names, std::vector<std::string>{"a.png"});
    // The token stays stopped, so a new search throws as well.
    EXPECT_THROW(SearchFolder(tmp.Dir(), true), CancelledError);
}

}  // namespace
}  // namespace mirovane
