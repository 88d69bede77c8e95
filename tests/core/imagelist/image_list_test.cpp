/*
 * Checks ImageList, a table of ImageEntry rows with orientation and caption columns, selection,
 * shared thumbnails and stable row ids, and the listener that hears each insert, change and
 * removal. Delete and clear refuse while processing is on, and out-of-range rows throw
 * std::out_of_range.
 */
#include "core/imagelist/image_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirovane {
namespace {

// Builds a row whose file lies in a subfolder of its search root, so FilePath and ActualPath
// differ.
ImageEntry Entry(const std::string& name) {
    ImageEntry e;
    e.Col_Filename = name;
    e.Col_NewFilename = name;
    e.Col_FilePath = "/photos/trip/";
    e.Col_ActualPath = "/photos/";
    return e;
}

std::vector<std::string> Names(const ImageList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Field(i, Column::Col_Filename));
    return names;
}

TEST(ImageList, OrientationTextsAndExifMapping) {
    EXPECT_EQ(OrientationTexts(),
              (std::vector<std::string>{"As Is", "Rotate 90\xC2\xBA Clockwise", "Rotate 90\xC2\xBA Counter-Clockwise",
                                        "Rotate 180\xC2\xBA", "Flip Left", "Flip Down"}));
    // Tags 6, 8 and 3 map to the three rotations; every other tag, including 2, 4, 5 and 7 and
    // out-of-range values, gives "As Is".
    const std::pair<int, const char*> cases[] = {
        {6, "Rotate 90\xC2\xBA Clockwise"},
        {8, "Rotate 90\xC2\xBA Counter-Clockwise"},
        {3, "Rotate 180\xC2\xBA"},
        {1, "As Is"},
        {2, "As Is"},
        {4, "As Is"},
        {5, "As Is"},
        {7, "As Is"},
        {0, "As Is"},
        {9, "As Is"},
        {-1, "As Is"},
    };
    for (const auto& [tag, text] : cases) EXPECT_EQ(OrientationFromExif(tag), text) << tag;
}

TEST(ImageList, CaptionVocabulary) {
    const auto& v = CaptionVocabulary();
    // 18 entries: the empty caption first, then the placeholders, ending with "[Comment]".
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0], "");
    EXPECT_EQ(v[1], "[UseSettings]");
    EXPECT_EQ(v[7], "[DateTime]");
    EXPECT_EQ(v.back(), "[Comment]");
}

TEST(ImageList, RowsAndFields) {
    ImageList list;
    EXPECT_EQ(list.CountText(), "Count : 0");
    EXPECT_EQ(list.Append(Entry("a.jpg")), 0);
    EXPECT_EQ(list.Append(Entry("a.jpg")), 1);  // the same file twice is two rows
    EXPECT_EQ(list.Append(), 2);
    EXPECT_EQ(list.CountText(), "Count : 3");

    const ImageEntry fresh = list.Row(2);
    EXPECT_EQ(fresh.Col_Orientation, "As Is");
    EXPECT_EQ(fresh.Col_Caption, "[UseSettings]");

    list.SetField(1, Column::Col_Orientation, kOrientationRotate180);
    list.SetField(1, Column::Col_Caption, "");
    EXPECT_EQ(list.Field(0, Column::Col_Orientation), "As Is");
    EXPECT_EQ(list.Field(0, Column::Col_Caption), "[UseSettings]");
    EXPECT_EQ(list.Field(1, Column::Col_Orientation), "Rotate 180\xC2\xBA");
    EXPECT_EQ(list.Field(1, Column::Col_Caption), "");
    // SourcePath joins FilePath and Filename; ActualPath plays no part.
    EXPECT_EQ(list.Row(0).SourcePath(), "/photos/trip/a.jpg");

    EXPECT_EQ(list.Thumb(2), nullptr);
    const auto thumb = std::make_shared<const Raster>(4, 3, PixelFormat::ie24RGB);
    list.SetThumb(0, thumb);
    // The list shares the thumbnail; reading it or the row copies no pixels.
    EXPECT_EQ(list.Thumb(0).get(), thumb.get());
    list.SetThumb(0, nullptr);
    EXPECT_EQ(list.Thumb(0), nullptr);

    // Index 3 is one past the last row; the failed calls leave the count at 3.
    EXPECT_THROW(list.Field(3, Column::Col_Filename), std::out_of_range);
    EXPECT_THROW(list.SetField(-1, Column::Col_Caption, "x"), std::out_of_range);
    EXPECT_THROW(list.Thumb(3), std::out_of_range);
    EXPECT_EQ(list.Count(), 3);
}

