#pragma once
// One row of a full run, as work that can run beside other rows: the job the
// driver prepares, the configuration every row shares, and the result the
// in-order committer takes over. ProcessRow touches no list, no log and no
// observer, so rows may be processed on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"
#include "core/imageops/text/watermark.h"

namespace mirovane {

class Settings;

// What every row of one run shares. Immutable once the run starts, except
// the watermark cache, which loads each watermark file once per run and is
// safe to use from several rows at a time.
struct RunConfig {
    int rows = 0;
    // Width of the preview panes; 0 hands over unscaled copies.
    int previewWidth = 0;
    // Random placements take their seed from this and the row number, so a
    // run can be repeated and two rows never share a placement by accident.
    std::uint64_t seed = 0;
    mutable WatermarkCache watermarks;
};

// One row, prepared by the driver before it is processed.
struct RowJob {
    int row = 0;
    ImageEntry entry;  // a copy of the row as the run started it
    // The settings as they were when the row started: edits made while the
    // row is processed reach the next row.
    std::shared_ptr<const Settings> settings;
    // The output name and folder, worked out before the row is loaded;
    // `nameError` holds the error that stopped the name, raised only once
    // the source has loaded (a row that does not load needs no name).
    std::string outputName;
    std::string folder;
    std::exception_ptr nameError;
};

struct RowResult {
    enum class Status {
        Written,    // encoded into `output`; the committer gives it its name
        Failed,     // a load, stage or save error: `error` says which
        Missing,    // the source file is not there
        Empty,      // the source loaded as an empty image: skipped silently
        Cancelled,  // a stop request ended the row before it was saved
        Aborted,    // an error outside the guarded steps ends the run: `abort`
        Skipped,    // the run's row filter passes the row over
    };
    Status status = Status::Failed;
    std::string source;           // the row's source file
    long long milliseconds = -1;  // time the row took to process
    std::optional<CoreError> error;
    std::exception_ptr abort;
    // The status lines of the row, in the order they were written.
    std::vector<std::string> logLines;
    // The row reached its output name (Col_NewFilename is written back).
    bool named = false;
    std::string outputName;
    std::optional<EncodedFile> output;  // encoded, without a name until committed
    std::string outputPath;
    int width = 0, height = 0;  // of the written image
    bool showImages = false;
    std::string beforeCaption, afterCaption;
    std::shared_ptr<const Raster> beforePreview, afterPreview, fullScreen;
    std::optional<CoreError> previewError;  // the file is fine; its preview is not
    std::shared_ptr<const WorkImage> contactSheetImage;
};

// Loads, processes and encodes one row into an unnamed file in its output
// folder. A stop requested while it works ends it with a cancelled error and
// no file left behind.
RowResult ProcessRow(const RowJob& job, const RunConfig& config, std::stop_token stop);

// The seed of the random placements of one row.
std::uint64_t RowSeed(std::uint64_t runSeed, int row);

}  // namespace mirovane
