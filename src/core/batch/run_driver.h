#pragma once
// The batch run driver: the Start and Stop commands, the full run that takes
// every row through load, the stages and save, and the rename-only run.
//
// A run happens on the caller's thread (the window starts it on a worker
// thread), which commits every row's result in row order while up to
// `jobs` rows are processed beside it, each on a thread of its own. The
// driver reports through a RunObserver, always from the caller's thread. The caller owns the
// stop request: it hands the run a std::stop_token, and a stop requested on
// its source from any thread, even before the run begins, is honoured at the
// run's stop tests.

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/batch/pending_sources.h"
#include "core/batch/row_job.h"
#include "core/batch/status_log.h"
#include "core/common/errors.h"
#include "core/imageops/raster/raster.h"
#include "core/imageops/raster/workimage.h"
#include "core/imageops/text/watermark.h"

namespace mirovane {

class Settings;
class ImageList;
struct RenamePlan;
struct RenameGroup;
struct RenameStepOptions;

enum class PreviewPanel { Before, After };

// How a run went, handed to the observer when it ends.
struct RunSummary {
    enum class Outcome { NotStarted, Completed, Stopped, Aborted };
    Outcome outcome = Outcome::NotStarted;
    int rows = 0;               // rows in the list when the run started
    int written = 0;            // rows written (or renamed)
    int missing = 0;            // rows whose source file did not exist
    int failed = 0;             // rows skipped by a load, stage, save or rename error
    int count = 0;              // the count the completion message shows (pnow)
    std::string error;          // the text of the error that ended an aborted run
    bool settingError = false;  // that error was a setting text that did not convert
};

// What a run shows. Every method has a do-nothing default. Status lines go
// through the StatusLog's listener, not through here.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Progress bar: position out of maximum.
    virtual void Progress(int /*position*/, int /*maximum*/) {}
    // A modal information box ("Process Stopped", the completion message...).
    virtual void Message(const std::string& /*text*/) {}
    // The run ended on an error outside its guarded steps; `text` is the
    // error's own text. No completion message follows.
    virtual void ErrorMessage(const std::string& /*text*/) {}
    // StartBatch refused for want of a save folder: focus "Select Folder".
    virtual void FocusSelectFolder() {}
    // Caption of a preview group box ("Before - (640 x 480)").
    virtual void PanelCaption(PreviewPanel /*panel*/, const std::string& /*caption*/) {}
    // Width of the preview controls in pixels; 0 hands over unscaled copies.
    virtual int PreviewWidth() const { return 0; }
    // A copy for a preview pane, scaled to twice PreviewWidth().
    virtual void PreviewImage(PreviewPanel /*panel*/, const Raster& /*copy*/) {}
    // The processed image at full resolution, for the full-screen view (which
    // keeps a copy of its own).
    virtual void FullScreenImage(const Raster& /*image*/) {}
    // The contact-sheet gallery: emptied when a full run starts, fed with
    // each written image, printed when the run ends without a stop.
    virtual void ClearContactSheet() {}
    virtual void AddToContactSheet(int /*row*/, const WorkImage& /*image*/, const std::string& /*outputName*/) {}
    virtual void PrintContactSheet() {}
    // A row was skipped: its source is missing (ErrorKind::Missing; the
    // window shows nothing for it), or a load, stage or save failed. The
    // error names the path, the stage (the line the status log shows) and
    // the reason.
    virtual void RowFailed(int /*row*/, const CoreError& /*error*/) {}
    // How long loading, the stages and encoding of a row took (rows processed
    // side by side overlap); told before the row's RowWritten or RowFailed.
    virtual void RowTime(int /*row*/, long long /*milliseconds*/) {}
    // A row was written to `path` (width and height of the written image; 0
    // for a file the rename-only run copied or moved).
    virtual void RowWritten(int /*row*/, const std::string& /*path*/, int /*width*/, int /*height*/) {}
    // A written row's file lacks some of its source's metadata:
    // "PATH: warning: written without its XMP packet (REASON)". Told once,
    // after RowWritten; the same line then goes to the status log.
    virtual void RowWarning(int /*row*/, const std::string& /*text*/) {}
    // The run is over, whichever way it ended; called last, after the
    // completion or error message.
    virtual void Finished(RunSummary /*summary*/) {}
};

