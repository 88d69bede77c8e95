#include "core/batch/run_driver.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/batch/encoding.h"
#include "core/batch/exif_thumbnail.h"
#include "core/batch/file_ops.h"
#include "core/batch/load_source.h"
#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/effects/effects_chain.h"
#include "core/imageops/geometry/orientation.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resizing.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/text/caption.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

constexpr int kUnknownJpegQuality = 70;
constexpr int kNonJpegQuality = 100;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string SizeCaption(const char* panel, const WorkImage& image) {
    // A picture decoded reduced (shrink-on-load) states the size it has in its file.
    const bool shrunk = image.params.shrunkFromWidth > 0;
    const int width = shrunk ? image.params.shrunkFromWidth : image.Width();
    const int height = shrunk ? image.params.shrunkFromHeight : image.Height();
    return std::string(panel) + " - (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// With shrink-on-load chosen, a JPEG is decoded no larger than the resizing
// stage needs.
void LoadSource(const std::string& path, WorkImage& image, const Settings& settings) {
    if (!settings.SettingChecked("fastshrink")) return LoadSource(path, image);
    LoadSource(path, image, [&](int width, int height) { return ShrinkOnLoadMinimum(settings, width, height); });
}

int SourceQuality(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || AsciiLower(path.substr(dot)) != ".jpg") return kNonJpegQuality;
    try {
        return EstimateJpegQuality(path);
    } catch (const std::exception&) {
        return kUnknownJpegQuality;
    }
}

// Runs one step of a row. A failure comes back as the row's error, naming
// `path` unless it names its own, with the step's status line as its stage.
template <typename Step>
std::optional<CoreError> Guarded(const std::string& stage, const std::string& path, Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (...) {
        return CurrentError().AboutPath(path).InStage(stage);
    }
}

}  // namespace

std::string CompletionMessage(int count) {
    return "Completed Processing " + std::to_string(count) + (count == 1 ? " image" : " images");
}

BatchRunner::BatchRunner(Settings& settings, ImageList& list, RunObserver& observer)
    : settings_(settings), list_(list), observer_(observer) {
    borderpic_.background = kWhite;
}

std::string BatchRunner::Pfilename() const {
    std::lock_guard lock(names_);
    return pfilename_;
}

std::string BatchRunner::Afilename() const {
    std::lock_guard lock(names_);
    return afilename_;
}

void BatchRunner::SetPfilename(const std::string& path) {
    std::lock_guard lock(names_);
    pfilename_ = path;
}

void BatchRunner::SetAfilename(const std::string& path) {
    std::lock_guard lock(names_);
    afilename_ = path;
}

bool BatchRunner::StartBatch(std::stop_token stop) {
    if (isprocessing_) return false;
    const int rows = list_.Count();
    if (rows == 0) {
        observer_.Message("There is No Photos to Process");
        return true;
    }
    if (Trim(settings_.SettingText("savefolder")).empty()) {
        observer_.Message("Please Select a Folder to Save the Processed Images in");
        observer_.FocusSelectFolder();
        return true;
    }
    bool expected = false;
    if (!isprocessing_.compare_exchange_strong(expected, true)) return false;
    list_.SetProcessing(true);
    stop_ = std::move(stop);

    summary_ = RunSummary{};
    summary_.rows = rows;
    bool aborted = false;
    try {
        if (settings_.SettingChecked("dofilenamechangeonly"))
            RunRenameOnly();
        else
            RunBatch();
    } catch (const ConversionError& e) {
        aborted = true;
        summary_.outcome = RunSummary::Outcome::Aborted;
        summary_.error = e.what();
        summary_.settingError = true;
    } catch (const std::exception& e) {
        aborted = true;
        summary_.outcome = RunSummary::Outcome::Aborted;
        summary_.error = AsCoreError(e).what();
    }
    // Whatever ended the run, the images it held are released.
    workpic_.Clear();
    borderpic_.Reset();
    stop_ = {};

    observer_.Progress(rows, rows);
    list_.SetProcessing(false);
    summary_.count = pnow_;
    isprocessing_ = false;
    if (aborted)
        observer_.ErrorMessage(summary_.error);
    else
        observer_.Message(CompletionMessage(pnow_));
    observer_.Finished(summary_);
    return true;
}

