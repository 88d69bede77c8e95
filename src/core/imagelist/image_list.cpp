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

void CheckRow(const std::vector<ImageEntry>& rows, int row) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        throw std::out_of_range("image list row " + std::to_string(row) + " does not exist (count " +
                                std::to_string(rows.size()) + ")");
}

}  // namespace

int ImageList::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::string ImageList::CountText() const {
    return "Count : " + std::to_string(Count());
}

int ImageList::Append(ImageEntry entry) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(entry));
    return static_cast<int>(rows_.size()) - 1;
}

ImageEntry ImageList::Row(int row) const {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    return rows_[row];
}

std::string ImageList::Field(int row, Column column) const {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    return FieldOf(rows_[row], column);
}

void ImageList::SetField(int row, Column column, std::string_view value) {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    FieldOf(rows_[row], column) = std::string(value);
}

void ImageList::SetThumb(int row, std::optional<Raster> thumb) {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    rows_[row].cThumb = std::move(thumb);
}

void ImageList::Remove(int row) {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    rows_.erase(rows_.begin() + row);
}

void ImageList::RemoveAll() {
    std::lock_guard lock(mutex_);
    rows_.clear();
}

bool ImageList::Selected(int row) const {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    return rows_[row].selected;
}

void ImageList::SetSelected(int row, bool selected) {
    std::lock_guard lock(mutex_);
    CheckRow(rows_, row);
    rows_[row].selected = selected;
}

int ImageList::SelectedCount() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const ImageEntry& e : rows_) n += e.selected ? 1 : 0;
    return n;
}

int ImageList::FirstSelected() const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) return static_cast<int>(i);
    return -1;
}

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

void ImageList::SetProcessing(bool processing) {
    std::lock_guard lock(mutex_);
    processing_ = processing;
}

bool ImageList::Processing() const {
    std::lock_guard lock(mutex_);
    return processing_;
}

bool ImageList::DeleteCommand() {
    std::lock_guard lock(mutex_);
    if (processing_) return false;
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (it->selected) {
            rows_.erase(it);
            return true;
        }
    return false;
}

bool ImageList::ClearCommand() {
    std::lock_guard lock(mutex_);
    if (processing_) return false;
    rows_.clear();
    crow = -1;
    lastpos = -1;
    lastcount = 0;
    return true;
}

}  // namespace mirovane
