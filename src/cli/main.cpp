// mirovane-batch: adds the given files and folders to an image list and runs
// the batch over it with the settings from the defaults, the saved store, a
// profile and --set, printing every status line as it is written.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/batch/contact_sheet.h"
#include "core/batch/run_driver.h"
#include "core/codecs/image_io.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/imagelist/adding.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "interrupts.h"
#include "option_docs.h"
#include "options.h"
#include "row_order.h"
#include "row_plan.h"
#include "row_report.h"
#include "setting_assign.h"
#include "shortcuts.h"
#include "warnings.h"
#include "zip_and_sheet.h"

namespace mirovane::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

const char* const kProgram = "mirovane-batch";

void PrintError(const std::string& text) {
    std::cerr << kProgram << ": " << text << std::endl;
}

// Status lines on stdout (on stderr when stdout carries the report); a
// progress line on stderr when that is a terminal.
class Printer {
public:
    Printer(bool quiet, bool stdoutTaken)
        : quiet_(quiet), progress_(!quiet && ::isatty(STDERR_FILENO)), out_(stdoutTaken ? std::cerr : std::cout) {}

    void Line(const std::string& line) {
        if (quiet_) return;
        Always(line);
    }
    // Lines that --quiet keeps: the summary.
    void Always(const std::string& line) {
        ClearProgress();
        out_ << line << std::endl;
    }
    // A "PATH: reason" line on stderr.
    void Problem(const std::string& line) {
        ClearProgress();
        std::cerr << line << std::endl;
    }
    void Progress(int position, int maximum) {
        if (!progress_ || maximum <= 0) return;
        std::cerr << "\r[" << position << "/" << maximum << "]" << std::flush;
        shown_ = true;
    }
    void ClearProgress() {
        if (!shown_) return;
        std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

private:
    bool quiet_;
    bool progress_;
    std::ostream& out_;
    bool shown_ = false;
};

class CliObserver : public RunObserver {
public:
    explicit CliObserver(Printer& printer) : printer_(printer) {}
    void Progress(int position, int maximum) override {
        printer_.Progress(position, maximum);
        if (report && position < maximum) report->Started(position);
    }
    // "PATH: reason (stage)" for every row that fails or is skipped.
    void RowFailed(int row, const CoreError& error) override {
        if (noClobber && error.SystemError() == std::errc::file_exists) {
            // The target appeared while the run went on: skipped, as one there before it.
            (*plan)[row].skip = Skip::TargetExists;
            ++appeared;
            printer_.Problem((*plan)[row].source + ": " + SkipReason(*plan, row));
            if (report) report->Skipped(row);
            return;
        }
        printer_.Problem(std::string(error.what()) + (error.Stage().empty() ? "" : " (" + error.Stage() + ")"));
        if (report) report->Failed(row, error.Kind() == ErrorKind::Missing, error.Reason(), error.Stage());
    }
    void RowTime(int row, long long milliseconds) override {
        if (report) report->Timed(row, milliseconds);
    }
    void RowWritten(int row, const std::string&, int width, int height) override {
        if (report) report->Written(row, width, height);
    }
    // On standard error like the failed rows; the status line the run writes
    // next is the same text and is not printed again.
    void RowWarning(int row, const std::string& text) override {
        printer_.Problem(text);
        if (report) report->Warned(row, text);
        toldWarning_ = text;
    }
    // False for the status line that repeats the warning just told.
    bool StatusLineWanted(const std::string& line) {
        if (toldWarning_.empty() || line != toldWarning_) return true;
        toldWarning_.clear();
        return false;
    }
    void ClearContactSheet() override {
        if (sheet) sheet->Clear();
    }
    void AddToContactSheet(int, const WorkImage& image, const std::string& outputName) override {
        if (sheet) sheet->Add(image.raster(), outputName);
    }
    void PrintContactSheet() override {
        if (sheet)
            sheet->Print();
        else
            PrintError("no --contact-sheet file given: the contact sheet is not printed");
    }
    void Message(const std::string& text) override { printer_.Line(text); }
    void ErrorMessage(const std::string& text) override {
        printer_.ClearProgress();
        PrintError(text);
    }

