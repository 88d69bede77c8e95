/*
 * Drives the Start command. StartBatch checks the list and save folder, claims `isprocessing_`,
 * checks every destination folder, then runs the rename-only run or RunBatch and reports through
 * the observer. RunBatch feeds prepared rows into a RowsInFlight while an InOrderCommitter takes
 * their results oldest first. Rows are thus processed side by side but committed in row order. The
 * run's stop token is tested before each row starts and is also handed to the committer and the
 * rows in flight.
 */
#include "core/batch/run_driver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "core/batch/file_ops.h"
#include "core/batch/in_order_committer.h"
#include "core/batch/row_job.h"
#include "core/batch/rows_in_flight.h"
#include "core/codecs/image_io.h"
#include "core/common/allocator.h"
#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

// Adds the rows a run passed to the start number it began with, unless the
// user has changed the number meanwhile (the user's number stays then).
void AdvanceStartNumber(Settings& settings, const Settings& atStart, int passed) {
    // The sum is computed in long long so it cannot wrap an int. A start number of 2147483600 with
    // 100 rows passed gives 2147483700, which is refused.
    const long long next = static_cast<long long>(atStart.SettingInteger("startnumber")) + passed;
    if (next > std::numeric_limits<int>::max())
        throw ConversionError("The start number " + std::to_string(next) + " would pass the largest start number " +
                              std::to_string(std::numeric_limits<int>::max()));
    settings.Update("startnumber", atStart.SettingText("startnumber"), std::to_string(next));
}

}  // namespace

std::string CompletionMessage(int count, int rows) {
    return "Completed Processing " + std::to_string(count) + (rows == 1 ? " image" : " images");
}

std::string RunSummaryLine(const RunSummary& summary, const std::string& done) {
    return (done.empty() ? std::to_string(summary.written) + " written" : done) + ", " +
           std::to_string(summary.failed) + " failed, " + std::to_string(summary.missing) + " skipped (missing source)";
}

int BatchRunner::DefaultJobs() {
    // hardware_concurrency may answer 0 when it cannot tell; the max turns that into one job.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

RowJob BatchRunner::PrepareRow(int row) const {
    RowJob job;
    job.row = row;
    job.entry = list_.Row(row);
    job.settings = settings_.Snapshot();
    // A naming failure is stored in the job rather than thrown, so a bad name does not throw out
    // of PrepareRow.
    try {
        job.outputName = BuildOutputName(RunTargetName(job.entry.Col_NewFilename, job.entry.Col_Filename), row, "new",
                                         *job.settings);
    } catch (...) {
        job.nameError = std::current_exception();
    }
    job.folder = DestinationFolder(job.entry, *job.settings);
    return job;
}

BatchRunner::BatchRunner(Settings& settings, ImageList& list, RunObserver& observer)
    : settings_(settings), list_(list), observer_(observer) {}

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
    // This is a cheap early refusal; the compare_exchange below is what stops two callers from
    // both starting.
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
        pnow_ = 0;
        CheckOutputFolders();
        if (settings_.SettingChecked("dofilenamechangeonly"))
            RunRenameOnly();
        else
            RunBatch();
    } catch (const ConversionError& e) {
        // A setting text that failed to convert is flagged, so the summary can tell it from other
        // aborting errors.
        aborted = true;
        summary_.outcome = RunSummary::Outcome::Aborted;
        summary_.error = e.what();
        summary_.settingError = true;
    } catch (const std::exception& e) {
        aborted = true;
        summary_.outcome = RunSummary::Outcome::Aborted;
        summary_.error = AsCoreError(e).what();
    }
    // The token is dropped, so StopRequested sees no stop left over from this run.
    stop_ = {};

    observer_.Progress(rows, rows);
    list_.SetProcessing(false);
    summary_.count = pnow_;
    isprocessing_ = false;
    if (aborted)
        observer_.ErrorMessage(summary_.error);
    else
        observer_.Message(CompletionMessage(pnow_, rows));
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
    // Missing sources are counted on their own and add no log line.
    if (error.Kind() == ErrorKind::Missing) {
        ++summary_.missing;
    } else {
        if (!error.Stage().empty()) log_.Add(error.Stage());
        ++summary_.failed;
    }
    observer_.RowFailed(row, error);
}

