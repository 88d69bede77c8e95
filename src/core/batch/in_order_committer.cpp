#include "core/batch/in_order_committer.h"

#include "core/batch/file_ops.h"
#include "core/batch/run_driver.h"
#include "core/batch/status_log.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

void InOrderCommitter::Add(RowResult result) {
    // The stop test at the top of the row: a row done ahead of its turn is
    // not kept once a stop is requested before its turn comes, nor are the
    // rows done beside one that stopped the run. Their unnamed outputs go
    // with them.
    if (!stopped_ && stop_.stop_requested()) StopAtTopOf(next_);
    if (!stopped_) Commit(next_, result);
    ++next_;
}

void InOrderCommitter::StopAtTopOf(int row) {
    StopSeen(row, row);
}

void InOrderCommitter::StopSeen(int row, int passed) {
    t_.observer.Message("Process Stopped");
    t_.pnow = row + 1;
    t_.summary.outcome = RunSummary::Outcome::Stopped;
    rowsPassed_ = passed;
    stopped_ = true;
}

void InOrderCommitter::Fail(int row, const CoreError& error) {
    if (error.Kind() == ErrorKind::Missing)
        ++t_.summary.missing;
    else
        ++t_.summary.failed;
    t_.observer.RowFailed(row, error);
}

void InOrderCommitter::Commit(int row, RowResult& r) {
    using Status = RowResult::Status;
    if (r.status == Status::Skipped) return;
    t_.setPfilename(r.source);
    t_.observer.Progress(row, t_.summary.rows);
    if (r.milliseconds >= 0) t_.observer.RowTime(row, r.milliseconds);
    if (r.status == Status::Missing) {
        Fail(row, *r.error);
        return;
    }
    if (!r.beforeCaption.empty()) t_.observer.PanelCaption(PreviewPanel::Before, r.beforeCaption);
    if (r.beforePreview) t_.observer.PreviewImage(PreviewPanel::Before, *r.beforePreview);
    if (r.named) t_.list.SetField(row, Column::Col_NewFilename, r.outputName);
    // The row's lines as one block, in the order they were written.
    for (const std::string& line : r.logLines) t_.log.Add(line);

    switch (r.status) {
        case Status::Written:
            break;
        case Status::Empty:
            ++t_.summary.failed;
            return;
        case Status::Failed:
            Fail(row, *r.error);
            return;
        case Status::Cancelled:
            // As at the stop test after the save, with nothing saved.
            StopSeen(row, row);
            return;
        case Status::Aborted:
            std::rethrow_exception(r.abort);
        case Status::Missing:
        case Status::Skipped:
            return;
    }

    t_.setAfilename(r.outputPath);
    try {
        CommitRunOutput(r.output->file, r.outputPath, t_.pending, row, t_.replaceExisting);
    } catch (...) {
        const std::string stage = "Error Saving " + r.outputName;
        t_.log.Add(stage);
        Fail(row, CurrentError().AboutPath(r.outputPath).InStage(stage));
        return;
    }
    ++t_.summary.written;
    t_.observer.RowWritten(row, r.outputPath, r.width, r.height);
    // What the file was written without closes the row's lines.
    auto warn = [&] {
        if (r.output->dropped.empty()) return;
        const std::string line = DroppedPartsWarning(r.outputPath, r.output->dropped);
        t_.observer.RowWarning(row, line);
        t_.log.Add(line);
    };

    if (r.contactSheetImage) t_.observer.AddToContactSheet(row, *r.contactSheetImage, r.outputName);
    if (stop_.stop_requested()) {
        warn();
        // The row is saved: the next run must not number another file the same.
        StopSeen(row, row + 1);
        return;
    }
    if (r.showImages) {
        t_.observer.PanelCaption(PreviewPanel::After, r.afterCaption);
        t_.log.Add("Saving " + r.outputName);
        if (r.afterPreview) t_.observer.PreviewImage(PreviewPanel::After, *r.afterPreview);
        if (r.fullScreen) t_.observer.FullScreenImage(*r.fullScreen);
        // The file is written; a preview that could not be made is left out.
        if (r.previewError) t_.observer.RowFailed(row, *r.previewError);
    }
    warn();
    t_.log.Trim();
    t_.pnow = row + 1;
}

}  // namespace mirovane