    // The run's contact sheet, when --contact-sheet names a file.
    PdfContactSheet* sheet = nullptr;
    RowReport* report = nullptr;
    std::vector<RowPlan>* plan = nullptr;
    bool noClobber = false;
    int appeared = 0;  // rows skipped because their target appeared during the run

private:
    Printer& printer_;
    std::string toldWarning_;
};

// A watermark file that cannot be read: the reason, or empty when it can.
std::string WatermarkProblem(const std::string& path) {
    try {
        WorkImage image;
        LoadImage(path, image);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The settings from the defaults, the store, the profile and the options.
void BuildSettings(const Options& o, Settings& settings) {
    if (o.stored && !RestoreFromUserStore(settings))
        PrintError("no saved settings were found; starting from the defaults");
    if (!o.profile.empty()) {
        if (CountProfileElements(o.profile) == 0) throw UsageError("the profile " + o.profile + " holds no settings");
        LoadSettingsProfile(settings, o.profile);
    }
    if (o.outputGiven) settings.SetSettingText("savefolder", o.output);
    bool watermarkGiven = false;
    for (const auto& [name, value] : ShortcutSettings(o)) AssignSetting(settings, name, value);
    for (const auto& [name, value] : o.sets) {
        AssignSetting(settings, name, value);
        watermarkGiven = watermarkGiven || CanonicalSettingName(name) == "watermarkimage";
    }
    if (o.renameOnly) settings.SetSettingChecked("dofilenamechangeonly", true);
    if (o.exifOrientation) settings.SetSettingChecked("useexiforientation", true);
    if (o.fastShrink) settings.SetSettingChecked("fastshrink", true);
    if (!o.contactSheet.empty()) {
        settings.SetSettingChecked("enablecontactsheetprinting", true);
        // Counts a profile brings are checked now, not after the last picture.
        ContactSheetLayoutFrom(settings);
    }

    const std::string watermark = settings.SettingText("watermarkimage");
    if (watermarkGiven && !watermark.empty()) {
        const std::string problem = WatermarkProblem(watermark);
        if (!problem.empty()) throw UsageError("the watermark image cannot be used: " + problem);
    } else if (!watermark.empty() && settings.SettingText("watermarkalignment") != "None" &&
               !settings.SettingChecked("dofilenamechangeonly")) {
        const std::string problem = WatermarkProblem(watermark);
        if (!problem.empty())
            PrintError("warning: the watermark image cannot be used (" + problem + "); no watermark is drawn");
    }
}

// Files are added like the file dialog adds them, folders like the folder
// search. Returns the number of paths that named nothing and of folders
// that could not be read.
int AddPaths(const Options& o, const Settings& settings, ImageList& list, Printer& printer) {
    const bool useExif = settings.SettingChecked("useexiforientation");
    const AddingLog log = [&](const std::string& line) { printer.Line(line); };
    int unusable = 0;
    std::vector<std::string> files;
    PassedOver passedOver;
    auto flushFiles = [&] {
        if (!files.empty()) AddFiles(list, files, useExif, log);
        files.clear();
    };
    for (const std::string& path : o.paths) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        if (std::filesystem::is_directory(status)) {
            flushFiles();
            AddFolder(list, path, !o.noSubfolders, useExif, log, &passedOver);
        } else if (std::filesystem::is_regular_file(status)) {
            files.push_back(path);
        } else {
            const bool absent = !ec || ec == std::errc::no_such_file_or_directory;
            printer.Problem(path + (absent ? ": no such file or folder" : ": " + ec.message()));
            ++unusable;
        }
    }
    flushFiles();
    // Images in a folder that cannot be read are lost to the run: as a path that names nothing.
    for (const auto& [folder, reason] : passedOver.folders) {
        printer.Problem(folder + ": cannot read the folder: " + reason);
        ++unusable;
    }
    if (!passedOver.files.empty()) {
        std::string names;
        for (const std::string& name : passedOver.files) names += (names.empty() ? "" : ", ") + name;
        printer.Problem(kProgram + std::string(": ") + std::to_string(passedOver.files.size()) +
                        (passedOver.files.size() == 1 ? " file" : " files") +
                        " in the searched folders that no reader takes: " + names);
    }
    return unusable;
}

// The report to standard output ("-") or into a file.
void WriteReport(const RowReport& report, const std::string& path) {
    if (path == "-") {
        report.Write(std::cout);
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    report.Write(file);
    if (!file) PrintError(path + ": cannot write the report");
}

// Under --shard every shard writes a contact sheet and a report of its own
// ("sheet.pdf" -> "sheet.shard-1-of-3.pdf"), so that shards running at the
// same time do not write over each other's.
std::string ShardFileName(const std::string& path, const Options& o) {
    if (o.shardCount <= 1 || path.empty() || path == "-") return path;
    const std::filesystem::path p(path);
    const std::string shard = ".shard-" + std::to_string(o.shardIndex) + "-of-" + std::to_string(o.shardCount);
    return (p.parent_path() / (p.stem().string() + shard + p.extension().string())).string();
}

// "3 written, 1 failed, 0 skipped (missing source)", with the rows skipped
// to keep files safe after it when there are any.
std::string SummaryLine(const RunSummary& summary, const std::vector<RowPlan>& plan, bool renameOnly) {
    int moved = 0, clashes = 0, existing = 0;
    for (const RowPlan& p : plan) {
        if (p.skip == Skip::SameTarget || p.skip == Skip::OwnSource || p.skip == Skip::OtherSource) ++clashes;
        if (p.skip == Skip::TargetExists) ++existing;
        if (p.skip == Skip::None && p.move) ++moved;
    }
    std::string done;
    if (renameOnly) {
        // Moves that failed are among the failed rows, not the moved ones.
        moved = std::min(moved, summary.written);
        const int copied = summary.written - moved;
        if (copied > 0 || moved == 0) done = std::to_string(copied) + " copied";
        if (moved > 0) done += (done.empty() ? "" : ", ") + std::to_string(moved) + " moved";
    }
    std::string line = RunSummaryLine(summary, done);
    if (clashes > 0) line += ", " + std::to_string(clashes) + " skipped (clash)";
    if (existing > 0) line += ", " + std::to_string(existing) + " skipped (target exists)";
    return line;
}

// The manual page and the completion scripts, into `folder` (and its
// shell/ folder), for the build.
bool WriteDocs(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder + "/shell", ec);
    const std::pair<std::string, std::string> files[] = {
        {"/mirovane-batch.1", ManPage(MIROVANE_VERSION)},
        {"/shell/mirovane-batch.bash", BashCompletion()},
        {"/shell/_mirovane-batch", ZshCompletion()},
    };
    for (const auto& [name, text] : files) {
        std::ofstream file(folder + name, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            PrintError(folder + name + ": cannot write the file");
            return false;
        }
    }
    return true;
}

int Run(const Options& o) {
    Settings settings;
    BuildSettings(o, settings);

    if (o.listSettings) {
        std::cout << SettingsListing(settings);
        return kExitOk;
    }
    if (!o.saveProfile.empty()) {
        const std::string message = SaveSettingsProfile(settings, o.saveProfile);
        if (!o.quiet) std::cout << message << std::endl;
        return kExitOk;
    }
    if (o.paths.empty()) throw UsageError("no image files or folders given");
    CheckIntegerSettings(settings);
    for (const std::string& warning : SettingWarnings(settings)) PrintError(warning);

    Printer printer(o.quiet, o.report == "-");
    if (o.dryRun && o.verbose) {
        SettingList given = ShortcutSettings(o);
        for (const auto& [name, value] : o.sets) given.emplace_back(CanonicalSettingName(name), value);
        if (!given.empty()) std::cout << "settings: " << AsSetArguments(given) << std::endl;
    }
    ImageList list;
    const int unusable = AddPaths(o, settings, list, printer);
    SortRows(list, o.sort);
    // With --zip-originals and no --output the archive is all that is asked
    // for; a contact sheet always asks for a run.
    const bool run = o.zipOriginals.empty() || o.outputGiven || !o.contactSheet.empty();
    if (!o.contactSheet.empty() && settings.SettingChecked("dofilenamechangeonly"))
        throw UsageError("--contact-sheet: a rename-only run makes no contact sheet");
    if (run && Trim(settings.SettingText("savefolder")).empty())
        throw UsageError("no save folder: give one with --output (or the savefolder setting)");

    std::vector<RowPlan> plan;
    if (run) plan = PlanRows(settings, list, o);
    // Rows left alone because --no-clobber found their target are what was
    // asked for: reported, but no reason for a failing exit status.
    int skipped = 0;
    for (int i = 0; i < static_cast<int>(plan.size()); ++i) {
        if (plan[i].skip == Skip::None || plan[i].skip == Skip::OtherShard) continue;
        printer.Problem(plan[i].source + ": " + SkipReason(plan, i));
        if (plan[i].skip != Skip::TargetExists) ++skipped;
    }
    if (const std::string warning = OrientationWarning(settings, plan); !warning.empty()) PrintError(warning);
    if (o.dryRun && run && settings.SettingChecked("dofilenamechangeonly")) {
        int cannotBeDone = 0;
        for (const std::string& line : RenamePlanLines(settings, list, plan, cannotBeDone)) std::cout << line << "\n";
        std::cout.flush();
        return unusable > 0 || skipped > 0 || cannotBeDone > 0 ? kExitSomeFailed : kExitOk;
    }
    if (o.dryRun) {
        for (int i = 0; i < static_cast<int>(plan.size()); ++i) {
            const RowPlan& p = plan[i];
            if (p.skip == Skip::OtherShard) continue;
            std::cout << p.source << " -> " << p.target;
            if (p.skip != Skip::None) std::cout << " (" << SkipReason(plan, i) << ")";
            std::cout << "\n";
        }
        std::cout.flush();
        return unusable > 0 || skipped > 0 ? kExitSomeFailed : kExitOk;
    }
    // From here on the first Ctrl-C asks for a stop: the backup and the run
    // end cleanly, a second Ctrl-C ends the program at once.
    std::stop_source stop;
    StopOnInterrupt(stop);
    if (!o.zipOriginals.empty()) {
        const LineOut error = [&](const std::string& text) { PrintError(text); };
        const StopScope scope(stop.get_token());
        const bool zipped = ZipOriginalsStep(
            list, o.zipOriginals, [&](const std::string& l) { printer.Line(l); }, error);
        if (Interrupted()) return kExitInterrupted;
        if (!zipped) return kExitSomeFailed;
        if (!run) return unusable ? kExitSomeFailed : kExitOk;
    }

    CliObserver observer(printer);
    BatchRunner runner(settings, list, observer);
    if (o.jobs > 0) runner.SetJobs(o.jobs);
    runner.SetReplaceExisting(!o.noClobber);
    observer.plan = &plan;
    observer.noClobber = o.noClobber;
    std::optional<PdfContactSheet> sheet;
    if (!o.contactSheet.empty())
        observer.sheet = &sheet.emplace(settings, ShardFileName(o.contactSheet, o), runner.Log());
    runner.Log().SetListener([&](const std::string& line) {
        if (observer.StatusLineWanted(line)) printer.Line(line);
    });
    runner.SetRowFilter([&plan](int row) { return plan[row].skip == Skip::None; });
    RowReport report(plan);
    if (!o.report.empty()) observer.report = &report;
    runner.StartBatch(stop.get_token());
    printer.ClearProgress();

    RunSummary summary = runner.LastRun();
    if (summary.outcome == RunSummary::Outcome::Aborted) return summary.settingError ? kExitUsage : kExitSomeFailed;
    summary.failed -= observer.appeared;  // counted as skipped
    printer.Always(SummaryLine(summary, plan, settings.SettingChecked("dofilenamechangeonly")));
    if (!o.report.empty()) WriteReport(report, ShardFileName(o.report, o));
    if (Interrupted()) return kExitInterrupted;
    if (summary.outcome != RunSummary::Outcome::Completed || unusable > 0 || skipped > 0 || summary.failed > 0 ||
        summary.missing > 0 || observer.appeared > 0)
        return kExitSomeFailed;
    return kExitOk;
}

}  // namespace
}  // namespace mirovane::cli

int main(int argc, char** argv) {
    using namespace mirovane::cli;
    WatchInterrupts();
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        PrintError(std::string(e.what()) + "\nTry '" + kProgram + " --help'.");
        return kExitUsage;
    }
    if (!options.generateDoc.empty()) return WriteDocs(options.generateDoc) ? kExitOk : kExitUsage;
    if (options.help) {
        std::cout << HelpText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << kProgram << " " << MIROVANE_VERSION << std::endl;
        return kExitOk;
    }
    try {
        return Run(options);
    } catch (const UsageError& e) {
        PrintError(e.what());
        return kExitUsage;
    } catch (const mirovane::ConversionError& e) {
        PrintError(e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        PrintError(e.what());
        return kExitUsage;
    }
}
