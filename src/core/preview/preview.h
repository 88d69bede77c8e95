#pragma once
// The before/after preview of one row: the source as it is and as the run
// would make it with the current settings. The preview works on a WorkImage
// of its own, so it never touches the images of a run in progress, and it
// returns what the panes show instead of reaching into them: the window
// calls it off its own thread and shows the result.
//
// The stages run in the preview's own order (orientation, resizing, caption,
// watermark, effects, image properties, colour depth), which differs from the
// run's: an effect such as blur is applied over the caption here.

#include <functional>
#include <stop_token>
#include <string>

#include "core/codecs/image_io.h"
#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"
#include "core/imageops/text/watermark.h"

namespace mirovane {

class ImageList;
struct ImageEntry;
class Settings;
class StatusLog;

enum class PreviewOutcome {
    Nothing,      // empty list or no such row: the panes are not touched
    Cleared,      // a column that does not preview: panes emptied, nothing loaded
    LoadFailed,   // the file could not be loaded: both panes stay empty
    SourceOnly,   // "Enable Change Preview" unticked: only the before pane is filled
    Processed,    // both panes filled
    StageFailed,  // a stage raised `error`; the after pane stays empty
    Superseded,   // a newer preview asked this one to stop: show nothing of it
};

struct PreviewResult {
    PreviewOutcome outcome = PreviewOutcome::Nothing;
    std::string beforeCaption = "Before ";
    std::string afterCaption = "After ";
    std::string pfilename;  // the source path, once a row was chosen for loading
    std::string afilename;  // "Processed " + file name; set only when processed
    Raster before;          // the source (at full size when the stages run)
    Raster after;           // the after pane's copy (at most twice the pane wide)
    Raster processed;       // the result at full size, for the full-screen view
    std::string error;      // the text of the stage error
};

// For a picture only shown, fitted into boxWidth x boxHeight (a height of 0:
// only the width counts): the smallest decode that still fills that; no
// reduction without a box or for a picture that fits it already.
MinimumSize DisplayMinimum(int boxWidth, int boxHeight);

// Columns 0 (the thumbnail) and 1 (`Col_Filename`) preview a row; a click on
// any other column only empties the panes.
bool IsPreviewColumn(int column);

// Holds the preview's own images and watermark cache. One preview at a time
// per Previewer; a run keeps its own images elsewhere.
class Previewer {
public:
    explicit Previewer(StatusLog& log);

    // Previews row `crow` after a click on `column` (an arrow key previews as
    // column 0). `settings` is read as the stages go, so the caller passes a
    // copy when the window may edit the store meanwhile. The after pane's copy
    // is resampled (Lanczos3) to twice `paneWidth` when the result is wider
    // than the pane; 0 keeps it full size. A stop request is honoured between
    // the load and the stages.
    //
    // With "Enable Change Preview" unticked the source is only shown: a JPEG
    // is then decoded reduced, no narrower than twice `paneWidth`.
    //
    // `onSource`, when given, receives the loaded source and the size it has
    // in its file instead of `PreviewResult::before` (which then stays
    // empty), before the stages change it: a caller that only shows a
    // reduced copy saves copying every pixel of a large photograph.
    using SourceHandler = std::function<void(const Raster& source, int fileWidth, int fileHeight)>;
    PreviewResult PreviewRow(const ImageList& list, int crow, int column, Settings& settings, int paneWidth,
                             std::stop_token stop = {}, const SourceHandler& onSource = {});
    // The same for `entry`, a copy of the list's row `crow`: every stage reads
    // this copy, so rows deleted or edited meanwhile change nothing of it.
    PreviewResult PreviewEntry(const ImageEntry& entry, int crow, int column, Settings& settings, int paneWidth,
                               std::stop_token stop = {}, const SourceHandler& onSource = {});

private:
    StatusLog& log_;
    WorkImage workpic_;
    WorkImage borderpic_;
    WatermarkCache watermarks_;
};

// The grid menu's "Preview": the first selected row's file, loaded straight
// for the before pane, with the caption "Before - " + name + " (w x h)". A
// JPEG is decoded reduced, no narrower than `displayWidth` (0: full size).
struct PreviewFileResult {
    bool loaded = false;
    std::string caption;
    Raster image;
    int fileWidth = 0, fileHeight = 0;  // the picture's size in its file
};
PreviewFileResult PreviewFile(const ImageList& list, int displayWidth = 0);

}  // namespace mirovane