void BatchRunner::CheckOutputFolders() const {
    std::set<std::string> checked;
    for (int row = 0; row < list_.Count(); ++row) {
        if (rowFilter_ && !rowFilter_(row)) continue;
        const ImageEntry entry = list_.Row(row);
        if (!IsRegularFile(entry.SourcePath())) continue;  // a missing source needs no folder
        const std::string folder = DestinationFolder(entry, settings_);
        // Each distinct folder is checked once, however many rows share it.
        if (checked.insert(folder).second) RequireWritableFolder(folder);
    }
}

void BatchRunner::BeginRun() {
    pnow_ = 0;
    observer_.PanelCaption(PreviewPanel::Before, "Before");
    observer_.PanelCaption(PreviewPanel::After, "After");
    observer_.Progress(0, summary_.rows);
    // Every row counts as passed unless a stop lowers this.
    rowsPassed_ = summary_.rows;
    summary_.outcome = RunSummary::Outcome::Completed;
    pending_ = PendingSources(list_, summary_.rows);
}

void BatchRunner::RunBatch() {
    KeepLargeBuffersOutOfArenas();
    BeginRun();
    observer_.ClearContactSheet();
    // The start number advanced at the end is taken from this snapshot.
    const std::shared_ptr<const Settings> atStart = settings_.Snapshot();
    RunConfig config;
    config.rows = summary_.rows;
    config.previewWidth = observer_.PreviewWidth();
    // Two random_device draws, one shifted 32 bits up, are combined into a 64-bit seed.
    config.seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    InOrderCommitter committer(
        {list_, log_, observer_, summary_, pnow_, pending_, [this](const std::string& path) { SetPfilename(path); },
         [this](const std::string& path) { SetAfilename(path); }, replaceExisting_},
        stop_);
    // `rows` is declared after the committer, so it is destroyed first. On an exception, the rows
    // in flight are stopped and joined before the committer goes.
    RowsInFlight rows(config, jobs_, stop_);
    int next = 0;                            // the next row to start
    // A row refused for want of budget keeps its size here, so its headers are not read again when
    // it is retried.
    std::optional<std::uint64_t> nextBytes;  // its decoded size, once read
    while (!committer.Stopped()) {
        // A row starts only while no stop is requested: the run's stop test
        // at the top of each row.
        while (next < config.rows && !rows.Full() && !StopRequested()) {
            // Filtered rows use no thread and no budget. Queuing a ready result keeps their place
            // in row order.
            if (rowFilter_ && !rowFilter_(next)) {
                RowResult skipped;
                skipped.status = RowResult::Status::Skipped;
                rows.Queue(std::move(skipped));
            } else {
                if (!nextBytes) nextBytes = DecodedBytes(list_.Row(next).SourcePath());
                // A refused row stays at `next`; it is tried again once the oldest row is taken
                // and its bytes are freed.
                if (!rows.Admits(*nextBytes)) break;
                rows.Start(PrepareRow(next), *nextBytes);
                nextBytes.reset();
            }
            ++next;
        }
        // Nothing is in flight here. Either every row has been committed, or a stop kept the next
        // row from starting. In the second case, the committer is told where the run stopped.
        if (rows.Empty()) {
            if (committer.Next() < config.rows) committer.StopAtTopOf(committer.Next());
            break;
        }
        // While rows remain to start, a row done makes room for the next at
        // once: the next row starts before the oldest is committed, so no
        // processor waits for the commit's writes to reach the disk.
        const bool moreToStart = next < config.rows && !StopRequested() && (!nextBytes || rows.Admits(*nextBytes));
        // With rows left to start, the loop returns to starting whenever there is room, even when
        // the oldest row is done. It commits only when the oldest is done and no row can start.
        // Otherwise TakeOldest blocks until the oldest row ends.
        if (moreToStart && (!rows.WaitForOldestOrRoom() || !rows.Full())) continue;
        committer.Add(rows.TakeOldest());
    }
    // Only a committer stop changes how many rows count toward the start number.
    if (committer.Stopped()) rowsPassed_ = committer.RowsPassed();

    // The contact-sheet and start-number settings are read as they stand at the end of the run.
    const std::shared_ptr<const Settings> atEnd = settings_.Snapshot();
    if (!StopRequested() && atEnd->SettingChecked("enablecontactsheetprinting")) observer_.PrintContactSheet();
    if (atEnd->SettingChecked("restartnumberateachrun")) AdvanceStartNumber(settings_, *atStart, rowsPassed_);
}

}  // namespace mirovane
