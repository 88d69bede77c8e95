#include "core/preview/preview.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/batch/encoding.h"
#include "core/batch/load_source.h"
#include "core/batch/status_log.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/effects/effects_chain.h"
#include "core/imageops/geometry/orientation.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resizing.h"
#include "core/imageops/text/caption.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

// A preview's source is not a JPEG estimate: the properties stage gets the
// quality of a lossless source.
constexpr int kPreviewSourceQuality = 100;

std::string SizeCaption(const char* panel, const Raster& image) {
    return std::string(panel) + " - (" + std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ")";
}

// The after pane's copy: twice the pane wide when the result is wider than
// the pane, height following the aspect ratio.
Raster PaneCopy(const Raster& image, int paneWidth) {
    Raster copy(image);
    if (paneWidth > 0 && image.Width() > paneWidth) {
        const int width = 2 * paneWidth;
        const int height =
            std::max(1, static_cast<int>(static_cast<long long>(image.Height()) * width / image.Width()));
        Resample(copy, width, height, TResampleFilter::rfLanczos3);
    }
    return copy;
}

// As the run loads a source: by extension, then by content.
bool Load(const std::string& path, WorkImage& image) {
    try {
        LoadSource(path, image);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return !image.Empty();
}

}  // namespace

bool IsPreviewColumn(int column) {
    return column == 0 || column == 1;
}

Previewer::Previewer(StatusLog& log) : log_(log) {
    borderpic_.background = kWhite;
}

PreviewResult Previewer::PreviewRow(const ImageList& list, int crow, int column, Settings& settings, int paneWidth,
                                    std::stop_token stop, const SourceHandler& onSource) {
    // `crow` is not moved when rows are deleted, so it may point past the
    // end, and the window may delete the row while this runs.
    ImageEntry entry;
    try {
        entry = list.Row(crow);
    } catch (const std::out_of_range&) {
        return {};
    }
    return PreviewEntry(entry, crow, column, settings, paneWidth, stop, onSource);
}

PreviewResult Previewer::PreviewEntry(const ImageEntry& entry, int crow, int column, Settings& settings, int paneWidth,
                                      std::stop_token stop, const SourceHandler& onSource) {
    PreviewResult result;
    result.outcome = PreviewOutcome::Cleared;
    if (!IsPreviewColumn(column)) return result;

    result.pfilename = entry.SourcePath();
    log_.Add("Previewing " + entry.Col_Filename);

    workpic_.Clear();
    // What the last preview's stages left on the canvas must not change this one.
    borderpic_.Reset();
    workpic_.location = settings.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
    borderpic_.location = workpic_.location;
    // A newer preview's stop ends this one's decode and stages where they are.
    const StopScope scope(stop);
    try {
        if (!Load(result.pfilename, workpic_)) {
            result.outcome = PreviewOutcome::LoadFailed;
            return result;
        }
    } catch (const CancelledError&) {
        result.outcome = PreviewOutcome::Superseded;
        return result;
    }
    if (stop.stop_requested()) {
        result.outcome = PreviewOutcome::Superseded;
        return result;
    }
    // Width first for every format, as the run's caption of the same pane.
    result.beforeCaption = SizeCaption("Before", workpic_.raster());
    if (onSource)
        onSource(workpic_.raster());
    else
        result.before = workpic_.raster();
    result.outcome = PreviewOutcome::SourceOnly;
    if (!settings.SettingChecked("enablechangepreview")) return result;

    const std::function<void()> stages[] = {
        [&] { ApplyOrientationText(workpic_, entry.Col_Orientation); },
        [&] { ApplyResizing(workpic_, borderpic_, settings); },
        [&] { ApplyTextCaption(workpic_, borderpic_, settings, entry, crow); },
        [&] { ApplyWatermark(workpic_, borderpic_, settings, watermarks_); },
        [&] { ApplyEffects(workpic_, borderpic_, settings); },
        [&] { ApplyImageProperties(workpic_, settings, kPreviewSourceQuality); },
        [&] { ApplyColorDepth(workpic_, settings); },
    };
    for (const auto& stage : stages) {
        if (stop.stop_requested()) {
            result.outcome = PreviewOutcome::Superseded;
            return result;
        }
        try {
            stage();
        } catch (const CancelledError&) {
            result.outcome = PreviewOutcome::Superseded;
            return result;
        } catch (const std::exception& e) {
            result.outcome = PreviewOutcome::StageFailed;
            result.error = e.what();
            return result;
        }
    }

    result.outcome = PreviewOutcome::Processed;
    result.afilename = "Processed " + std::filesystem::path(result.pfilename).filename().string();
    result.afterCaption = SizeCaption("After", workpic_.raster());
    result.after = PaneCopy(workpic_.raster(), paneWidth);
    result.processed = std::move(workpic_.raster());
    workpic_.Clear();
    borderpic_.Clear();
    return result;
}

PreviewFileResult PreviewFile(const ImageList& list) {
    PreviewFileResult result;
    ImageEntry entry;
    try {
        entry = list.Row(list.FirstSelected());
    } catch (const std::out_of_range&) {
        return result;  // nothing selected, or the row went meanwhile
    }
    WorkImage image;
    if (!Load(entry.SourcePath(), image)) return result;
    result.loaded = true;
    result.caption = "Before - " + entry.Col_Filename + " (" + std::to_string(image.Width()) + " x " +
                     std::to_string(image.Height()) + ")";
    result.image = std::move(image.raster());
    return result;
}

}  // namespace mirovane