class BatchRunner {
public:
    BatchRunner(Settings& settings, ImageList& list, RunObserver& observer);

    // The Start command. Does nothing while a run is in progress (returns false);
    // otherwise checks the list and the save folder and runs until done or
    // until `stop` is requested. A folder the rows would be written into that
    // cannot be written ends the run before its first row, with one error
    // message naming the folder.
    bool StartBatch(std::stop_token stop = {});
    // Rows for which `wanted` returns false are passed over by both runs, as
    // if their source were missing but without counting them; the numbering
    // still counts them. (The command-line tool's shards and skipped clashes.)
    void SetRowFilter(std::function<bool(int row)> wanted) { rowFilter_ = std::move(wanted); }
    // Rows of a full run processed at the same time (at least 1). Outputs,
    // log lines, counts and notifications are the same for any number.
    void SetJobs(int jobs) { jobs_ = jobs < 1 ? 1 : jobs; }
    int Jobs() const { return jobs_; }
    // One row per core.
    static int DefaultJobs();
    // False: an output or copy never replaces a file already at its name,
    // not even one that appears there while the run goes on; the row is
    // skipped then, with a FileError whose system error is EEXIST.
    void SetReplaceExisting(bool replace) { replaceExisting_ = replace; }

    bool IsProcessing() const { return isprocessing_; }
    int Pnow() const { return pnow_; }
    std::string Pfilename() const;
    std::string Afilename() const;
    const RunSummary& LastRun() const { return summary_; }
    StatusLog& Log() { return log_; }

private:
    // What both runs do first: clear the count, reset the panes' captions
    // and the progress bar.
    void BeginRun();
    // Raises FileError, before the first picture, when a folder some row
    // would be written into cannot be written: the run says so once instead
    // of failing every row.
    void CheckOutputFolders() const;
    void RunBatch();
    // The job of one row of the full run, with the settings as they are now.
    RowJob PrepareRow(int row) const;
    void RunRenameOnly();
    // Does the steps of one group of the rename-only run's plan, undoes them
    // when one fails, and reports its rows.
    void RenameGroupOf(const RenamePlan& plan, const RenameGroup& group, const RenameStepOptions& options,
                       bool changer);
    // The stop test of the rename-only run. `passed`: the rows the run
    // counts as passed for the numbering.
    void StopSeen(int row, bool setPnow, int passed);
    bool StopRequested() const { return stop_.stop_requested(); }
    // Counts the row as missing or failed, logs the failed stage's line and
    // tells the observer.
    void RowError(int row, const CoreError& error);
    void SetPfilename(const std::string& path);
    void SetAfilename(const std::string& path);

    Settings& settings_;
    ImageList& list_;
    RunObserver& observer_;
    StatusLog log_;

    std::atomic<bool> isprocessing_{false};
    std::stop_token stop_;
    std::atomic<int> pnow_{0};
    mutable std::mutex names_;
    std::string pfilename_, afilename_;

    RunSummary summary_;
    PendingSources pending_;  // no row replaces the source of a later row
    int rowsPassed_ = 0;
    std::function<bool(int)> rowFilter_;
    int jobs_ = DefaultJobs();
    bool replaceExisting_ = true;
};

// "Completed Processing " + count + " image" on a list of one row, " images"
// on any other list: the word follows the list, not the count.
std::string CompletionMessage(int count, int rows);

// What a run did, as one line: "3 written, 1 failed, 0 skipped (missing
// source)". `done`, when given, stands for the first count ("2 copied, 1 moved").
std::string RunSummaryLine(const RunSummary& summary, const std::string& done = {});

}  // namespace mirovane
