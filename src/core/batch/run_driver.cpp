#include "core/batch/run_driver.h"

#include <filesystem>
#include <system_error>

#include "core/batch/encoding.h"
#include "core/batch/exif_thumbnail.h"
#include "core/batch/file_ops.h"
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

// The source is loaded by its extension first, then once more by its content
// when that names another format: the same reader never runs twice on a file.
// With shrink-on-load chosen, a JPEG is decoded no larger than the resizing
// stage needs.
bool LoadSource(const std::string& path, WorkImage& image, const Settings& settings) {
    try {
        if (settings.SettingChecked("fastshrink"))
            LoadImage(path, image, FileFormat::Unknown,
                      [&](int width, int height) { return ShrinkOnLoadMinimum(settings, width, height); });
        else
            LoadImage(path, image);
        return true;
    } catch (const std::exception&) {
    }
    try {
        const FileFormat detected = DetectFormat(path);
        const FileFormat byName = FormatFromExtension(path);  // Unknown: the content was read already
        if (detected == FileFormat::Unknown || byName == FileFormat::Unknown || detected == byName) return false;
        image.Clear();
        LoadImage(path, image, detected);
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

// Runs one stage; on failure logs its message and returns false.
template <typename Stage>
bool Guarded(StatusLog& log, const std::string& message, Stage&& stage) {
    try {
        stage();
        return true;
    } catch (const std::exception&) {
        log.Add(message);
        return false;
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

bool BatchRunner::StartBatch() {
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
        summary_.error = e.what();
    }
    // Whatever ended the run, the images it held are released.
    workpic_.Clear();
    borderpic_.Reset();

    observer_.Progress(rows, rows);
    list_.SetProcessing(false);
    isprocessing_ = false;
    if (aborted)
        observer_.ErrorMessage(summary_.error);
    else
        observer_.Message(CompletionMessage(pnow_));
    return true;
}

void BatchRunner::StopSeen(int row, bool setPnow) {
    observer_.Message("Process Stopped");
    if (setPnow) pnow_ = row + 1;
    summary_.outcome = RunSummary::Outcome::Stopped;
    rowsPassed_ = row;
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
    tostop_ = false;
    pnow_ = 0;
    observer_.PanelCaption(PreviewPanel::Before, "Before");
    observer_.PanelCaption(PreviewPanel::After, "After");
    observer_.Progress(0, summary_.rows);
    rowsPassed_ = summary_.rows;
    summary_.outcome = RunSummary::Outcome::Completed;
}

void BatchRunner::RunBatch() {
    BeginRun();
    observer_.ClearContactSheet();
    const int rows = summary_.rows;
    for (int i = 0; i < rows; ++i)
        if (!ProcessRow(i)) break;

    if (!tostop_ && settings_.SettingChecked("enablecontactsheetprinting")) observer_.PrintContactSheet();
    if (settings_.SettingChecked("restartnumberateachrun")) {
        const long long next = static_cast<long long>(settings_.SettingInteger("startnumber")) + rowsPassed_;
        settings_.SetSettingText("startnumber", std::to_string(next));
    }
}

bool BatchRunner::ProcessRow(int i) {
    if (tostop_) {
        StopSeen(i, true);
        return false;
    }
    const ImageEntry entry = list_.Row(i);
    const std::string source = entry.SourcePath();
    SetPfilename(source);
    observer_.Progress(i, summary_.rows);
    if (!FileExists(source)) {
        ++summary_.missing;
        return true;
    }

    workpic_.Clear();
    // A row that failed half way may have left its state on the canvas.
    borderpic_.Reset();
    workpic_.location = settings_.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
    borderpic_.location = workpic_.location;
    if (!LoadSource(source, workpic_, settings_)) {
        log_.Add("Error Loading Image");
        ++summary_.failed;
        return true;
    }
    if (workpic_.Empty()) {
        ++summary_.failed;
        return true;
    }
    const int sourceDpi = workpic_.params.dpiX;
    const int sourceQuality = SourceQuality(source);
    observer_.PanelCaption(PreviewPanel::Before, SizeCaption("Before", workpic_));
    const bool showImages = settings_.SettingChecked("showprocessedimageafterprocessing");
    if (showImages) PreviewCopy(PreviewPanel::Before, workpic_.raster(), true);
    const struct timespec sourceTime = FileWriteTime(source);
    log_.Add("Loading " + entry.Col_Filename);

    const std::string target = RunTargetName(entry.Col_NewFilename, entry.Col_Filename);
    const std::string outputName = BuildOutputName(target, i, "new", settings_);
    list_.SetField(i, Column::Col_NewFilename, outputName);

    auto failed = [this] {
        ++summary_.failed;
        return true;
    };
    if (!Guarded(log_, "Error Resizing Image", [&] { ApplyResizing(workpic_, borderpic_, settings_); }))
        return failed();
    if (entry.Col_Orientation != kOrientationAsIs) {
        FlattenOnWhite(workpic_, borderpic_);
        if (!Guarded(log_, "Error Rotating Image", [&] { ApplyOrientation(workpic_, list_, i); })) return failed();
    }
    if (!Guarded(log_, "Error Applying Image Effects", [&] { ApplyEffects(workpic_, borderpic_, settings_); }))
        return failed();
    if (!Guarded(log_, "Error Applying Text Caption",
                 [&] { ApplyTextCaption(workpic_, borderpic_, settings_, list_, i); }))
        return failed();
    if (!Guarded(log_, "Error Applying Watermark",
                 [&] { ApplyWatermark(workpic_, borderpic_, settings_, watermarks_); }))
        return failed();
    if (!Guarded(log_, "Error Applying Image Properties",
                 [&] { ApplyImageProperties(workpic_, settings_, sourceQuality); }))
        return failed();
    if (!Guarded(log_, "Error Setting Color Depth", [&] { ApplyColorDepth(workpic_, settings_); })) return failed();

    const bool keepExif = settings_.SettingChecked("exifheader");
    if (keepExif && workpic_.params.exif.present) RegenerateExifThumbnail();
    const std::string dpi = settings_.SettingText("dpi");
    const int outputDpi = dpi == "As Is" ? sourceDpi : settings_.SettingInteger("dpi");
    workpic_.params.dpiX = outputDpi;
    workpic_.params.dpiY = outputDpi;
    if (!keepExif) workpic_.params.exif = ExifInfo{};
    if (!settings_.SettingChecked("iptcheader")) workpic_.params.iptc.clear();

    const std::string folder = DestinationFolder(list_, i, settings_);
    const std::string outputPath = folder + outputName;
    const bool retainTime = settings_.SettingChecked("retainorgdatetime");
    if (!Guarded(log_, "Error Saving " + outputName, [&] {
            CreateFolders(folder);
            SetAfilename(outputPath);
            SaveImage(outputPath, workpic_, OutputFormatFor(outputName, workpic_));
            if (retainTime) SetFileWriteTime(outputPath, sourceTime);
        }))
        return failed();
    ++summary_.written;

    if (settings_.SettingChecked("enablecontactsheetprinting")) observer_.AddToContactSheet(i, workpic_, outputName);
    if (tostop_) {
        StopSeen(i, true);
        return false;
    }
    if (showImages) {
        observer_.PanelCaption(PreviewPanel::After, SizeCaption("After", workpic_));
        log_.Add("Saving " + outputName);
        PreviewCopy(PreviewPanel::After, workpic_.raster(), false);
        observer_.FullScreenImage(workpic_.raster());
    }
    log_.Trim();
    workpic_.Clear();
    borderpic_.Reset();
    pnow_ = i + 1;
    return true;
}

}  // namespace mirovane
