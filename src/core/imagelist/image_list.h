#pragma once
// ImageList: the ordered rows of source images a run processes (the grid
// `ccenter` is its view). Rows are addressed by 0-based position; fields by
// column. The list is never saved. Calls take an internal lock so that a run
// on a worker thread and the window can both use it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/imageops/raster/raster.h"

namespace mirovane {

enum class Column {
    Col_Filename,
    Col_NewFilename,
    Col_Orientation,
    Col_Caption,
    Col_FilePath,
    Col_ActualPath,
};

struct ImageEntry {
    std::optional<Raster> cThumb;  // filled later by the thumbnail filler
    std::string Col_Filename;
    std::string Col_NewFilename;
    std::string Col_Orientation = "As Is";
    std::string Col_Caption = "[UseSettings]";
    std::string Col_FilePath;    // folder ending in "/"
    std::string Col_ActualPath;  // base folder of the addition, ending in "/"
    bool selected = false;

    // Col_FilePath followed by Col_Filename.
    std::string SourcePath() const { return Col_FilePath + Col_Filename; }
};

// The six orientation texts in the order the grid offers them ("º" is U+00BA).
extern const char* const kOrientationAsIs;         // "As Is"
extern const char* const kOrientationRotate90CW;   // "Rotate 90º Clockwise"
extern const char* const kOrientationRotate90CCW;  // "Rotate 90º Counter-Clockwise"
extern const char* const kOrientationRotate180;    // "Rotate 180º"
extern const char* const kOrientationFlipLeft;     // "Flip Left"
extern const char* const kOrientationFlipDown;     // "Flip Down"
const std::vector<std::string>& OrientationTexts();
// The caption vocabulary of the grid's caption editor (first entry empty).
const std::vector<std::string>& CaptionVocabulary();
// EXIF orientation tag -> orientation text: 6, 8, 3, everything else "As Is".
std::string OrientationFromExif(int tag);

class ImageList {
public:
    int Count() const;
    // "Count : N"
    std::string CountText() const;

    // Appends a row and returns its index.
    int Append(ImageEntry entry = {});
    ImageEntry Row(int row) const;  // a copy
    std::string Field(int row, Column column) const;
    void SetField(int row, Column column, std::string_view value);
    void SetThumb(int row, std::optional<Raster> thumb);
    void Remove(int row);
    void RemoveAll();

    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    int SelectedCount() const;
    int FirstSelected() const;  // -1 when none

    // Visible rows, as the grid reports them.
    void SetVisibleRows(int first, int last);
    int FirstVisible() const;
    int LastVisible() const;

    // While a run is in progress the commands that remove rows do nothing.
    void SetProcessing(bool processing);
    bool Processing() const;

    // Commands (the window asks its question first): Delete removes only
    // the first selected row and returns whether it removed one; Clear
    // removes all rows and resets crow, lastpos and lastcount. Both return
    // false (and change nothing) while a run is in progress.
    // Row, Field, SetField, SetThumb, Remove, Selected and SetSelected raise
    // std::out_of_range for a row that does not exist.
    bool DeleteCommand();
    bool ClearCommand();

    // Window state kept with the list.
    int crow = -1;
    int lastpos = -1;
    int lastcount = 0;

private:
    mutable std::mutex mutex_;
    std::vector<ImageEntry> rows_;
    int firstVisible_ = -1, lastVisible_ = -1;
    bool processing_ = false;
};

}  // namespace mirovane
