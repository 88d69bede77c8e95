/*
 * Holds the rows shared by the grid and a run's worker thread: a vector of slots, each an entry
 * plus a shared thumbnail, guarded by mutex_, with changes reported to one listener. Every change
 * takes notifying_, edits rows_ under mutex_, releases mutex_ and then notifies while still
 * holding notifying_. A listener can thus read the list without deadlock, yet hears changes in
 * order and never after it was replaced. Row ids come from nextId_, which only grows, so a worker
 * holding an id can find its row again or learn that it is gone.
 */
#include "core/imagelist/image_list.h"

#include <stdexcept>
#include <utility>

namespace mirovane {

const char* const kOrientationAsIs = "As Is";
const char* const kOrientationRotate90CW = "Rotate 90\u00ba Clockwise";
const char* const kOrientationRotate90CCW = "Rotate 90\u00ba Counter-Clockwise";
const char* const kOrientationRotate180 = "Rotate 180\u00ba";
const char* const kOrientationFlipLeft = "Flip Left";
const char* const kOrientationFlipDown = "Flip Down";

const std::vector<std::string>& OrientationTexts() {
    static const std::vector<std::string> texts = {kOrientationAsIs,        kOrientationRotate90CW,
                                                   kOrientationRotate90CCW, kOrientationRotate180,
                                                   kOrientationFlipLeft,    kOrientationFlipDown};
    return texts;
}

const std::vector<std::string>& CaptionVocabulary() {
    static const std::vector<std::string> captions = {
        "",
        "[UseSettings]",
        "[Filename]",
        "[FilenameNoExt]",
        "[OrgFilename]",
        "[OrgFilenameNoExt]",
        "[Date]",
        "[DateTime]",
        "[GPSCoord]",
        "[GPSLatDeg]",
        "[GPSLongDeg]",
        "[FNumber]",
        "[FocalLength]",
        "[ExposureProgram]",
        "[ExposureTime]",
        "[UserComment]",
        "[XPComment]",
        "[Comment]",
    };
    return captions;
}

// Example: tag 6 gives "Rotate 90º Clockwise" and 3 gives "Rotate 180º"; 0, 1 or any number
// outside the three cases gives "As Is".
std::string OrientationFromExif(int tag) {
    // Only the pure turns are followed; mirrored values are left as they are.
    switch (tag) {
        case 6:
            return kOrientationRotate90CW;
        case 8:
            return kOrientationRotate90CCW;
        case 3:
            return kOrientationRotate180;
        default:
            return kOrientationAsIs;
    }
}

namespace {

// Works for const and non-const rows alike.
template <class Entry>
auto& FieldOf(Entry& e, Column column) {
    // Returns a reference into the entry, so SetField writes in place and Field copies. The throw
    // is reached only for a Column value outside the six enumerators, such as one cast from an
    // integer.
    switch (column) {
        case Column::Col_Filename:
            return e.Col_Filename;
        case Column::Col_NewFilename:
            return e.Col_NewFilename;
        case Column::Col_Orientation:
            return e.Col_Orientation;
        case Column::Col_Caption:
            return e.Col_Caption;
        case Column::Col_FilePath:
            return e.Col_FilePath;
        case Column::Col_ActualPath:
            return e.Col_ActualPath;
    }
    throw std::invalid_argument("unknown image list column");
}

}  // namespace

ImageList::ImageList() = default;
ImageList::~ImageList() = default;

// Must run with mutex_ held because it reads rows_.size(). The sign test comes before the cast so
// a negative row cannot wrap to a huge size_t. Example: with 3 rows, row 3 throws "image list row
// 3 does not exist (count 3)".
void ImageList::CheckRow(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        throw std::out_of_range("image list row " + std::to_string(row) + " does not exist (count " +
                                std::to_string(rows_.size()) + ")");
}

void ImageList::SetListener(ImageListListener* listener) {
    // Taking notifying_ waits for any notification in progress, which is what keeps the old
    // listener from being called after this returns. Because the mutex is recursive, a callback
    // may call this on its own thread.
    std::lock_guard notify(notifying_);
    listener_ = listener;
}

int ImageList::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::string ImageList::CountText() const {
    return "Count : " + std::to_string(Count());
}

// The id is given under mutex_, so two threads appending at once get distinct ids and consecutive
// positions. The returned index may already be stale by the time the caller uses it.
int ImageList::Append(ImageEntry entry) {
    std::lock_guard notify(notifying_);
    int row;
    {
        std::lock_guard lock(mutex_);
        entry.id = nextId_++;
        rows_.push_back(Slot{std::move(entry), nullptr});
        row = static_cast<int>(rows_.size()) - 1;
    }
    if (listener_) listener_->RowsInserted(row, 1);
    return row;
}

// The copy is taken under the lock, so the caller sees a consistent row even if another thread
// edits it right after.
ImageEntry ImageList::Row(int row) const {
    std::lock_guard lock(mutex_);
    CheckRow(row);
    return rows_[row].entry;
}

std::string ImageList::Field(int row, Column column) const {
    std::lock_guard lock(mutex_);
    CheckRow(row);
    return FieldOf(rows_[row].entry, column);
}

void ImageList::SetField(int row, Column column, std::string_view value) {
    std::lock_guard notify(notifying_);
    RowId id;
    {
        std::lock_guard lock(mutex_);
        CheckRow(row);
        std::string& field = FieldOf(rows_[row].entry, column);
        // Writing the same text again returns before any notification, so repeated assignments
        // cause no redraw.
        if (field == value) return;
        field = std::string(value);
        // The id is taken inside the lock so the listener can find the changed row even if rows
        // before it are removed before it reads.
        id = rows_[row].entry.id;
    }
    if (listener_) listener_->RowChanged(row, id);
}

// Linear search. Ids are never reused, so -1 means the row was removed, not replaced.
int ImageList::RowOf(RowId id) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry.id == id) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const Raster> ImageList::Thumb(int row) const {
    std::lock_guard lock(mutex_);
    CheckRow(row);
    return rows_[row].thumb;
}

