/*
 * Turns one prepared row into an encoded but still unnamed output file and reports how it went in
 * a RowResult. ProcessRow checks that the source is there, loads it (decoding JPEGs reduced when
 * shrink-on-load is on), then runs resizing, orientation, effects, caption, watermark, image
 * properties and colour depth, trims the metadata and encodes through WriteRunOutput. Each stage
 * runs inside Guarded, which turns any error except cancellation into a Failed result whose stage
 * text becomes the row's last log line. Stops are checked between stages until the file is
 * written; an exception escaping outside Guarded ends the row as Aborted.
 */
#include "core/batch/row_job.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/batch/contact_sheet_copy.h"
#include "core/batch/encoding.h"
#include "core/batch/exif_thumbnail.h"
#include "core/batch/file_ops.h"
#include "core/batch/load_source.h"
#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/text.h"
#include "core/imageops/effects/effects_chain.h"
#include "core/imageops/geometry/orientation.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resizing.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/text/caption.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

// Used when the quality of a ".jpg" source cannot be estimated because EstimateJpegQuality throws.
constexpr int kUnknownJpegQuality = 70;
// Sources that are not ".jpg" count as quality 100.
constexpr int kNonJpegQuality = 100;

std::string SizeCaption(const char* panel, const WorkImage& image) {
    // A picture decoded reduced (shrink-on-load) states the size it has in its file.
    const bool shrunk = image.params.shrunkFromWidth > 0;
    // The file's own size is stated, not the decoded one: a 4000 x 3000 JPEG decoded at 1000 x 750
    // is shown as "Before - (4000 x 3000)".
    const int width = shrunk ? image.params.shrunkFromWidth : image.Width();
    const int height = shrunk ? image.params.shrunkFromHeight : image.Height();
    return std::string(panel) + " - (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// With shrink-on-load chosen, a JPEG is decoded no larger than the resizing
// stage needs.
void LoadRowSource(const std::string& path, WorkImage& image, const Settings& settings) {
    // Without "fastshrink" the full image is decoded. Otherwise the loader passes the file's width
    // and height to the callback, and ShrinkOnLoadMinimum gives the smallest size the resizing
    // stage still needs.
    if (!settings.SettingChecked("fastshrink")) return LoadSource(path, image);
    LoadSource(path, image, [&](int width, int height) { return ShrinkOnLoadMinimum(settings, width, height); });
}

int SourceQuality(const std::string& path) {
    const size_t dot = path.rfind('.');
    // Case is ignored, so ".JPG" is estimated, but only the exact extension ".jpg" counts; a
    // ".jpeg" file gets 100.
    if (dot == std::string::npos || AsciiLower(path.substr(dot)) != ".jpg") return kNonJpegQuality;
    try {
        return EstimateJpegQuality(path);
    } catch (const std::exception&) {
        return kUnknownJpegQuality;
    }
}

// A copy for a preview pane: scaled to twice the pane's width (for the
// "Before" pane only when the image is wider than the pane).
std::shared_ptr<const Raster> PreviewCopy(const Raster& raster, int width, bool onlyWhenWider) {
    auto copy = std::make_shared<Raster>(raster);
    // Width 0 hands over an unscaled copy. Example: 3000 x 2000 with a pane width of 400 gives 800
    // x 533 (2000 * 800 / 3000). The product is taken in long long so that it cannot overflow int,
    // and the height is at least 1 for very wide images.
    if (width > 0 && (!onlyWhenWider || raster.Width() > width)) {
        const int newWidth = 2 * width;
        const int newHeight =
            std::max(1, static_cast<int>(static_cast<long long>(raster.Height()) * newWidth / raster.Width()));
        Resample(*copy, newWidth, newHeight, TResampleFilter::rfNearest);
    }
    return copy;
}

// Runs one step of a row. A failure comes back as the row's error, naming
// `path` unless it names its own, with the step's status line as its stage.
template <typename Step>
std::optional<CoreError> Guarded(const std::string& stage, const std::string& path, Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const CancelledError&) {
        // Cancellation passes through so that ProcessRow's outer handler reports the row as
        // Cancelled, not Failed.
        throw;
    } catch (...) {
        return CurrentError().AboutPath(path).InStage(stage);
    }
}

}  // namespace

