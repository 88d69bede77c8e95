// Hostile input at the program's real limits: files that declare huge
// pictures or endless work, and settings no edit control offers. Each case
// runs in a child process; the report gives its outcome, wall time and peak
// resident memory. Every case must stay under 20 s and 1.5 GB; the program
// exits 1 when one does not.
//   bench_hostile_input [FOLDER [CASE]]   (generated files go to FOLDER,
//   default /tmp; CASE runs only the cases whose name contains it)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/batch/contact_sheet.h"
#include "core/batch/contact_sheet_pdf.h"
#include "core/codecs/image_io.h"
#include "core/imageops/effects/effects_chain.h"
#include "core/imageops/geometry/resizing.h"
#include "core/naming/naming.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "support/hostile_files.h"
#include "support/temp_folder.h"
#include "synthetic_photo.h"

using namespace mirovane;
using namespace mirovane::testing;
namespace fs = std::filesystem;

namespace {

// Checked in main against the child's wall time and its peak resident memory; 1536 MB is 1.5 x
// 1024.
constexpr double kMaxSeconds = 20;
constexpr double kMaxMegabytes = 1536;

// Each table entry sets either file or stage; main tests file first, writes it under the case's
// name and loads it, and calls stage only when file is empty.
struct Case {
    std::string name;
    std::function<Bytes()> file;         // a file to load (a profile for "profile-" cases), or
    std::function<std::string()> stage;  // a stage to run; returns the outcome
    uint64_t sparseSize = 0;             // the file grown to this size, without taking disk
};

// A profile of the program's own layout whose `prefix` holds `bytes` bytes.
Bytes ProfileWithPrefix(size_t bytes) {
    // The text uses CRLF line ends and repeats 'p' `bytes` times inside the prefix value: 50 << 20
    // gives 52 428 800 bytes, 32 << 10 gives 32 768.
    const std::string text = "<?xml version=\"1.0\" ?>\r\n<DOCUMENT><mirovane6>\r\n<prefix.Value>" +
                             std::string(bytes, 'p') + "</prefix.Value>\r\n</mirovane6></DOCUMENT>\r\n";
    return Bytes(text.begin(), text.end());
}

// The filename changer is switched on after loading, and the length of the name built for a.jpg is
// the reported result. Any std::exception, from loading or naming, becomes a refused outcome. Also
// used on /dev/zero, an input that never ends.
std::string ProfileOutcome(const std::string& path) {
    try {
        Settings settings;
        LoadSettingsProfile(settings, path);
        settings.SetSettingChecked("filenamechangeruse", true);
        return "loaded; a name of " + std::to_string(BuildOutputName("a.jpg", 0, "new", settings).size()) + " bytes";
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// A starts-with test on each prefix in turn, first match wins: jpeg-cut-short-4000x3000 gets .jpg,
// profile-prefix-of-1MB gets .xml, and a name matching none, such as bmp-rle-15000x16000, falls
// through to .bmp.
std::string Extension(const std::string& name) {
    for (const auto& [prefix, extension] :
         std::initializer_list<std::pair<const char*, const char*>>{{"png", ".png"},
                                                                    {"jpeg", ".jpg"},
                                                                    {"tiff", ".tif"},
                                                                    {"gif", ".gif"},
                                                                    {"jp2", ".jp2"},
                                                                    {"webp", ".webp"},
                                                                    {"heic", ".heic"},
                                                                    {"avif", ".avif"},
                                                                    {"profile", ".xml"}})
        if (name.rfind(prefix, 0) == 0) return extension;
    return ".bmp";
}

// Only the text after the first ': ' of the message is kept, so 'x: too large' reports 'refused:
// too large'; a message without ': ' is kept whole.
std::string LoadOutcome(const std::string& path) {
    try {
        WorkImage image;
        LoadImage(path, image);
        return "loaded " + std::to_string(image.Width()) + " x " + std::to_string(image.Height());
    } catch (const std::exception& e) {
        const std::string what = e.what();
        const size_t colon = what.find(": ");
        return "refused: " + (colon == std::string::npos ? what : what.substr(colon + 2));
    }
}

// Every stage starts from a 1000 x 1000 ie24RGB picture, an empty border picture and default
// settings changed only by `set`; the outcome gives the size the stage leaves.
std::string StageOutcome(const std::function<void(WorkImage&, WorkImage&, Settings&)>& stage,
                         const std::function<void(Settings&)>& set) {
    WorkImage image, borderpic;
    Raster r(1000, 1000, PixelFormat::ie24RGB);
    image.raster() = std::move(r);
    Settings settings;
    set(settings);
    try {
        stage(image, borderpic, settings);
        return "done " + std::to_string(image.Width()) + " x " + std::to_string(image.Height());
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// `set` is captured by value, so the returned stage outlives the argument; like the one from
// Resizing, it is built with the table but runs only in a child process.
std::function<std::string()> Effects(std::function<void(Settings&)> set) {
    return [set] { return StageOutcome([](WorkImage& i, WorkImage& b, Settings& s) { ApplyEffects(i, b, s); }, set); };
}

std::function<std::string()> Resizing(std::function<void(Settings&)> set) {
    return [set] { return StageOutcome([](WorkImage& i, WorkImage& b, Settings& s) { ApplyResizing(i, b, s); }, set); };
}

// Built once, on first call; main copies it before appending the contact sheet cases.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"png-16bit-rgba-13000x13000", [] { return ZeroPng(13000, 13000, 16, 6); }, nullptr},
        {"png-16bit-rgba-12000x12000", [] { return ZeroPng(12000, 12000, 16, 6); }, nullptr},
        {"png-16bit-rgb-10000x10000", [] { return ZeroPng(10000, 10000, 16, 2); }, nullptr},
        {"png-claiming-20000x12000", [] { return PngClaiming(20000, 12000, 1000); }, nullptr},
        {"jpeg-progressive-claiming-15000x15000", [] { return JpegClaiming(15000, 15000, true); }, nullptr},
        {"jpeg-631-scans-2048x2048", [] { return JpegWithScans(2048, 2048, 631); }, nullptr},
        {"jpeg-490-scans-2048x2048", [] { return JpegWithScans(2048, 2048, 490); }, nullptr},
        {"jpeg-cut-short-4000x3000", [] { return JpegCutShort(SmallJpeg(4000, 3000, false, false)); }, nullptr},
        {"tiff-aliased-strips-16000x15000", [] { return TiffWithAliasedStrips(16000, 15000); }, nullptr},
        {"jp2-claiming-15000x15000", [] { return Jp2Claiming(SmallJp2(), 15000, 15000); }, nullptr},
        {"jp2-claiming-6000x6000", [] { return Jp2Claiming(SmallJp2(), 6000, 6000); }, nullptr},
        {"gif-screen-65535x3800", [] { return GifWithHugeScreen(65535, 3800); }, nullptr},
        {"bmp-rle-15000x16000", [] { return RleBmpEndingAtOnce(15000, 16000); }, nullptr},
        {"heic-grid-63x63-tiles-of-512-stating-64",
         [] { return HeifGrid(SmallHeif(512, 512, false), 512, 512, 63, 63, 64, 64); }, nullptr},
        {"avif-grid-63x63-tiles-of-512-stating-64",
         [] { return HeifGrid(SmallHeif(512, 512, true), 512, 512, 63, 63, 64, 64); }, nullptr},
        {"heic-grid-31x31-tiles-of-512-stating-64",
         [] { return HeifGrid(SmallHeif(512, 512, false), 512, 512, 31, 31, 64, 64); }, nullptr},
        {"heic-4096x4096-stating-64x64", [] { return HeifWithIspe(SmallHeif(4096, 4096, false), 64, 64); }, nullptr},
        {"png-itxt-chunk-of-2GB", [] { return PngWithHugeTextChunk("iTXt"); }, nullptr},
        {"png-ztxt-chunk-of-2GB", [] { return PngWithHugeTextChunk("zTXt"); }, nullptr},
        {"webp-2GB-not-webp", [] { return Bytes{'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0x7F, 'W', 'E', 'B', 'P'}; },
         nullptr, uint64_t{2} << 30},
        {"webp-2GB-claiming-the-whole-file",
         [] {
             Bytes webp = SmallWebp();
             // The small WebP keeps its content except bytes 4 to 7; the sparse size then grows
             // the file to 2 << 30 = 2 147 483 648 bytes, zero-filled past what was written.
             webp[4] = 0xF0, webp[5] = 0xFF, webp[6] = 0xFF, webp[7] = 0x7F;
             return webp;
         },
         nullptr, uint64_t{2} << 30},
        {"bmp-2GB-not-bmp",
         [] {
             // Two bytes only, followed by zeros up to the same 2 GiB.
             return Bytes{'B', 'M'};
         },
         nullptr, uint64_t{2} << 30},
        {"bmp-2GB-of-which-400x300-rle", [] { return RleBmpEndingAtOnce(400, 300); }, nullptr, uint64_t{2} << 30},
        {"profile-prefix-of-50MB", [] { return ProfileWithPrefix(50 << 20); }, nullptr},
        {"profile-prefix-of-1MB", [] { return ProfileWithPrefix(1 << 20); }, nullptr},
        {"profile-prefix-of-32kB", [] { return ProfileWithPrefix(32 << 10); }, nullptr},
        {"profile-dev-zero", nullptr, [] { return ProfileOutcome("/dev/zero"); }},
        {"percentage-100000", nullptr, Resizing([](Settings& s) {
             s.SetSettingText("ResizingMethod", "By Percentage");
             // On the 1000-pixel test picture, 100000 percent would ask for 1 000 000 pixels a
             // side.
             s.SetSettingText("percentage", "100000");
         })},
        {"frame-20000x20000", nullptr, Resizing([](Settings& s) {
             s.SetSettingText("ResizingMethod", "By Frame");
             s.SetSettingText("resizewidth", "20000");
             s.SetSettingText("resizeheight", "20000");
         })},
        {"shadow-5000", nullptr, Effects([](Settings& s) {
             s.SetSettingChecked("dropshadow", true);
             s.SetSettingText("shadow_distance", "5000");
         })},
        {"border-20000", nullptr, Effects([](Settings& s) {
             s.SetSettingChecked("addborder", true);
             s.SetSettingText("borderthickness", "20000");
         })},
        {"tiles-300x300", nullptr, Effects([](Settings& s) {
             s.SetSettingChecked("dotiling", true);
             s.SetSettingText("tilecolumns", "300");
             s.SetSettingText("tilerows", "300");
         })},
        {"round-corners-2000000000", nullptr, Effects([](Settings& s) {
             s.SetSettingChecked("roundcorners", true);
             // 2 000 000 000 is close to the largest 32-bit int, 2 147 483 647.
             s.SetSettingText("roundcornerssize", "2000000000");
         })},
        {"number-of-digits-2000000000", nullptr,
         [] {
             // This stage catches nothing, so an exception ends the child through std::terminate
             // and main reports it as CRASHED.
             Settings s;
             s.SetSettingChecked("filenamechangeruse", true);
             s.SetSettingText("NumberOfDigits", "2000000000");
             return "name of " + std::to_string(BuildOutputName("a.jpg", 0, "new", s).size()) + " bytes";
         }},
    };
    return cases;
}

// The contact sheet: counts whose product overflowed an int (the run ended
// in SIGFPE), and the sheets of long runs, whose memory must not grow with
// the number of photographs (the gallery keeps them in its temporary file).
// The photographs are 1280 x 720, so that the gallery's JPEG encoding of
// 2000 of them fits the time limit; their size does not change the memory.
std::string ContactSheetOfPhotos(int photos, const fs::path& folder) {
    // The same photograph is added each time; only the count differs between the sheet cases. The
    // PDF size is counted in 1 << 20 byte units and the PDF is removed before the text is made;
    // snprintf truncates at the 96-byte buffer.
    ContactSheetGallery gallery;
    const Raster photo = SyntheticPhoto(1280, 720);
    for (int i = 0; i < photos; ++i) gallery.Add(photo, "photo" + std::to_string(i) + ".jpg");
    ContactSheetLayout layout;
    layout.filename = true;
    const std::string pdf = (folder / ("sheet-" + std::to_string(photos) + ".pdf")).string();
    const long long pages = WriteContactSheetPdf(gallery, layout, pdf);
    const double megabytes = static_cast<double>(fs::file_size(pdf)) / (1 << 20);
    fs::remove(pdf);
    char text[96];
    std::snprintf(text, sizeof text, "%d images on %lld pages, PDF of %.0f MB", photos, pages, megabytes);
    return text;
}

// Kept apart from the static table because two of these cases capture main's output folder.
std::vector<Case> ContactSheetCases(const fs::path& folder) {
    return {
        {"contact-sheet-65536x65536", nullptr,
         [] {
             Settings s;
             // 65536 x 65536 = 4 294 967 296 cells, past the largest 32-bit int; one 64 x 48
             // picture suffices since Pages takes only the count.
             s.ApplyStoredText("contactsheetcolumns", "65536");
             s.ApplyStoredText("contactsheetrows", "65536");
             ContactSheetGallery gallery;
             gallery.Add(Raster(64, 48, PixelFormat::ie24RGB), "a.jpg");
             try {
                 return "pages: " + std::to_string(ContactSheetLayoutFrom(s).Pages(gallery.Count()));
             } catch (const std::exception& e) {
                 return std::string("refused: ") + e.what();
             }
         }},
        {"contact-sheet-100-photos", nullptr, [folder] { return ContactSheetOfPhotos(100, folder); }},
        {"contact-sheet-2000-photos", nullptr, [folder] { return ContactSheetOfPhotos(2000, folder); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // argv[1] names the folder for generated files; without it a mirovane-hostile folder under the
    // system temporary folder is used.
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "mirovane-hostile";
    fs::create_directories(folder);
    // Wall time is what a user waits; CPU time is the work itself, which a
    // busy machine does not inflate.
    std::printf("%-40s %10s %8s %8s %9s  %s\n", "case", "file bytes", "seconds", "cpu s", "peak MB", "outcome");
    bool over = false;
    std::vector<Case> cases = Cases();
    for (Case& c : ContactSheetCases(folder)) cases.push_back(std::move(c));
    for (const Case& c : cases) {
        // argv[2] filters by substring, so 'png' runs every case whose name contains it.
        if (argc > 2 && c.name.find(argv[2]) == std::string::npos) continue;
        std::string path;
        uintmax_t bytes = 0;
        if (c.file) {
            path = (folder / c.name).string() + Extension(c.name);
            // A file already present is reused as is, so generation and the sparse growth happen
            // only on the first run into a folder.
            if (!fs::exists(path)) {
                WriteBytes(path, c.file());
                if (c.sparseSize) fs::resize_file(path, c.sparseSize);
            }
            bytes = fs::file_size(path);
        }
        // The pipe carries the outcome text from child to parent; exit code 2 tells a failed pipe
        // apart from a case over its limits.
        int pipes[2];
        if (pipe(pipes) != 0) return 2;
        // The clock starts before fork, so seconds include creating the child and the parent's
        // reading until the child ends.
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            // Stage cases run the stage; file cases load the file as a settings profile when the
            // name starts with profile, as an image otherwise.
            const std::string outcome = !c.file                           ? c.stage()
                                        : c.name.rfind("profile", 0) == 0 ? ProfileOutcome(path)
                                                                          : LoadOutcome(path);
            // _exit ends the child without running exit handlers; code 3 marks a failed write.
            if (write(pipes[1], outcome.data(), outcome.size()) < 0) _exit(3);
            _exit(0);
        }
        // The parent must close its write end: read returns 0 only once every write end is closed,
        // which then happens when the child exits.
        close(pipes[1]);
        std::string outcome;
        char buffer[512];
        ssize_t n;
        while ((n = read(pipes[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, static_cast<size_t>(n));
        close(pipes[0]);
        int status = 0;
        struct rusage usage {};
        // wait4 reaps the child and yields its resource usage alone, so the peak and CPU figures
        // belong to the case; ru_maxrss is in kilobytes on Linux, hence the division by 1024.
        wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double megabytes = usage.ru_maxrss / 1024.0;
        // User plus system time, with seconds and microseconds summed separately.
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // Any end other than exit 0, a signal or code 3, replaces the outcome with the raw wait
        // status.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome = "CRASHED (status " + std::to_string(status) + ")";
        // CPU time is printed but takes no part in the verdict; over stays set once any case
        // fails.
        const bool bad = seconds > kMaxSeconds || megabytes > kMaxMegabytes || outcome.rfind("CRASHED", 0) == 0;
        over |= bad;
        // Outcomes are cut to 110 characters; stage cases print 0 file bytes.
        std::printf("%-40s %10ju %8.2f %8.2f %9.1f  %s%s\n", c.name.c_str(), bytes, seconds, cpu, megabytes,
                    outcome.substr(0, 110).c_str(), bad ? "  <-- OVER" : "");
        // Flushed after each case, so lines appear as cases finish and the buffer is empty when
        // the next child is forked.
        std::fflush(stdout);
    }
    // Exit 1 when any case went over.
    return over ? 1 : 0;
}
