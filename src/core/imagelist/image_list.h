#pragma once
// ImageList: the ordered rows of source images a run processes (the grid
// `ccenter` is its view). Rows are addressed by 0-based position; fields by
// column. Every row also has an id that stays with it while rows before it
// come and go. The list is never saved. Calls take an internal lock so that a
// run on a worker thread and the window can both use it.

#include <cstdint>
#include <memory>
#include <mutex>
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

// A row's id: unique within its list, never reused, 0 for none.
using RowId = std::uint64_t;

struct ImageEntry {
    RowId id = 0;  // given by the list when the row is appended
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

// What a grid over the list hears. Calls come from the thread that made the
// change (a run's write-back comes from the run's thread), one at a time and
// in the order of the changes, without the list's lock held: a listener may
// read the list, but rows may have moved again by the time it does. A
// listener must not wait for another thread that changes the list.
class ImageListListener {
public:
    virtual ~ImageListListener() = default;
    // Rows [first, first + count) were added.
    virtual void RowsInserted(int /*first*/, int /*count*/) {}
    // A field or the thumbnail of the row at `row` changed.
    virtual void RowChanged(int /*row*/, RowId /*id*/) {}
    // Rows [first, first + count) were removed.
    virtual void RowsRemoved(int /*first*/, int /*count*/) {}
};

class ImageList {
public:
    ImageList();
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // The listener (nullptr for none). Once this returns, the previous
    // listener is never called again.
    void SetListener(ImageListListener* listener);

    int Count() const;
    // "Count : N"
    std::string CountText() const;

    // Appends a row with a new id and returns its index.
    int Append(ImageEntry entry = {});
    ImageEntry Row(int row) const;  // a copy, without the thumbnail
    std::string Field(int row, Column column) const;
    void SetField(int row, Column column, std::string_view value);
    // The position of the row with `id`, or -1 when it is gone.
    int RowOf(RowId id) const;

    // A row's thumbnail, filled later by the thumbnail filler; null when it
    // has none. It is shared, never copied.
    std::shared_ptr<const Raster> Thumb(int row) const;
    void SetThumb(int row, std::shared_ptr<const Raster> thumb);
    // For a filler working off the window's thread: false when the row is gone.
    bool SetThumbOf(RowId id, std::shared_ptr<const Raster> thumb);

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
    // Row, Field, SetField, Thumb, SetThumb, Selected and SetSelected raise
    // std::out_of_range for a row that does not exist.
    bool DeleteCommand();
    bool ClearCommand();

    // Window state kept with the list: `crow`, the row the preview shows
    // (-1 for none), and `lastpos`/`lastcount`, the first visible row and the
    // row count at the last thumbnail filling.
    int Crow() const;
    void SetCrow(int row);
    int Lastpos() const;
    int Lastcount() const;
    void SetThumbnailMark(int lastpos, int lastcount);

private:
    struct Slot {
        ImageEntry entry;
        std::shared_ptr<const Raster> thumb;
    };
    void CheckRow(int row) const;

    mutable std::mutex mutex_;
    std::vector<Slot> rows_;
    RowId nextId_ = 1;
    int firstVisible_ = -1, lastVisible_ = -1;
    bool processing_ = false;
    int crow_ = -1, lastpos_ = -1, lastcount_ = 0;
    // Held from a change until its notification is done: listeners hear the
    // changes in order, and never after they were replaced.
    std::recursive_mutex notifying_;
    ImageListListener* listener_ = nullptr;
};

}  // namespace mirovane