std::uint64_t RowSeed(std::uint64_t runSeed, int row) {
    // splitmix64 of the pair: neighbouring rows get unrelated seeds.
    std::uint64_t z = runSeed + 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(row) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

RowResult ProcessRow(const RowJob& job, const RunConfig& config, std::stop_token stop) {
    RowResult result;
    result.source = job.entry.SourcePath();
    result.outputName = job.outputName;
    const Settings& settings = *job.settings;
    const std::string& source = result.source;
    // The stop reaches the decoders, stages and encoders of this row.
    const StopScope scope(stop);
    const int row = job.row;
    // Moves the result out, so every caller must return its value at once.
    auto failed = [&](CoreError error) {
        result.status = RowResult::Status::Failed;
        if (!error.Stage().empty()) result.logLines.push_back(error.Stage());
        result.error = std::move(error);
        return std::move(result);
    };
    // Checked before any decoding. A missing source gets a Missing status with an ENOENT message
    // and no log line.
    if (!IsRegularFile(source)) {
        const std::error_code missing(ENOENT, std::generic_category());
        result.status = RowResult::Status::Missing;
        result.error = CoreError(ErrorKind::Missing, missing.message(), source, missing);
        return result;
    }

    try {
        WorkImage workpic, borderpic;
        borderpic.background = kWhite;
        // The "On Disk" memory setting makes both the working and the border image file-backed.
        workpic.location = settings.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
        borderpic.location = workpic.location;
        result.showImages = settings.SettingChecked("showprocessedimageafterprocessing");
        // Stays 100 unless the "jpgquality" setting is 100, in which case SourceQuality replaces
        // it below.
        int sourceQuality = kNonJpegQuality;
        struct timespec sourceTime {};
        if (auto error = Guarded("Error Loading Image", source, [&] { LoadRowSource(source, workpic, settings); }))
            return failed(*error);
        // An empty decode is skipped with no error and no output.
        if (workpic.Empty()) {
            result.status = RowResult::Status::Empty;
            return result;
        }
        // Read before the stages run, because a dpi of "As Is" at saving time must give the
        // source's own value.
        const int sourceDpi = workpic.params.dpiX;
        if (auto error = Guarded("Error Loading Image", source, [&] {
                // Only quality 100 ("keep the source's own") reads the tables: the
                // look-up reads the whole file.
                if (settings.SettingInteger("jpgquality") == 100) sourceQuality = SourceQuality(source);
                result.beforeCaption = SizeCaption("Before", workpic);
                if (result.showImages) result.beforePreview = PreviewCopy(workpic.raster(), config.previewWidth, true);
                sourceTime = FileWriteTime(source);
            }))
            return failed(*error);
        // Written only after the load, the preview and the file time have all succeeded.
        result.logLines.push_back("Loading " + job.entry.Col_Filename);
        ThrowIfStopped(source);

        // This is outside Guarded, so a naming error that is not a cancellation lands in the outer
        // catch-all and the row ends as Aborted.
        if (job.nameError) std::rethrow_exception(job.nameError);
        result.named = true;
        // The caption's file-name tokens read the new name.
        ImageEntry entry = job.entry;
        entry.Col_NewFilename = job.outputName;
        const std::uint64_t seed = RowSeed(config.seed, row);

        if (auto error = Guarded("Error Resizing Image", source, [&] { ApplyResizing(workpic, borderpic, settings); }))
            return failed(*error);
        if (entry.Col_Orientation != kOrientationAsIs) {
            // The border layer is merged onto white first so that the rotation turns the whole
            // picture.
            FlattenOnWhite(workpic, borderpic);
            if (auto error = Guarded("Error Rotating Image", source,
                                     [&] { ApplyOrientationText(workpic, entry.Col_Orientation); }))
                return failed(*error);
        }
        ThrowIfStopped(source);
        if (auto error =
                Guarded("Error Applying Image Effects", source, [&] { ApplyEffects(workpic, borderpic, settings); }))
            return failed(*error);
        if (auto error = Guarded("Error Applying Text Caption", source,
                                 [&] { ApplyTextCaption(workpic, borderpic, settings, entry, row, seed); }))
            return failed(*error);
        ThrowIfStopped(source);
        if (auto error = Guarded("Error Applying Watermark", source, [&] {
                // The row's seed is XORed with a fixed constant, so the watermark's random
                // placement is not the caption's.
                ApplyWatermark(workpic, borderpic, settings, config.watermarks, seed ^ 0x5741544552ull);
            }))
            return failed(*error);
        if (auto error = Guarded("Error Applying Image Properties", source,
                                 [&] { ApplyImageProperties(workpic, settings, sourceQuality); }))
            return failed(*error);
        if (auto error = Guarded("Error Setting Color Depth", source, [&] { ApplyColorDepth(workpic, settings); }))
            return failed(*error);

        const bool keepExif = settings.SettingChecked("exifheader");
        const std::string dpi = settings.SettingText("dpi");
        const int outputDpi = dpi == "As Is" ? sourceDpi : settings.SettingInteger("dpi");
        const bool retainTime = settings.SettingChecked("retainorgdatetime");
        const std::string savingStage = "Error Saving " + job.outputName;
        if (auto error = Guarded(savingStage, source, [&] {
                // The thumbnail is rebuilt from the processed raster, and only when the EXIF block
                // is kept and the source had one.
                if (keepExif && workpic.params.exif.present)
                    workpic.params.exif.thumbnail = MakeExifThumbnail(workpic.raster());
            }))
            return failed(*error);
        workpic.params.dpiX = outputDpi;
        workpic.params.dpiY = outputDpi;
        // XMP (keywords, ratings, captions) goes with the EXIF block.
        if (!keepExif) {
            workpic.params.exif = ExifInfo{};
            workpic.params.xmp.clear();
        }
        if (!settings.SettingChecked("iptcheader")) workpic.params.iptc.clear();

        ThrowIfStopped(source);
        result.outputPath = job.folder + job.outputName;
        // Saving errors name the output path, not the source.
        if (auto error = Guarded(savingStage, result.outputPath, [&] {
                // An empty folder fails the row at the saving stage instead of writing into the
                // working folder.
                if (job.folder.empty()) throw FileError("no destination folder");
                result.output =
                    WriteRunOutput(job.folder, job.outputName, workpic, OutputFormatFor(job.outputName, workpic),
                                   retainTime ? std::optional(sourceTime) : std::nullopt);
            }))
            return failed(*error);
        result.width = workpic.Width();
        result.height = workpic.Height();

        // The row is saved: a stop from here on no longer undoes it.
        const StopScope settled{std::stop_token{}};
        result.afterCaption = SizeCaption("After", workpic);
        // A preview failure goes into previewError with an empty stage; the row still counts as
        // Written.
        if (result.showImages)
            result.previewError = Guarded("", result.outputPath, [&] {
                result.afterPreview = PreviewCopy(workpic.raster(), config.previewWidth, false);
            });
        if (settings.SettingChecked("enablecontactsheetprinting")) {
            // Reduced here, so that a row waiting for its turn to commit
            // holds the sheet's copy, not a second full-size picture.
            auto sheetCopy = std::make_shared<WorkImage>();
            // This must come before fullScreen takes the raster, which moves it out of workpic.
            sheetCopy->raster() = ReducedForContactSheet(workpic.raster());
            result.contactSheetImage = std::move(sheetCopy);
        }
        // The raster is moved, not copied, so workpic's raster must not be read after this line.
        if (result.showImages) result.fullScreen = std::make_shared<const Raster>(std::move(workpic.raster()));
        result.status = RowResult::Status::Written;
        return result;
    } catch (const CancelledError& e) {
        // Reached when a stop ends the row before the file is written; the row is not saved.
        result.status = RowResult::Status::Cancelled;
        result.error = e;
        return result;
    } catch (...) {
        // Anything unexpected is kept whole in `abort` so that the driver can end the run with it.
        result.status = RowResult::Status::Aborted;
        result.abort = std::current_exception();
        return result;
    }
}

}  // namespace mirovane