void BatchRunner::StopSeen(int row, bool setPnow, int passed) {
    observer_.Message("Process Stopped");
    if (setPnow) pnow_ = row + 1;
    summary_.outcome = RunSummary::Outcome::Stopped;
    rowsPassed_ = passed;
}

void BatchRunner::RowError(int row, const CoreError& error) {
    if (error.Kind() == ErrorKind::Missing) {
        ++summary_.missing;
    } else {
        if (!error.Stage().empty()) log_.Add(error.Stage());
        ++summary_.failed;
    }
    observer_.RowFailed(row, error);
}

void BatchRunner::PreviewCopy(PreviewPanel panel, const Raster& raster, bool onlyWhenWider) {
    const int width = observer_.PreviewWidth();
    Raster copy(raster);
    if (width > 0 && (!onlyWhenWider || raster.Width() > width)) {
        const int newWidth = 2 * width;
        const int newHeight =
            std::max(1, static_cast<int>(static_cast<long long>(raster.Height()) * newWidth / raster.Width()));
        Resample(copy, newWidth, newHeight, TResampleFilter::rfNearest);
    }
    observer_.PreviewImage(panel, copy);
}

void BatchRunner::RegenerateExifThumbnail() {
    workpic_.params.exif.thumbnail = MakeExifThumbnail(workpic_.raster());
}

void BatchRunner::BeginRun() {
    pnow_ = 0;
    observer_.PanelCaption(PreviewPanel::Before, "Before");
    observer_.PanelCaption(PreviewPanel::After, "After");
    observer_.Progress(0, summary_.rows);
    rowsPassed_ = summary_.rows;
    summary_.outcome = RunSummary::Outcome::Completed;
    pending_ = PendingSources(list_, summary_.rows);
}

void BatchRunner::RunBatch() {
    BeginRun();
    observer_.ClearContactSheet();
    const int rows = summary_.rows;
    for (int i = 0; i < rows; ++i)
        if (!ProcessRow(i)) break;

    if (!StopRequested() && settings_.SettingChecked("enablecontactsheetprinting")) observer_.PrintContactSheet();
    if (settings_.SettingChecked("restartnumberateachrun")) {
        const long long next = static_cast<long long>(settings_.SettingInteger("startnumber")) + rowsPassed_;
        settings_.SetSettingText("startnumber", std::to_string(next));
    }
}

