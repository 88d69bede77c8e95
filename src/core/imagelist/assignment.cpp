/*
 * Sets one orientation or caption value on every row, or only on the selected rows, of an
 * ImageList, and builds the submenu entries once from the list's orientation texts and caption
 * vocabulary. Both setters walk the rows by position and write through SetField. The listener
 * therefore hears a RowChanged only for rows whose text really differed, while the returned count
 * includes every row visited.
 */
#include "core/imagelist/assignment.h"

#include "core/imagelist/adding.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

namespace {

int SetOrientation(ImageList& list, const std::string& value, bool selectedOnly) {
    int changed = 0;
    for (int row = 0; row < list.Count(); ++row) {
        if (selectedOnly && !list.Selected(row)) continue;
        // With "EXIF", each visited row's file is read for its tag, and an unreadable file gives
        // "As Is". The written text can therefore differ from row to row.
        const std::string text = value == kExifOrientationValue ? ExifOrientationOf(list.Row(row).SourcePath()) : value;
        list.SetField(row, Column::Col_Orientation, text);
        ++changed;
    }
    return changed;
}

int SetCaption(ImageList& list, const std::string& value, bool selectedOnly) {
    int changed = 0;
    for (int row = 0; row < list.Count(); ++row) {
        if (selectedOnly && !list.Selected(row)) continue;
        list.SetField(row, Column::Col_Caption, value);
        ++changed;
    }
    return changed;
}

}  // namespace

const std::vector<AssignmentEntry>& OrientationAssignmentEntries() {
    // Built on the first call and returned by reference, so callers may keep the reference. It
    // holds six entries whose caption equals their value, then a seventh passing
    // kExifOrientationValue.
    static const std::vector<AssignmentEntry> entries = [] {
        std::vector<AssignmentEntry> e;
        for (const std::string& text : OrientationTexts()) e.push_back({text, text});
        e.push_back({"EXIF Orientation", kExifOrientationValue});
        return e;
    }();
    return entries;
}

const std::vector<AssignmentEntry>& CaptionAssignmentEntries() {
    // The first eight entries of the grid's caption vocabulary, the empty one named "None".
    static const std::vector<AssignmentEntry> entries = [] {
        std::vector<AssignmentEntry> e;
        const std::vector<std::string>& vocabulary = CaptionVocabulary();
        // With the current vocabulary this takes "" and "[UseSettings]", then the tokens up to
        // "[DateTime]". A shorter vocabulary just gives fewer entries.
        for (size_t i = 0; i < 8 && i < vocabulary.size(); ++i)
            e.push_back({vocabulary[i].empty() ? "None" : vocabulary[i], vocabulary[i]});
        return e;
    }();
    return entries;
}

int SetOrientationForAll(ImageList& list, const std::string& value) {
    return SetOrientation(list, value, false);
}

int SetOrientationForSelected(ImageList& list, const std::string& value) {
    return SetOrientation(list, value, true);
}

int SetCaptionForAll(ImageList& list, const std::string& value) {
    return SetCaption(list, value, false);
}

int SetCaptionForSelected(ImageList& list, const std::string& value) {
    return SetCaption(list, value, true);
}

}  // namespace mirovane
