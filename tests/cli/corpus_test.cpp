// Real image files made by other programs (scripts/fetch-corpus keeps them
// in a cache outside the source tree) through a run with the default
// settings into every output format, read back by our reader and by
// ImageMagick, their camera, date and place tags checked with exiftool.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_fixture.h"
#include "core/codecs/image_io.h"
#include "support/shell.h"

namespace mirovane::testing {
namespace {

namespace fs = std::filesystem;

// One output format under test: its extension for --format, and whether its files can carry EXIF
// tags, which decides whether tags are compared.
struct OutputFormat {
    const char* ext;
    bool holdsExif;
};

// Lets GoogleTest print a parameter by its extension alone in failure messages.
void PrintTo(const OutputFormat& format, std::ostream* out) {
    *out << format.ext;
}

// MIROVANE_CORPUS_DIR wins when set and non-empty, then $XDG_CACHE_HOME/mirovane-corpus, then
// ~/.cache/mirovane-corpus, with "/" standing in for an unset HOME.
fs::path CorpusDir() {
    if (const char* dir = std::getenv("MIROVANE_CORPUS_DIR"); dir && *dir) return dir;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return fs::path(cache) / "mirovane-corpus";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".cache" / "mirovane-corpus";
}

// Tab-separated rows of a file; lines starting with "#" and the manifest's
// header are left out.
std::vector<std::vector<std::string>> Table(const fs::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // A missing file reads as no rows. rfind from position 0 is a starts-with test for the
        // manifest header "file\t".
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        // Splits on tabs only: a trailing tab yields no empty last cell, while two tabs in a row
        // yield an empty cell between them.
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The tables beside this test, rows of a glob over the corpus paths and
// further cells: the first row whose glob matches the file, or nullptr.
const std::vector<std::string>* RowFor(const std::vector<std::vector<std::string>>& table, const std::string& file) {
    for (const auto& row : table)
        if (row.size() >= 2 && fnmatch(row[0].c_str(), file.c_str(), 0) == 0) return &row;
    return nullptr;
}

bool HoldsFormat(const std::string& formats, const char* ext) {
    // "*" accepts every format. Otherwise both sides are wrapped in commas, so "jpg,png" holds
    // "png" but not "pn".
    return formats == "*" || ("," + formats + ",").find(std::string(",") + ext + ",") != std::string::npos;
}

// One object of --report: flat, with string and integer values.
std::string JsonValue(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string text;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            if (line[i] == 'u' && i + 4 < line.size()) {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
                continue;
            }
        }
        text += line[i];
    }
    return text;
}

// One line of the report; width and height are the size the report says was written.
struct Row {
    std::string target, status, reason;
    int width = 0, height = 0;
};

// Rows are keyed by source path, and a later line for the same source replaces an earlier one. A
// missing width or height reads as 0 through atoi.
std::map<std::string, Row> ReadReport(const std::string& path) {
    std::map<std::string, Row> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        rows[JsonValue(line, "source")] = {JsonValue(line, "target"), JsonValue(line, "status"),
                                           JsonValue(line, "reason"), std::atoi(JsonValue(line, "width").c_str()),
                                           std::atoi(JsonValue(line, "height").c_str())};
    return rows;
}

std::string Quoted(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& p : paths) list += " '" + p + "'";
    return list;
}

// Width and height of each file's first frame as ImageMagick reads it; files
// it cannot read are missing. `ping` reads the header only.
std::map<std::string, std::pair<int, int>> Identify(const std::vector<std::string>& paths, bool ping) {
    std::map<std::string, std::pair<int, int>> sizes;
    // identify stops at the first file it cannot read: go on after it.
    for (size_t next = 0; next < paths.size();) {
        const std::vector<std::string> rest(paths.begin() + static_cast<std::ptrdiff_t>(next), paths.end());
        // The format prints width, height, scene number and file name on each line. Sources are
        // probed with -ping, while outputs are read in full.
        const ShellResult r = Shell(std::string("identify ") + (ping ? "-ping " : "") + "-format '%w %h %p %i\\n'" +
                                    Quoted(rest) + " 2>/dev/null");
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream cells(line);
            int width = 0, height = 0, scene = -1;
            std::string path;
            // Only scene 0 is kept, so a multi-frame file reports its first frame. Everything
            // after the three numbers is the path, spaces included.
            if (!(cells >> width >> height >> scene) || scene != 0) continue;
            std::getline(cells >> std::ws, path);
            sizes.emplace(path, std::make_pair(width, height));
        }
        while (next < paths.size() && sizes.count(paths[next])) ++next;
        ++next;
    }
    return sizes;
}