bool BatchRunner::ProcessRow(int i) {
    if (StopRequested()) {
        StopSeen(i, true, i);
        return false;
    }
    if (rowFilter_ && !rowFilter_(i)) return true;
    const ImageEntry entry = list_.Row(i);
    const std::string source = entry.SourcePath();
    SetPfilename(source);
    observer_.Progress(i, summary_.rows);
    if (!FileExists(source)) {
        const std::error_code missing(ENOENT, std::generic_category());
        RowError(i, CoreError(ErrorKind::Missing, missing.message(), source, missing));
        return true;
    }
    auto failed = [&](const CoreError& error) {
        RowError(i, error);
        return true;
    };

    workpic_.Clear();
    // A row that failed half way may have left its state on the canvas.
    borderpic_.Reset();
    workpic_.location = settings_.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
    borderpic_.location = workpic_.location;
    const bool showImages = settings_.SettingChecked("showprocessedimageafterprocessing");
    struct timespec sourceTime {};
    int sourceQuality = kNonJpegQuality;
    if (auto error = Guarded("Error Loading Image", source, [&] { LoadSource(source, workpic_, settings_); }))
        return failed(*error);
    if (workpic_.Empty()) {
        ++summary_.failed;
        return true;
    }
    const int sourceDpi = workpic_.params.dpiX;
    if (auto error = Guarded("Error Loading Image", source, [&] {
            sourceQuality = SourceQuality(source);
            observer_.PanelCaption(PreviewPanel::Before, SizeCaption("Before", workpic_));
            if (showImages) PreviewCopy(PreviewPanel::Before, workpic_.raster(), true);
            sourceTime = FileWriteTime(source);
        }))
        return failed(*error);
    log_.Add("Loading " + entry.Col_Filename);

    const std::string target = RunTargetName(entry.Col_NewFilename, entry.Col_Filename);
    const std::string outputName = BuildOutputName(target, i, "new", settings_);
    list_.SetField(i, Column::Col_NewFilename, outputName);

    if (auto error = Guarded("Error Resizing Image", source, [&] { ApplyResizing(workpic_, borderpic_, settings_); }))
        return failed(*error);
    if (entry.Col_Orientation != kOrientationAsIs) {
        FlattenOnWhite(workpic_, borderpic_);
        if (auto error = Guarded("Error Rotating Image", source, [&] { ApplyOrientation(workpic_, list_, i); }))
            return failed(*error);
    }
    if (auto error =
            Guarded("Error Applying Image Effects", source, [&] { ApplyEffects(workpic_, borderpic_, settings_); }))
        return failed(*error);
    if (auto error = Guarded("Error Applying Text Caption", source,
                             [&] { ApplyTextCaption(workpic_, borderpic_, settings_, list_, i); }))
        return failed(*error);
    if (auto error = Guarded("Error Applying Watermark", source,
                             [&] { ApplyWatermark(workpic_, borderpic_, settings_, watermarks_); }))
        return failed(*error);
    if (auto error = Guarded("Error Applying Image Properties", source,
                             [&] { ApplyImageProperties(workpic_, settings_, sourceQuality); }))
        return failed(*error);
    if (auto error = Guarded("Error Setting Color Depth", source, [&] { ApplyColorDepth(workpic_, settings_); }))
        return failed(*error);

    const bool keepExif = settings_.SettingChecked("exifheader");
    const std::string dpi = settings_.SettingText("dpi");
    const int outputDpi = dpi == "As Is" ? sourceDpi : settings_.SettingInteger("dpi");
    const bool retainTime = settings_.SettingChecked("retainorgdatetime");
    const std::string savingStage = "Error Saving " + outputName;
    std::string outputPath;
    if (auto error = Guarded(savingStage, source, [&] {
            if (keepExif && workpic_.params.exif.present) RegenerateExifThumbnail();
            outputPath = DestinationFolder(list_, i, settings_) + outputName;
        }))
        return failed(*error);
    workpic_.params.dpiX = outputDpi;
    workpic_.params.dpiY = outputDpi;
    // XMP (keywords, ratings, captions) goes with the EXIF block.
    if (!keepExif) {
        workpic_.params.exif = ExifInfo{};
        workpic_.params.xmp.clear();
    }
    if (!settings_.SettingChecked("iptcheader")) workpic_.params.iptc.clear();

    if (auto error = Guarded(savingStage, outputPath, [&] {
            const std::string folder = outputPath.substr(0, outputPath.size() - outputName.size());
            SetAfilename(outputPath);
            NewFile output = WriteRunOutput(folder, outputName, workpic_, OutputFormatFor(outputName, workpic_),
                                            retainTime ? std::optional(sourceTime) : std::nullopt);
            CommitRunOutput(output, outputPath, pending_, i);
        }))
        return failed(*error);
    ++summary_.written;
    observer_.RowWritten(i, outputPath, workpic_.Width(), workpic_.Height());

    if (settings_.SettingChecked("enablecontactsheetprinting")) observer_.AddToContactSheet(i, workpic_, outputName);
    if (StopRequested()) {
        // The row is saved: the next run must not number another file the same.
        StopSeen(i, true, i + 1);
        return false;
    }
    if (showImages) {
        observer_.PanelCaption(PreviewPanel::After, SizeCaption("After", workpic_));
        log_.Add("Saving " + outputName);
        // The file is written; a preview that cannot be made is left out.
        if (auto error = Guarded("", outputPath, [&] {
                PreviewCopy(PreviewPanel::After, workpic_.raster(), false);
                observer_.FullScreenImage(workpic_.raster());
            }))
            observer_.RowFailed(i, *error);
    }
    log_.Trim();
    workpic_.Clear();
    borderpic_.Reset();
    pnow_ = i + 1;
    return true;
}

}  // namespace mirovane