void ImageList::SetThumb(int row, std::shared_ptr<const Raster> thumb) {
    std::lock_guard notify(notifying_);
    RowId id;
    {
        std::lock_guard lock(mutex_);
        CheckRow(row);
        rows_[row].thumb = std::move(thumb);
        id = rows_[row].entry.id;
    }
    if (listener_) listener_->RowChanged(row, id);
}

// Finding the row and storing the picture happen under one lock. A row that moved between a
// worker's lookup and its store still gets its own picture. When the row is gone, nothing is
// stored.
bool ImageList::SetThumbOf(RowId id, std::shared_ptr<const Raster> thumb) {
    std::lock_guard notify(notifying_);
    int row = -1;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < rows_.size() && row < 0; ++i)
            if (rows_[i].entry.id == id) row = static_cast<int>(i);
        if (row < 0) return false;
        rows_[row].thumb = std::move(thumb);
    }
    if (listener_) listener_->RowChanged(row, id);
    return true;
}

bool ImageList::Selected(int row) const {
    std::lock_guard lock(mutex_);
    CheckRow(row);
    return rows_[row].entry.selected;
}

void ImageList::SetSelected(int row, bool selected) {
    std::lock_guard lock(mutex_);
    CheckRow(row);
    // Unlike SetField, this reports nothing to the listener.
    rows_[row].entry.selected = selected;
}

int ImageList::SelectedCount() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Slot& r : rows_) n += r.entry.selected ? 1 : 0;
    return n;
}

int ImageList::FirstSelected() const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry.selected) return static_cast<int>(i);
    return -1;
}

// Stored as given, with no check against the row count; both stay -1 until the grid reports.
void ImageList::SetVisibleRows(int first, int last) {
    std::lock_guard lock(mutex_);
    firstVisible_ = first;
    lastVisible_ = last;
}

int ImageList::FirstVisible() const {
    std::lock_guard lock(mutex_);
    return firstVisible_;
}

int ImageList::LastVisible() const {
    std::lock_guard lock(mutex_);
    return lastVisible_;
}

// Within this file the flag is checked only by DeleteCommand and ClearCommand; appends and field
// edits still go through.
void ImageList::SetProcessing(bool processing) {
    std::lock_guard lock(mutex_);
    processing_ = processing;
}

bool ImageList::Processing() const {
    std::lock_guard lock(mutex_);
    return processing_;
}

// Removes one row per call. Example: with rows 2 and 5 selected, the first call removes row 2 and
// reports RowsRemoved(2, 1), and the old row 5 becomes row 4. crow_ and the thumbnail mark are
// left as they are.
bool ImageList::DeleteCommand() {
    std::lock_guard notify(notifying_);
    int removed = -1;
    {
        std::lock_guard lock(mutex_);
        if (processing_) return false;
        for (size_t i = 0; i < rows_.size() && removed < 0; ++i)
            if (rows_[i].entry.selected) removed = static_cast<int>(i);
        if (removed < 0) return false;
        rows_.erase(rows_.begin() + removed);
    }
    if (listener_) listener_->RowsRemoved(removed, 1);
    return true;
}

// Returns true even on an empty list, but notifies only when rows existed. nextId_ is kept, so ids
// from before the clear never match new rows.
bool ImageList::ClearCommand() {
    std::lock_guard notify(notifying_);
    int removed;
    {
        std::lock_guard lock(mutex_);
        if (processing_) return false;
        removed = static_cast<int>(rows_.size());
        rows_.clear();
        crow_ = -1;
        lastpos_ = -1;
        lastcount_ = 0;
    }
    if (listener_ && removed > 0) listener_->RowsRemoved(0, removed);
    return true;
}

int ImageList::Crow() const {
    std::lock_guard lock(mutex_);
    return crow_;
}

void ImageList::SetCrow(int row) {
    std::lock_guard lock(mutex_);
    crow_ = row;
}

int ImageList::Lastpos() const {
    std::lock_guard lock(mutex_);
    return lastpos_;
}

int ImageList::Lastcount() const {
    std::lock_guard lock(mutex_);
    return lastcount_;
}

void ImageList::SetThumbnailMark(int lastpos, int lastcount) {
    std::lock_guard lock(mutex_);
    lastpos_ = lastpos;
    lastcount_ = lastcount;
}

}  // namespace mirovane