// The camera, date and place tags of each file as exiftool reads them (a
// reader apart from the library we write them with); tags a file lacks or
// leaves blank are left out.
const char* const kExifTags[] = {"Make", "Model", "DateTimeOriginal", "GPSLatitude"};

std::map<std::string, std::map<std::string, std::string>> ExifTags(const std::vector<std::string>& paths) {
    std::map<std::string, std::map<std::string, std::string>> tags;
    if (paths.empty()) return tags;
    std::string format = "$Directory/$FileName";
    for (const char* tag : kExifTags) format += std::string("\t$EXIF:") + tag;
    // -n gives numeric values, -f prints "-" for a missing tag so the tab columns stay aligned,
    // and the doubled -q hides warnings. The path is rebuilt from directory and name so it can be
    // looked up by the string passed in.
    const ShellResult r = Shell("exiftool -q -q -n -f -p '" + format + "'" + Quoted(paths) + " 2>/dev/null");
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::string path, value;
        std::getline(cells, path, '\t');
        for (const char* tag : kExifTags)
            if (std::getline(cells, value, '\t') && value != "-" && !value.empty()) tags[path][tag] = value;
    }
    return tags;
}

class Corpus : public ::testing::TestWithParam<OutputFormat> {};

TEST_P(Corpus, EveryFileThatLoadsIsWrittenAndReadsBackAlike) {
    const fs::path dir = CorpusDir();
    std::vector<std::string> files;
    // Only the first cell of each manifest row, the corpus-relative path, is used.
    for (const auto& row : Table(dir / "manifest.tsv")) files.push_back(row[0]);
    // A missing or empty manifest skips the test instead of failing it.
    if (files.empty())
        GTEST_SKIP() << "no corpus of real files in " << dir
                     << ": scripts/fetch-corpus fills it from Debian's package servers";
    for (const char* tool : {"identify -version", "exiftool -ver"})
        ASSERT_EQ(Shell(tool).status, 0) << tool << " does not run: bash scripts/install-deps.sh installs it";
    const OutputFormat format = GetParam();
    // The expectation tables come from the source tree, and the corpus files come from the cache.
    const fs::path here = MIROVANE_CORPUS_EXPECTATIONS;
    const auto refused = Table(here / "corpus_refused.tsv");
    const auto knownFailures = Table(here / "corpus_known_failures.tsv");

    TempFolder tmp;
    Tool tool{tmp};
    // One run converts the whole corpus; --report writes one JSON line per file, which is read
    // back below.
    Strings args = {"--format", format.ext, "-o", tmp.Path("out") + "/", "--report", tmp.Path("report.jsonl")};
    for (const std::string& f : files) args.push_back((dir / f).string());
    const Result run = tool.Run(args);
    // A status of 1000 or more means the process was killed by a signal, as Tool::Wait encodes it;
    // failed rows alone give a lower status.
    ASSERT_LT(run.status, 1000) << "mirovane-batch died:\n" << run.err;
    const std::map<std::string, Row> report = ReadReport(tmp.Path("report.jsonl"));

    // What went wrong, by corpus file.
    std::vector<std::pair<std::string, std::string>> problems;
    std::vector<std::pair<std::string, const Row*>> written;  // corpus file, row
    int refusedCount = 0;
    for (const std::string& f : files) {
        const auto it = report.find((dir / f).string());
        if (it == report.end()) {
            problems.emplace_back(f, "no row in the report");
            continue;
        }
        const Row& r = it->second;
        // A file matching corpus_refused.tsv must fail with a reason containing that row's last
        // cell. It is counted as refused and not checked further.
        if (const auto* refusal = RowFor(refused, f)) {
            ++refusedCount;
            if (r.status != "failed" || r.reason.find(refusal->back()) == std::string::npos)
                problems.emplace_back(f,
                                      "should be refused (" + refusal->back() + "), got " + r.status + " " + r.reason);
        } else if (r.status != "written") {
            problems.emplace_back(f, r.status + ": " + r.reason);
        } else {
            // Pointers into report stay valid because the map is not changed afterwards.
            written.emplace_back(f, &r);
        }
    }

    // The size we wrote, as our reader and ImageMagick read the output, and as
    // ImageMagick reads the source (the default settings keep the size).
    std::vector<std::string> sources, targets;
    for (const auto& [f, r] : written) {
        sources.push_back((dir / f).string());
        targets.push_back(r->target);
    }
    const auto sourceSizes = Identify(sources, true);
    const auto targetSizes = Identify(targets, false);
    auto sizeText = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    for (const auto& [f, r] : written) {
        const std::string wrote = sizeText(r->width, r->height);
        try {
            WorkImage back;
            LoadImage(r->target, back);
            if (sizeText(back.Width(), back.Height()) != wrote)
                problems.emplace_back(f,
                                      "wrote " + wrote + ", our reader reads " + sizeText(back.Width(), back.Height()));
        } catch (const std::exception& e) {
            problems.emplace_back(f, std::string("our reader refuses the output: ") + e.what());
        }
        if (const auto t = targetSizes.find(r->target); t == targetSizes.end())
            problems.emplace_back(f, "ImageMagick cannot read the output");
        else if (sizeText(t->second.first, t->second.second) != wrote)
            problems.emplace_back(
                f, "wrote " + wrote + ", ImageMagick reads " + sizeText(t->second.first, t->second.second));
        // Skipped when ImageMagick cannot read the source.
        if (const auto s = sourceSizes.find((dir / f).string());
            s != sourceSizes.end() && sizeText(s->second.first, s->second.second) != wrote)
            problems.emplace_back(f, "ImageMagick reads the source as " + sizeText(s->second.first, s->second.second) +
                                         ", we wrote " + wrote);
    }

    int tagsCompared = 0;
    // Only formats marked as holding EXIF compare tags, and only outputs whose source had at least
    // one of the four tags are passed to exiftool.
    if (format.holdsExif) {
        const auto sourceTags = ExifTags(sources);
        std::vector<std::string> tagged;
        for (const auto& [f, r] : written)
            if (sourceTags.count((dir / f).string())) tagged.push_back(r->target);
        const auto targetTags = ExifTags(tagged);
        for (const auto& [f, r] : written) {
            const auto s = sourceTags.find((dir / f).string());
            if (s == sourceTags.end()) continue;
            const auto t = targetTags.find(r->target);
            for (const auto& [tag, value] : s->second) {
                ++tagsCompared;
                // A tag missing from the output counts as the empty string, so any tag the source
                // had and the output lost becomes a problem.
                const std::string kept = t == targetTags.end() || !t->second.count(tag) ? "" : t->second.at(tag);
                if (kept != value)
                    problems.emplace_back(f, "EXIF " + tag + " \"" + value + "\" became \"" + kept + "\"");
            }
        }
    }

    // Problems listed in corpus_known_failures.tsv (glob, formats, text the
    // problem holds) are expected, and so must still happen.
    std::vector<bool> happened(knownFailures.size());
    std::string open;
    int listed = 0;
    for (const auto& [f, message] : problems) {
        bool known = false;
        // The first known-failure row that matches the file's glob, this format and a piece of the
        // message claims the problem; one row can claim many problems.
        for (size_t i = 0; i < knownFailures.size() && !known; ++i) {
            const auto& row = knownFailures[i];
            known = row.size() >= 3 && fnmatch(row[0].c_str(), f.c_str(), 0) == 0 && HoldsFormat(row[1], format.ext) &&
                    message.find(row[2]) != std::string::npos;
            if (known) happened[i] = true;
        }
        if (known)
            ++listed;
        else
            open += "  " + f + ": " + message + "\n";
    }
    // A line whose files this corpus lacks (a package that could not be had)
    // says nothing.
    auto inCorpus = [&](const std::string& glob) {
        for (const std::string& f : files)
            if (fnmatch(glob.c_str(), f.c_str(), 0) == 0) return true;
        return false;
    };
    // A row never matched for a format it names is reported as stale, so the table cannot keep
    // hiding a problem that no longer happens.
    for (size_t i = 0; i < knownFailures.size(); ++i)
        if (!happened[i] && knownFailures[i].size() >= 3 && HoldsFormat(knownFailures[i][1], format.ext) &&
            inCorpus(knownFailures[i][0]))
            open += "  " + knownFailures[i][0] + ": listed as failing (" + knownFailures[i][2] +
                    ") but does not: take it off corpus_known_failures.tsv\n";

    // Printed even when the test passes, so each run shows how much was actually compared.
    std::cout << format.ext << ": " << files.size() << " files, " << written.size() << " written, " << refusedCount
              << " refused as expected, " << listed << " known failures, " << tagsCompared
              << " camera, date and place tags compared\n";
    EXPECT_TRUE(open.empty()) << open;
}

// Each format becomes its own test, named by its extension. JPEG, PNG, TIFF and WebP compare tags;
// GIF, BMP and JPEG 2000 do not.
INSTANTIATE_TEST_SUITE_P(, Corpus,
                         ::testing::Values(OutputFormat{"jpg", true}, OutputFormat{"png", true},
                                           OutputFormat{"tif", true}, OutputFormat{"gif", false},
                                           OutputFormat{"bmp", false}, OutputFormat{"jp2", false},
                                           OutputFormat{"webp", true}),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                             return std::string(info.param.ext);
                         });

}  // namespace
}  // namespace mirovane::testing
