#include "core/preview/preview.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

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

std::string SizeCaption(const char* panel, int width, int height) {
    return std::string(panel) + " - (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

std::string SizeCaption(const char* panel, const Raster& image) {
    return SizeCaption(panel, image.Width(), image.Height());
}

// The picture's size in its file, also when it was decoded reduced.
int FileWidth(const WorkImage& image) {
    return image.params.shrunkFromWidth > 0 ? image.params.shrunkFromWidth : image.Width();
}
int FileHeight(const WorkImage& image) {
    return image.params.shrunkFromHeight > 0 ? image.params.shrunkFromHeight : image.Height();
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
bool Load(const std::string& path, WorkImage& image, const MinimumSize& minimumSize = {}) {
    try {
        LoadSource(path, image, minimumSize);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return !image.Empty();
}

}  // namespace

MinimumSize DisplayMinimum(int boxWidth, int boxHeight) {
    if (boxWidth <= 0) return {};
    return [boxWidth, boxHeight](int width, int height) {
        const auto up = [](long long n, long long d) { return static_cast<int>(std::max(1LL, (n + d - 1) / d)); };
        // Fitted by its width unless the height is the tighter limit.
        if (boxHeight <= 0 || static_cast<long long>(height) * boxWidth <= static_cast<long long>(width) * boxHeight) {
            if (width <= boxWidth) return std::pair<int, int>{0, 0};
            return std::pair<int, int>{boxWidth, up(static_cast<long long>(height) * boxWidth, width)};
        }
        if (height <= boxHeight) return std::pair<int, int>{0, 0};
        return std::pair<int, int>{up(static_cast<long long>(width) * boxHeight, height), boxHeight};
    };
}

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
    // Without the after pane the source is only shown: a decode that fills
    // the before pane's copy is enough.
    const bool displayOnly = !settings.SettingChecked("enablechangepreview");
    try {
        if (!Load(result.pfilename, workpic_, displayOnly ? DisplayMinimum(2 * paneWidth, 0) : MinimumSize{})) {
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
    result.beforeCaption = SizeCaption("Before", FileWidth(workpic_), FileHeight(workpic_));
    if (onSource)
        onSource(workpic_.raster(), FileWidth(workpic_), FileHeight(workpic_));
    else
        result.before = workpic_.raster();
    result.outcome = PreviewOutcome::SourceOnly;
    if (displayOnly) return result;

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

PreviewFileResult PreviewFile(const ImageList& list, int displayWidth) {
    PreviewFileResult result;
    ImageEntry entry;
    try {
        entry = list.Row(list.FirstSelected());
    } catch (const std::out_of_range&) {
        return result;  // nothing selected, or the row went meanwhile
    }
    WorkImage image;
    if (!Load(entry.SourcePath(), image, DisplayMinimum(displayWidth, 0))) return result;
    result.loaded = true;
    result.fileWidth = FileWidth(image);
    result.fileHeight = FileHeight(image);
    result.caption = "Before - " + entry.Col_Filename + " (" + std::to_string(result.fileWidth) + " x " +
                     std::to_string(result.fileHeight) + ")";
    result.image = std::move(image.raster());
    return result;
}

}  // namespace mirovane
