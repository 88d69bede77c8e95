#include "options.h"

#include <string_view>

#include "core/common/numbers.h"

namespace mirovane::cli {

namespace {

// "--name=value" and "--name value" are both accepted for long options, as
// are "-o value" and "-ovalue" for short ones.
class ArgReader {
public:
    ArgReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool Done() const { return index_ >= argc_; }
    std::string_view Next() { return argv_[index_++]; }
    std::string Value(std::string_view option, std::string_view inlineValue, bool hasInline) {
        if (hasInline) return std::string(inlineValue);
        if (Done()) throw UsageError("option " + std::string(option) + " needs a value");
        return std::string(Next());
    }

private:
    int argc_;
    char** argv_;
    int index_ = 1;
};

std::pair<std::string, std::string> SplitSet(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("--set needs NAME=VALUE, got '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// "K/N" with 0 <= K < N.
void ParseShard(const std::string& text, Options& o) {
    const size_t slash = text.find('/');
    int k = -1, n = 0;
    if (slash != std::string::npos && TryStrToInt(text.substr(0, slash), k) && TryStrToInt(text.substr(slash + 1), n) &&
        n >= 1 && k >= 0 && k < n) {
        o.shardIndex = k;
        o.shardCount = n;
        return;
    }
    throw UsageError("--shard takes K/N with 0 <= K < N (for example 0/4), got '" + text + "'");
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options o;
    ArgReader args(argc, argv);
    bool onlyPaths = false;
    while (!args.Done()) {
        const std::string_view arg = args.Next();
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            o.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        std::string_view name = arg, inlineValue;
        bool hasInline = false;
        if (arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInline = true;
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
            hasInline = true;
        }
        auto flag = [&](bool& target) {
            if (hasInline) throw UsageError("option " + std::string(name) + " takes no value");
            target = true;
        };
        if (name == "-o" || name == "--output") {
            o.output = args.Value(name, inlineValue, hasInline);
            o.outputGiven = true;
        } else if (name == "-p" || name == "--profile") {
            o.profile = args.Value(name, inlineValue, hasInline);
        } else if (name == "-s" || name == "--set") {
            o.sets.push_back(SplitSet(args.Value(name, inlineValue, hasInline)));
        } else if (name == "--save-profile") {
            o.saveProfile = args.Value(name, inlineValue, hasInline);
        } else if (name == "--zip-originals") {
            o.zipOriginals = args.Value(name, inlineValue, hasInline);
        } else if (name == "--contact-sheet") {
            o.contactSheet = args.Value(name, inlineValue, hasInline);
        } else if (name == "--stored") {
            flag(o.stored);
        } else if (name == "--rename-only") {
            flag(o.renameOnly);
        } else if (name == "--exif-orientation") {
            flag(o.exifOrientation);
        } else if (name == "--fast-shrink") {
            flag(o.fastShrink);
        } else if (name == "--no-subfolders") {
            flag(o.noSubfolders);
        } else if (name == "--dry-run") {
            flag(o.dryRun);
        } else if (name == "--list-settings") {
            flag(o.listSettings);
        } else if (name == "--fit") {
            o.fit = args.Value(name, inlineValue, hasInline);
        } else if (name == "--scale") {
            o.scale = args.Value(name, inlineValue, hasInline);
        } else if (name == "--quality") {
            o.quality = args.Value(name, inlineValue, hasInline);
        } else if (name == "--format") {
            o.format = args.Value(name, inlineValue, hasInline);
        } else if (name == "--keep-tree") {
            flag(o.keepTree);
        } else if (name == "--prefix") {
            o.prefix = args.Value(name, inlineValue, hasInline);
        } else if (name == "--suffix") {
            o.suffix = args.Value(name, inlineValue, hasInline);
        } else if (name == "--number") {
            o.number = args.Value(name, inlineValue, hasInline);
        } else if (name == "--sort") {
            o.sort = args.Value(name, inlineValue, hasInline);
            if (o.sort != "name" && o.sort != "date" && o.sort != "none")
                throw UsageError("--sort takes name, date or none, got '" + o.sort + "'");
        } else if (name == "--overwrite") {
            flag(o.overwrite);
        } else if (name == "--no-clobber") {
            flag(o.noClobber);
        } else if (name == "--jobs" || name == "-j") {
            const std::string text = args.Value(name, inlineValue, hasInline);
            if (!TryStrToInt(text, o.jobs) || o.jobs < 1)
                throw UsageError("--jobs takes a number of images of at least 1, got '" + text + "'");
        } else if (name == "--shard") {
            ParseShard(args.Value(name, inlineValue, hasInline), o);
        } else if (name == "--report") {
            o.report = args.Value(name, inlineValue, hasInline);
        } else if (name == "-v" || name == "--verbose") {
            flag(o.verbose);
        } else if (name == "-q" || name == "--quiet") {
            flag(o.quiet);
        } else if (name == "--version") {
            flag(o.version);
        } else if (name == "-h" || name == "--help") {
            flag(o.help);
        } else {
            throw UsageError("unknown option " + std::string(arg));
        }
    }
    if (o.overwrite && o.noClobber) throw UsageError("--overwrite and --no-clobber exclude each other");
    return o;
}

std::string HelpText() {
    return R"(Usage: mirovane-batch [options] PATH...

Processes image files (JPEG, PNG, TIFF, BMP, GIF, JPEG 2000, WebP, HEIC/HEIF,
AVIF) the way the Mirovane window's Start command does. A PATH that is a file
is added as it is; a folder is searched for images, with its subfolders
unless --no-subfolders is given.

Options:
  -o, --output DIR         save folder; "[Source Folder]/..." writes beside
                           each source (the savefolder setting)
  -p, --profile FILE       load a settings profile (the window's XML format)
  -s, --set NAME=VALUE     set one setting by its name (letter case ignored),
                           after the profile and the short options below;
                           check boxes take true or false (repeatable)
      --stored             start from the window's saved settings instead of
                           the defaults
      --save-profile FILE  write the resulting settings as a profile and exit
      --list-settings      print every setting's name, value and what it
                           takes (after --stored, --profile and --set) and exit

Short options for common jobs (each stands for some -s settings; see them
with --dry-run --verbose):
      --fit WxH            downsize to fit within W x H, ratio kept
      --scale PCT          resize by a percentage
      --quality Q          JPEG, PNG, WebP and JPEG 2000 quality (0-100)
      --format F           jpg, png, tif, gif, bmp, jp2, webp or as-is
      --keep-tree          recreate the folders below each searched folder
      --prefix TEXT        put TEXT before each name
      --suffix TEXT        put TEXT after each name
      --number START[:DIGITS]
                           name the files PREFIX + number + SUFFIX, counting
                           from START, with DIGITS digits
      --sort name|date|none
                           order the images before numbering: by file name,
                           by the date taken (EXIF, else the file time), or
                           as found (the default)

Safety:
  Before anything is written, every image's target is worked out. An image
  whose target another image already writes, or whose target is its own
  source, or (in a full run) another image's source, is skipped and
  reported, unless --overwrite is given.
      --overwrite          let a later image replace an earlier one's output
                           and an output replace its own source
      --no-clobber         skip (and report) every image whose target exists,
                           also when it appears while the run goes on

Rename-only run:
      --rename-only        copy or rename the files under their new names
                           without re-encoding them. A file is moved only when
                           its target folder is its own folder and the setting
                           overwritefile is true; otherwise it is copied, and
                           a copy replaces an existing file of the same name
                           (--no-clobber prevents that). Renames in place are
                           planned so that every target is free when its turn
                           comes; if one fails, those done in its folder are
                           undone.

Running:
      --exif-orientation   turn images by their EXIF orientation
      --fast-shrink        decode JPEG images already reduced (1/2, 1/4 or
                           1/8) when that is still 1.3 times the size the
                           resizing makes: faster, very slightly different
                           pixels (the fastshrink setting)
  -j, --jobs N             process N images at the same time (default: one per
                           processor core); the files written, their order
                           and the status lines are the same for any N
      --no-subfolders      search only the folders given, not below them
      --shard K/N          process only the images whose position in the list
                           is K modulo N (0 <= K < N); names and numbers are
                           those of the whole list, so N shards write exactly
                           the files of one run; each writes its own
                           --contact-sheet and --report FILE, named
                           FILE.shard-K-of-N before the extension
      --dry-run            print each image's source and target (for a
                           rename-only run the renames in the order they are
                           done), write nothing
      --zip-originals FILE back the source files up into the zip archive
                           FILE (added to when it exists) before the run;
                           without --output only the archive is written
      --contact-sheet FILE write the run's contact sheet as a PDF file (A4
                           pages; the contactsheet* settings choose the
                           grid, names, borders and shadows)
      --report FILE        write one JSON object per image (source, target,
                           status, reason, size, bytes, milliseconds) to FILE;
                           "-" writes it to standard output (the status lines
                           then go to standard error)
  -v, --verbose            with --dry-run: print the settings the short
                           options stand for
  -q, --quiet              print no status lines and no progress
      --version            print the version and exit
  -h, --help               print this help and exit

Caption tokens, in the textcaption setting, any letter case; the first of
each is replaced:
  [Filename] [FilenameNoExt]        the output name, with or without extension
  [OrgFilename] [OrgFilenameNoExt]  the source name
  [Date] [DateTime]                 when the photo was taken (else the file time)
  from the photo's EXIF block and comment (empty when the photo has none):
  [FNumber] f/2.8   [FocalLength] 50 mm   [ExposureTime] 1/250 s
  [ExposureProgram] Aperture priority     [GPSCoord] 48.856667, 2.350833
  [GPSLatDeg] [GPSLongDeg]          signed degrees, south and west negative
  [UserComment] [XPComment] [Comment]
Example: -s textalignment="Bottom Left" -s textcaption="[FNumber] [ExposureTime]"

Every image that fails or is skipped, and every folder that cannot be read,
is named on standard error as "PATH: reason". After the run one line counts
what was written, failed and skipped.

Exit status: 0 every image was written; 1 some image was skipped or failed;
2 a usage or setting error; 130 stopped by Ctrl-C (the run ends after the
image in hand; a second Ctrl-C ends it at once). Either way no half-written
or temporary file is left.
)";
}

}  // namespace mirovane::cli
