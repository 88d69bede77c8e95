/*
 * Checks the menu entries for orientation and caption assignment, and the functions that set those
 * columns for all rows or only selected ones, returning the number of rows they set. The EXIF
 * value makes each row take the orientation read from its own file.
 */
#include "core/imagelist/assignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/batch/test_files.h"
#include "core/imagelist/image_list.h"

namespace mirovane {
namespace {

using testing::TempFolder;

TEST(Assignment, SubmenuEntries) {
    std::vector<std::string> orientation, caption;
    // Each entry is joined as caption=value, so one list checks both texts.
    for (const AssignmentEntry& e : OrientationAssignmentEntries()) orientation.push_back(e.caption + "=" + e.value);
    for (const AssignmentEntry& e : CaptionAssignmentEntries()) caption.push_back(e.caption + "=" + e.value);
    // Only "EXIF Orientation" has a value other than its caption, "EXIF"; among captions, "None"
    // carries an empty value.
    EXPECT_EQ(orientation, (std::vector<std::string>{"As Is=As Is", "Rotate 90º Clockwise=Rotate 90º Clockwise",
                                                     "Rotate 90º Counter-Clockwise=Rotate 90º Counter-Clockwise",
                                                     "Rotate 180º=Rotate 180º", "Flip Left=Flip Left",
                                                     "Flip Down=Flip Down", "EXIF Orientation=EXIF"}));
    EXPECT_EQ(caption, (std::vector<std::string>{"None=", "[UseSettings]=[UseSettings]", "[Filename]=[Filename]",
                                                 "[FilenameNoExt]=[FilenameNoExt]", "[OrgFilename]=[OrgFilename]",
                                                 "[OrgFilenameNoExt]=[OrgFilenameNoExt]", "[Date]=[Date]",
                                                 "[DateTime]=[DateTime]"}));
}

// Three rows: a JPEG turned by 180 degrees, a PNG and a JPEG turned by 90;
// rows 0 and 1 selected, the last one not.
class AssignmentRows : public ::testing::Test {
protected:
    // Every row starts as "Flip Left" with caption "keep", so any change shows; the JPEGs carry
    // tags 3 and 6, and the PNG none.
    void SetUp() override {
        testing::WriteJpegWithOrientation(tmp.Path("upside.jpg"), 8, 6, 3);
        testing::WriteImage(tmp.Path("flat.png"), 8, 6);
        testing::WriteJpegWithOrientation(tmp.Path("turned.jpg"), 8, 6, 6);
        for (const char* name : {"upside.jpg", "flat.png", "turned.jpg"}) {
            ImageEntry e;
            e.Col_Filename = name;
            e.Col_FilePath = tmp.Dir();
            e.Col_Orientation = "Flip Left";
            e.Col_Caption = "keep";
            list.Append(e);
        }
        list.SetSelected(0, true);
        list.SetSelected(1, true);
    }
    std::vector<std::string> Column(mirovane::Column c) const {
        std::vector<std::string> v;
        for (int i = 0; i < list.Count(); ++i) v.push_back(list.Field(i, c));
        return v;
    }
    TempFolder tmp;
    ImageList list;
};

TEST_F(AssignmentRows, ExifOrientationReadsEachFileAndNeverStoresTheWord) {
    // Only rows 0 and 1 are read: tag 3 gives "Rotate 180º", the untagged PNG gives "As Is", and
    // row 2 keeps "Flip Left".
    EXPECT_EQ(SetOrientationForSelected(list, kExifOrientationValue), 2);
    EXPECT_EQ(Column(Column::Col_Orientation), (std::vector<std::string>{"Rotate 180º", "As Is", "Flip Left"}));
    // All three rows count, even row 0, which already held its tag's value.
    EXPECT_EQ(SetOrientationForAll(list, kExifOrientationValue), 3);
    EXPECT_EQ(Column(Column::Col_Orientation),
              (std::vector<std::string>{"Rotate 180º", "As Is", "Rotate 90º Clockwise"}));
}

TEST_F(AssignmentRows, AllOrSelectedRows) {
    SetOrientationForAll(list, "Flip Down");
    EXPECT_EQ(Column(Column::Col_Orientation), (std::vector<std::string>(3, "Flip Down")));
    SetCaptionForSelected(list, "[Date]");
    EXPECT_EQ(Column(Column::Col_Caption), (std::vector<std::string>{"[Date]", "[Date]", "keep"}));
    // An empty caption is set like any other value.
    SetCaptionForAll(list, "");
    EXPECT_EQ(Column(Column::Col_Caption), (std::vector<std::string>(3, "")));
}

TEST(Assignment, EmptyListChangesNothing) {
    ImageList list;
    // With no rows both calls return 0.
    EXPECT_EQ(SetOrientationForAll(list, kExifOrientationValue), 0);
    EXPECT_EQ(SetCaptionForSelected(list, "[Date]"), 0);
}

}  // namespace
}  // namespace mirovane