// Selection order does not matter: row 1, the lowest selected index, is the one removed.
TEST(ImageList, DeleteRemovesOnlyTheFirstSelectedRow) {
    ImageList list;
    for (const char* name : {"a", "b", "c", "d", "e"}) list.Append(Entry(name));
    list.SetSelected(3, true);
    list.SetSelected(1, true);
    list.SetSelected(4, true);
    EXPECT_EQ(list.SelectedCount(), 3);
    EXPECT_EQ(list.FirstSelected(), 1);

    EXPECT_TRUE(list.DeleteCommand());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(list.CountText(), "Count : 4");
    EXPECT_EQ(list.SelectedCount(), 2);  // the other selected rows stay selected
    // Rows shift up after the delete, so the former rows 3 and 4 are now 2 and 3.
    EXPECT_EQ(list.FirstSelected(), 2);

    list.SetSelected(2, false);
    list.SetSelected(3, false);
    EXPECT_FALSE(list.DeleteCommand());  // nothing selected
    EXPECT_EQ(list.Count(), 4);
}

TEST(ImageList, ClearResetsTheWindowState) {
    ImageList list;
    for (const char* name : {"a", "b"}) list.Append(Entry(name));
    // Crow and the thumbnail mark are set so the clear has window state to reset.
    list.SetCrow(1);
    list.SetThumbnailMark(0, 2);
    EXPECT_TRUE(list.ClearCommand());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CountText(), "Count : 0");
    EXPECT_EQ(list.Crow(), -1);
    EXPECT_EQ(list.Lastpos(), -1);
    EXPECT_EQ(list.Lastcount(), 0);
}

TEST(ImageList, RunInProgressRefusesRemovals) {
    ImageList list;
    for (const char* name : {"a", "b"}) list.Append(Entry(name));
    list.SetSelected(0, true);
    list.SetCrow(1);
    // While processing, both removals return false and leave rows and Crow as they were; clearing
    // the flag lets selected row 0 be deleted.
    list.SetProcessing(true);
    EXPECT_FALSE(list.DeleteCommand());
    EXPECT_FALSE(list.ClearCommand());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.Crow(), 1);

    list.SetProcessing(false);
    EXPECT_TRUE(list.DeleteCommand());
    EXPECT_EQ(Names(list), std::vector<std::string>{"b"});
}

// Records what a grid over the list would hear.
struct Heard : ImageListListener {
    void RowsInserted(int first, int count) override { lines.push_back("+" + Span(first, count)); }
    void RowChanged(int row, RowId id) override {
        lines.push_back("~" + std::to_string(row) + " #" + std::to_string(id));
    }
    void RowsRemoved(int first, int count) override { lines.push_back("-" + Span(first, count)); }
    // Writes one row at 0 as "0x1": first, then count, not a hex number.
    static std::string Span(int first, int count) { return std::to_string(first) + "x" + std::to_string(count); }
    std::vector<std::string> lines;
};

TEST(ImageList, StableIdsAndChangeNotifications) {
    ImageList list;
    Heard heard;
    list.SetListener(&heard);
    for (const char* name : {"a", "b", "c"}) list.Append(Entry(name));
    // The id is read before the delete so the row can be followed after it moves.
    const RowId c = list.Row(2).id;
    list.SetField(2, Column::Col_NewFilename, "c-new.jpg");
    list.SetField(2, Column::Col_NewFilename, "c-new.jpg");  // no change, no notification
    list.SetSelected(0, true);
    EXPECT_TRUE(list.DeleteCommand());
    // Row "c" moved up one place and kept its id.
    EXPECT_EQ(list.RowOf(c), 1);
    // SetThumbOf finds the row by id, wherever it now sits, and reports whether it found one.
    EXPECT_TRUE(list.SetThumbOf(c, std::make_shared<const Raster>(2, 2, PixelFormat::ie24RGB)));
    EXPECT_NE(list.Thumb(1), nullptr);
    EXPECT_TRUE(list.ClearCommand());
    EXPECT_EQ(list.RowOf(c), -1);
    EXPECT_FALSE(list.SetThumbOf(c, nullptr));  // a filler that finishes late changes nothing
    list.Append(Entry("d"));
    EXPECT_GT(list.Row(0).id, c);  // ids are never reused

    const std::string cid = " #" + std::to_string(c);
    // Three single-row inserts, the one real change at row 2, removal of row 0, a change when c's
    // thumbnail is set at row 1, removal of both remaining rows by the clear, then the insert of
    // d.
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"+0x1", "+1x1", "+2x1", "~2" + cid, "-0x1", "~1" + cid, "-0x2", "+0x1"}));

    // Detached with nullptr, the listener hears nothing more, so the count stays at 8.
    list.SetListener(nullptr);
    list.Append(Entry("e"));
    EXPECT_EQ(heard.lines.size(), 8u);
}

}  // namespace
}  // namespace mirovane
