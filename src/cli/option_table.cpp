/*
 * Describes every command-line option once, as data used both to register options with a CLI11 app
 * and to write the help, manual page and completion scripts. Each entry holds its comma-separated
 * names, a value placeholder (empty for flags), a summary used by zsh completion, the full help, a
 * completion kind with its words, and an Add function. Flag, Text, Each and EachTime build those
 * Add functions. When called with an app, a names string and an Options object, an Add function
 * registers the option so parsing writes into that object. OptionTable() and Texts() build their
 * data on first call and keep it for the rest of the program, so the references they return stay
 * valid. LongOptionNames() derives each entry's "--" name from the same table.
 */
#include "option_table.h"

#include <CLI/CLI.hpp>

#include "core/codecs/image_formats.h"
#include "core/common/numbers.h"
#include "options.h"
#include "shortcuts.h"
#include "suggest.h"

namespace mirovane::cli {

namespace {

using Add = std::function<CLI::Option*(CLI::App&, const std::string&, Options&)>;

// The member pointer chooses the field; the Options object comes only when Add is called, so one
// table serves any Options instance.
Add Flag(bool Options::*field) {
    return [field](CLI::App& app, const std::string& names, Options& o) { return app.add_flag(names, o.*field); };
}

// Text options keep the raw string as typed; nothing here checks it, so a value like --quality abc
// passes this step.
Add Text(std::string Options::*field) {
    return [field](CLI::App& app, const std::string& names, Options& o) { return app.add_option(names, o.*field); };
}

// An option whose value is checked or split as it is read.
Add Each(std::function<void(Options&, const std::string&)> take) {
    // The callback captures the Options by reference, so that object must outlive parsing. take
    // may throw UsageError to reject a value while the command line is read.
    return [take](CLI::App& app, const std::string& names, Options& o) {
        return app.add_option_function<std::string>(names, [take, &o](const std::string& v) { take(o, v); });
    };
}

// An option given any number of times, one value each time, all kept in order.
Add EachTime(std::function<void(Options&, const std::string&)> take) {
    // allow_extra_args(false) makes each -s take exactly one word, so the words after it stay
    // paths. TakeAll keeps every occurrence rather than only the last.
    return [take](CLI::App& app, const std::string& names, Options& o) {
        return app
            .add_option_function<std::vector<std::string>>(names,
                                                           [take, &o](const std::vector<std::string>& values) {
                                                               // Runs once per parse with all values; take sees
                                                               // them in command-line order, and an exception from
                                                               // take leaves the remaining values unprocessed.
                                                               for (const std::string& v : values) take(o, v);
                                                           })
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
}

std::pair<std::string, std::string> SplitSet(const std::string& text) {
    const size_t eq = text.find('=');
    // The split is at the first "=", so "a=b=c" gives name "a" and value "b=c". A missing "=" or
    // an empty name ("=x") is an error; an empty value ("a=") passes.
    if (eq == std::string::npos || eq == 0) throw UsageError("--set needs NAME=VALUE, got '" + text + "'");
    // The name keeps its letter case here.
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// "K/N" with 0 <= K < N.
void ParseShard(Options& o, const std::string& text) {
    const size_t slash = text.find('/');
    int k = -1, n = 0;
    // Both halves must convert to integers before the range check runs. Example: "1/4" gives k 1
    // of n 4, while "4/4", "0/0", "-1/4" and "3" all reach the error below.
    if (slash != std::string::npos && TryStrToInt(text.substr(0, slash), k) && TryStrToInt(text.substr(slash + 1), n) &&
        n >= 1 && k >= 0 && k < n) {
        // Both fields are set together, only after every check has passed, so a rejected value
        // leaves o unchanged.
        o.shardIndex = k;
        o.shardCount = n;
        return;
    }
    // Any failed check ends here with one message that shows a valid example.
    throw UsageError("--shard takes K/N with 0 <= K < N (for example 0/4), got '" + text + "'");
}

// Groups and entries appear in help, manual and completions in this order, each group as title,
// intro (empty for none) and entries. An entry's words are choices for Completes::Choices and a
// file pattern for Completes::File. --format takes both its help list and its completion words
// from FormatWords(), so the two stay the same.
std::vector<OptionGroup> BuildTable() {
    // Flags use Flag and plain strings use Text. Each is used where a value is checked or also
    // sets another field, and EachTime only for --set, which may repeat.
    return {
        {"Settings",
         "The settings start from the defaults (or the window's saved settings with --stored), then a profile, then "
         "the short options, then each --set.",
         {
             {"-o,--output",
              "DIR",
              "save folder",
              "The save folder (the savefolder setting). \"[Source Folder]/\" stands for each image's own folder (or "
              "the searched folder), for example \"[Source Folder]/small/\".",
              Completes::Folder,
              {},
              Each([](Options& o, const std::string& v) {
                  // outputGiven records that -o appeared at all, which the value alone cannot show
                  // when it is empty.
                  o.output = v;
                  o.outputGiven = true;
              })},
             {"-p,--profile",
              "FILE",
              "load a settings profile",
              "Load a settings profile (the window's XML format). A file that holds no setting is an error.",
              Completes::File,
              {"*.xml"},
              Text(&Options::profile)},
             {"-s,--set",
              "NAME=VALUE",
              "set one setting",
              "Set one setting by its name (letter case ignored), after the profile and the short options; "
              "repeatable. The value is checked before any work: check boxes take true or false, choices one of "
              "their texts (any letter case), numbers an integer in their range, colours #RRGGBB. A watermark file "
              "given here must exist and be readable.",
              Completes::Setting,
              {},
              EachTime([](Options& o, const std::string& v) { o.sets.push_back(SplitSet(v)); })},
             {"--stored",
              "",
              "start from the saved settings",
              "Start from the window's saved settings instead of the defaults.",
              Completes::Nothing,
              {},
              Flag(&Options::stored)},
             {"--save-profile",
              "FILE",
              "write the settings as a profile and exit",
              "Write the resulting settings as a profile and exit.",
              Completes::File,
              {"*.xml"},
              Text(&Options::saveProfile)},
             {"--list-settings",
              "",
              "print every setting and exit",
              "Print every setting's name, value, caption and what it takes (after --stored, --profile and --set) "
              "and exit.",
              Completes::Nothing,
              {},
              Flag(&Options::listSettings)},
         }},
        {"Short options for common jobs",
         "Each stands for some --set settings; --dry-run --verbose prints them.",
         {
             {"--fit",
              "WxH",
              "downsize to fit within WxH",
              "Downsize to fit within W x H pixels, ratio kept.",
              Completes::Nothing,
              {},
              Text(&Options::fit)},
             {"--scale",
              "PCT",
              "resize by a percentage",
              "Resize by a percentage.",
              Completes::Nothing,
              {},
              Text(&Options::scale)},
             {"--quality",
              "Q",
              "output quality 0-100",
              "Quality 0-100 of JPEG, WebP, JPEG 2000 and PNG (compression) output; 100 keeps a JPEG source's own "
              "quality.",
              Completes::Nothing,
              {},
              Text(&Options::quality)},
             {"--format", "F", "output format",
              "The output format: " + Alternatives(FormatWords()) + "; as-is writes each image in its own format.",
              Completes::Choices, FormatWords(), Text(&Options::format)},
             {"--keep-tree",
              "",
              "recreate the folders below each searched folder",
              "Recreate the folders below each searched folder in the save folder.",
              Completes::Nothing,
              {},
              Flag(&Options::keepTree)},
             {"--prefix",
              "TEXT",
              "text before each name",
              "Put TEXT before each name.",
              Completes::Nothing,
              {},
              Each([](Options& o, const std::string& v) { o.prefix = v; })},
             {"--suffix",
              "TEXT",
              "text after each name",
              "Put TEXT after each name.",
              Completes::Nothing,
              {},
              Each([](Options& o, const std::string& v) { o.suffix = v; })},
             {"--number",
              "START[:DIGITS]",
              "number the files from START",
              "Name the files prefix, number, suffix, counting from START, with DIGITS digits.",
              Completes::Nothing,
              {},
              Text(&Options::number)},
             {"--sort",
              "ORDER",
              "order before numbering",
              "Order the images before numbering: by file name (name), by the date taken (date: EXIF, else the "
              "file's time), or as found (none, the default).",
              Completes::Choices,
              {"name", "date", "none"},
              Each([](Options& o, const std::string& v) {
                  // Checked as it is read, with letter case kept, so "Name" is rejected as well.
                  if (v != "name" && v != "date" && v != "none")
                      throw UsageError("--sort takes name, date or none, got '" + v + "'");
                  o.sort = v;
              })},
         }},
        {"Safety",
         "Before anything is written, every image's target is worked out. An image whose target another image "
         "already writes, or whose target is its own source, or (in a full run) another image's source, is skipped "
         "and reported (and listed by --dry-run), unless --overwrite is given.",
         {
             {"--overwrite",
              "",
              "let outputs replace each other and their sources",
              "Let a later image replace an earlier one's output, and an output replace its own source.",
              Completes::Nothing,
              {},
              Flag(&Options::overwrite)},
             {"--no-clobber",
              "",
              "skip images whose target exists",
              "Skip (and report) every image whose target already exists, or appears while the run goes on, in "
              "both runs; such images do not make the exit status 1.",
              Completes::Nothing,
              {},
              Flag(&Options::noClobber)},
         }},
        {"Rename-only run",
         "",
         {
             {"--rename-only",
              "",
              "copy or rename without re-encoding",
              "Copy or rename the files under their new names without re-encoding them. A file is moved only when "
              "its target folder is its own folder and the setting overwritefile is true; otherwise it is copied, "
              "and a copy replaces an existing file of the same name (--no-clobber prevents that). Renames in place "
              "are planned before the first one, so that every target is free when its turn comes (names going round "
              "in a ring pass through a temporary name); if one fails, those already done in its folder are undone. "
              "The summary says how many were copied and moved.",
              Completes::Nothing,
              {},
              Flag(&Options::renameOnly)},
         }},
        {"Running",
         "",
         {
             {"--exif-orientation",
              "",
              "turn images by their EXIF orientation",
              "Turn images by their EXIF orientation.",
              Completes::Nothing,
              {},
              Flag(&Options::exifOrientation)},
             {"--fast-shrink",
              "",
              "decode JPEG images already reduced",
              "Decode JPEG images already reduced, at 1/2 when that is still 1.25 times the size the resizing "
              "makes, at 1/4 when twice: faster, very slightly different pixels (the fastshrink setting).",
              Completes::Nothing,
              {},
              Flag(&Options::fastShrink)},
             {"-j,--jobs",
              "N",
              "images processed at the same time",
              "Process N images at the same time (default: one per processor core); the files written, their "
              "order, the status lines and the report are the same for any N.",
              Completes::Nothing,
              {},
              Each([](Options& o, const std::string& v) {
                  // The value is parsed straight into o.jobs; text that does not convert, or a
                  // count below 1, is rejected.
                  if (!TryStrToInt(v, o.jobs) || o.jobs < 1)
                      throw UsageError("--jobs takes a number of images of at least 1, got '" + v + "'");
              })},
             {"--no-subfolders",
              "",
              "do not search below the folders given",
              "Search only the folders given, not below them.",
              Completes::Nothing,
              {},
              Flag(&Options::noSubfolders)},
             {"--shard",
              "K/N",
              "process rows K modulo N",
              "Process only the images whose position in the list is K modulo N (0 <= K < N); names, numbers and "
              "clashes are those of the whole list, so N shards, on one machine or many, write exactly the files "
              "of one run. Each shard writes its own --contact-sheet and --report file, with .shard-K-of-N before "
              "the extension.",
              Completes::Nothing,
              {},
              Each(ParseShard)},
             {"--dry-run",
              "",
              "print sources and targets, write nothing",
              "Print each image's source and target and write nothing; for a rename-only run, the renames in the "
              "order they are done and any that cannot be done.",
              Completes::Nothing,
              {},
              Flag(&Options::dryRun)},
             {"--zip-originals",
              "FILE",
              "back the sources up into a zip archive",
              "Back the source files up into the zip archive FILE (added to when it exists) before the run; without "
              "--output only the archive is written.",
              Completes::File,
              {"*.zip"},
              Text(&Options::zipOriginals)},
             {"--contact-sheet",
              "FILE",
              "write the contact sheet as PDF",
              "Write the run's contact sheet as a PDF file of A4 pages, with contactsheetcolumns by "
              "contactsheetrows pictures on each (0 to 40 each; 0 means 5 by 6); the other contactsheet settings "
              "choose names, borders and shadows. While the run goes on, the sheet's copies of the pictures wait in "
              "a temporary file in $TMPDIR (or /tmp), which is gone when the tool ends.",
              Completes::File,
              {"*.pdf"},
              Text(&Options::contactSheet)},
             {"--report",
              "FILE",
              "write one JSON object per image",
              "Write one JSON object per image, in list order (source, target, status, reason, stage, warning (the "
              "metadata a written file lacks), size, bytes, milliseconds) to FILE; \"-\" writes it to standard "
              "output (the status lines then go to standard error).",
              Completes::File,
              {},
              Text(&Options::report)},
             {"-v,--verbose",
              "",
              "with --dry-run: print the settings of the short options",
              "With --dry-run: print the settings the short options stand for.",
              Completes::Nothing,
              {},
              Flag(&Options::verbose)},
             {"-q,--quiet",
              "",
              "no status lines and no progress",
              "Print no status lines and no progress; problems and the summary are still printed.",
              Completes::Nothing,
              {},
              Flag(&Options::quiet)},
             {"--version",
              "",
              "print the version",
              "Print the version and exit.",
              Completes::Nothing,
              {},
              Flag(&Options::version)},
             {"-h,--help",
              "",
              "print the help",
              "Print this help and exit.",
              Completes::Nothing,
              {},
              Flag(&Options::help)},
         }},
    };
}

}  // namespace

// The table is built only on the first call, as a function-local static initialised once even
// across threads, so every caller sees the same entries.
const std::vector<OptionGroup>& OptionTable() {
    static const std::vector<OptionGroup> table = BuildTable();
    return table;
}

std::vector<std::string> LongOptionNames() {
    std::vector<std::string> names;
    for (const OptionGroup& group : OptionTable())
        for (const OptionEntry& entry : group.options) names.push_back(entry.names.substr(entry.names.find("--")));
    return names;
}

const ToolTexts& Texts() {
    // Fields in order: usage line, purpose for the manual's NAME, description paragraphs, caption
    // token lines, output paragraphs, exit status pairs, environment pairs, and example pairs of
    // description and command. Paragraphs are wrapped by the help writer, but caption token lines
    // are used as written, so their spaces are what align the columns. Like the option table, this
    // is built once on first call.
    static const ToolTexts texts{
        "[options] PATH...",
        "process image files in a batch with the Mirovane settings",
        {
            "Processes image files (" + ImageFormatNames() +
                ") the way the Mirovane window's Start command does: every image is loaded, resized or cropped, "
                "turned, given effects, a text caption and a watermark, encoded with the chosen options and written "
                "into the save folder under a name from the filename changer.",
            "A PATH that is a file is added as it is; a folder is searched for images, with its subfolders unless "
            "--no-subfolders is given. Files in a searched folder that no reader takes are named in one line on "
            "standard error; a folder that cannot be read is named with the reason.",
        },
        {
            "Caption tokens, in the textcaption setting, any letter case; the first of each",
            "is replaced:",
            "  [Filename] [FilenameNoExt]        the output name, with or without extension",
            "  [OrgFilename] [OrgFilenameNoExt]  the source name",
            "  [Date] [DateTime]                 when the photo was taken (else file time)",
            "  from the photo's EXIF block and comment (empty when the photo has none):",
            "  [FNumber] f/2.8   [FocalLength] 50 mm   [ExposureTime] 1/250 s",
            "  [ExposureProgram] Aperture priority     [GPSCoord] 48.856667, 2.350833",
            "  [GPSLatDeg] [GPSLongDeg]          signed degrees, south and west negative",
            "  [UserComment] [XPComment] [Comment]",
            "Example: -s textalignment=\"Bottom Left\"",
            "         -s textcaption=\"[FNumber] [ExposureTime]\"",
        },
        {
            "The status lines (\"Loading a.jpg\", \"Completed Processing 3 images\") go to standard output as the "
            "window shows them. Every image that fails or is skipped, and every folder that cannot be read, is "
            "named on standard error as \"PATH: reason\". An image written without part of its source's metadata "
            "(a part the metadata library or the encoder refuses: the XMP packet, the maker notes, the IPTC data, "
            "the EXIF block or the colour profile) counts as written and is named once on standard error as "
            "\"PATH: warning: written without its XMP packet (REASON)\". A save folder that cannot be written into "
            "ends the run before the first image, with one line that names the folder and the reason. After the "
            "run one line counts what was written, failed and skipped. Settings that would do nothing (a caption or "
            "watermark aligned \"None\", a font that is "
            "not installed, turned photos that lose their EXIF orientation) are warned of on standard error.",
        },
        {
            {"0", "Every image was written (or left alone by --no-clobber)."},
            {"1", "Some image was skipped or failed, or a path could not be read."},
            {"2", "A usage or setting error; nothing was done."},
            {"130",
             "Stopped by Ctrl-C: the run ends after the image in hand; a second Ctrl-C ends it at once. Either way "
             "no half-written or temporary file is left."},
        },
        {
            {"MIROVANE_CONFIG_DIR", "The folder of the saved settings (default $XDG_CONFIG_HOME/mirovane6/)."},
        },
        {
            {"Web export, at most 1600 pixels, as WebP, turned upright:",
             "mirovane-batch --exif-orientation --fit 1600x1600 --format webp --quality 80 -o web/ photos/"},
            {"Numbered copies in the order taken:",
             "mirovane-batch --rename-only --sort date --prefix trip_ --number 1:4 -o renamed/ card/"},
            {"Eight shards of a large tree with GNU parallel:",
             "parallel mirovane-batch -q --keep-tree --shard {}/8 -o out/ tree/ ::: 0 1 2 3 4 5 6 7"},
        },
    };
    // The static lives until the program ends, so callers may keep the reference.
    return texts;
}

}  // namespace mirovane::cli
