// mirovane-batch: adds the given files and folders to an image list and runs
// the batch over it with the settings from the defaults, the saved store, a
// profile and --set, printing every status line as it is written.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/batch/run_driver.h"
#include "core/common/errors.h"
#include "core/common/text.h"
#include "core/imagelist/adding.h"
#include "core/imagelist/image_list.h"
#include "core/naming/naming.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "options.h"
#include "setting_assign.h"
#include "zip_and_sheet.h"

namespace mirovane::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

const char* const kProgram = "mirovane-batch";

// The run's stop request. Nothing ever registers a stop callback on it, so
// requesting a stop is a plain atomic update, safe in a signal handler.
std::stop_source g_stop;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    g_stop.request_stop();
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A second Ctrl-C ends the program at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

void PrintError(const std::string& text) {
    std::cerr << kProgram << ": " << text << std::endl;
}

// Status lines on stdout; a progress line on stderr when that is a terminal.
class Printer {
public:
    explicit Printer(bool quiet) : quiet_(quiet), progress_(!quiet && ::isatty(STDERR_FILENO)) {}

    void Line(const std::string& line) {
        if (quiet_) return;
        ClearProgress();
        std::cout << line << std::endl;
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
    bool shown_ = false;
};

class CliObserver : public RunObserver {
public:
    explicit CliObserver(Printer& printer) : printer_(printer) {}
    void Progress(int position, int maximum) override { printer_.Progress(position, maximum); }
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

private:
    Printer& printer_;
};

// The settings from the defaults, the store, the profile and the options.
void BuildSettings(const Options& o, Settings& settings) {
    if (o.stored && !RestoreFromUserStore(settings))
        PrintError("no saved settings were found; starting from the defaults");
    if (!o.profile.empty()) LoadSettingsProfile(settings, o.profile);
    if (o.outputGiven) settings.SetSettingText("savefolder", o.output);
    for (const auto& [name, value] : o.sets) AssignSetting(settings, name, value);
    if (o.renameOnly) settings.SetSettingChecked("dofilenamechangeonly", true);
    if (o.exifOrientation) settings.SetSettingChecked("useexiforientation", true);
    if (o.fastShrink) settings.SetSettingChecked("fastshrink", true);
    if (!o.contactSheet.empty()) settings.SetSettingChecked("enablecontactsheetprinting", true);
}

// Files are added like the file dialog adds them, folders like the folder
// search. Returns the number of paths that named nothing.
int AddPaths(const Options& o, const Settings& settings, ImageList& list, Printer& printer) {
    const bool useExif = settings.SettingChecked("useexiforientation");
    const AddingLog log = [&](const std::string& line) { printer.Line(line); };
    int unusable = 0;
    std::vector<std::string> files;
    auto flushFiles = [&] {
        if (!files.empty()) AddFiles(list, files, useExif, log);
        files.clear();
    };
    for (const std::string& path : o.paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            flushFiles();
            AddFolder(list, path, !o.noSubfolders, useExif, log);
        } else if (std::filesystem::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            PrintError("no such file or folder: " + path);
            ++unusable;
        }
    }
    flushFiles();
    return unusable;
}

// Each row's source and the path the run would write, without writing.
void DryRun(const Settings& runSettings, const ImageList& list) {
    Settings settings(runSettings);
    const bool renameOnly = settings.SettingChecked("dofilenamechangeonly");
    if (renameOnly) settings.SetSettingText("imageformat", "As Is");
    for (int i = 0; i < list.Count(); ++i) {
        const ImageEntry row = list.Row(i);
        std::string name;
        if (renameOnly) {
            name = settings.SettingChecked("filenamechangeruse") ? BuildOutputName(row.SourcePath(), i, "new", settings)
                                                                 : row.Col_NewFilename;
        } else {
            name = BuildOutputName(RunTargetName(row.Col_NewFilename, row.Col_Filename), i, "new", settings);
        }
        std::cout << row.SourcePath() << " -> " << DestinationFolder(list, i, settings) << name << "\n";
    }
    std::cout.flush();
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

    Printer printer(o.quiet);
    ImageList list;
    const int unusable = AddPaths(o, settings, list, printer);
    // With --zip-originals and no --output the archive is all that is asked
    // for; a contact sheet always asks for a run.
    const bool run = o.zipOriginals.empty() || o.outputGiven || !o.contactSheet.empty();
    if (!o.contactSheet.empty() && settings.SettingChecked("dofilenamechangeonly"))
        throw UsageError("--contact-sheet: a rename-only run makes no contact sheet");
    if (run && Trim(settings.SettingText("savefolder")).empty())
        throw UsageError("no save folder: give one with --output (or the savefolder setting)");
    if (o.dryRun) {
        if (run) DryRun(settings, list);
        return unusable ? kExitSomeFailed : kExitOk;
    }
    if (!o.zipOriginals.empty()) {
        const LineOut error = [&](const std::string& text) { PrintError(text); };
        if (!ZipOriginalsStep(
                list, o.zipOriginals, [&](const std::string& l) { printer.Line(l); }, error))
            return kExitSomeFailed;
        if (!run) return unusable ? kExitSomeFailed : kExitOk;
    }

    CliObserver observer(printer);
    BatchRunner runner(settings, list, observer);
    std::optional<PdfContactSheet> sheet;
    if (!o.contactSheet.empty()) observer.sheet = &sheet.emplace(settings, o.contactSheet, runner.Log());
    runner.Log().SetListener([&](const std::string& line) { printer.Line(line); });
    InstallInterruptHandler();
    runner.StartBatch(g_stop.get_token());
    printer.ClearProgress();

    const RunSummary& summary = runner.LastRun();
    if (g_interrupted) return kExitInterrupted;
    if (summary.outcome == RunSummary::Outcome::Aborted) return summary.settingError ? kExitUsage : kExitSomeFailed;
    if (summary.outcome != RunSummary::Outcome::Completed || unusable > 0 || summary.written < summary.rows)
        return kExitSomeFailed;
    return kExitOk;
}

}  // namespace
}  // namespace mirovane::cli

int main(int argc, char** argv) {
    using namespace mirovane::cli;
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        PrintError(std::string(e.what()) + "\nTry '" + kProgram + " --help'.");
        return kExitUsage;
    }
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
