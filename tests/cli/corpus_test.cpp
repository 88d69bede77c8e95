// Real image files made by other programs (scripts/fetch-corpus keeps them
// in a cache outside the source tree) through a run with the default
// settings into every output format, read back by our reader and by
// ImageMagick, their camera and date tags checked with exiv2.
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

struct OutputFormat {
    const char* ext;
    bool holdsExif;
};

void PrintTo(const OutputFormat& format, std::ostream* out) {
    *out << format.ext;
}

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
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The expectation tables beside this test: a glob over the corpus paths, then
// the formats it holds for ("*" for all) where the table has them, then the
// text the reason must hold. The first row whose glob matches wins.
struct Expectation {
    std::string reason;
    bool found = false;
};

Expectation Expected(const std::vector<std::vector<std::string>>& table, const std::string& file, const char* ext,
                     bool byFormat) {
    for (const auto& row : table) {
        if (row.size() < (byFormat ? 3u : 2u) || fnmatch(row[0].c_str(), file.c_str(), 0) != 0) continue;
        if (byFormat && row[1] != "*" && ("," + row[1] + ",").find(std::string(",") + ext + ",") == std::string::npos)
            continue;
        return {row.back(), true};
    }
    return {};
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

struct Row {
    std::string target, status, reason;
    int width = 0, height = 0;
};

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
        const ShellResult r = Shell(std::string("identify ") + (ping ? "-ping " : "") + "-format '%w %h %p %i\\n'" +
                                    Quoted(rest) + " 2>/dev/null");
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream cells(line);
            int width = 0, height = 0, scene = -1;
            std::string path;
            if (!(cells >> width >> height >> scene) || scene != 0) continue;
            std::getline(cells >> std::ws, path);
            sizes.emplace(path, std::make_pair(width, height));
        }
        while (next < paths.size() && sizes.count(paths[next])) ++next;
        ++next;
    }
    return sizes;
}

// The camera and date tags of each file as exiv2 reads them.
const char* const kExifTags[] = {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
                                 "Exif.GPSInfo.GPSLatitude"};

std::map<std::string, std::map<std::string, std::string>> ExifTags(const std::vector<std::string>& paths) {
    std::map<std::string, std::map<std::string, std::string>> tags;
    if (paths.empty()) return tags;
    std::string command = "exiv2 -q -Pkv";
    for (const char* key : kExifTags) command += std::string(" -g ") + key;
    // With one file exiv2 leaves out the file name: give it at least two.
    std::vector<std::string> files = paths;
    if (files.size() == 1) files.push_back(files[0]);
    const ShellResult r = Shell(command + Quoted(files) + " 2>/dev/null");
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t key = line.find("  Exif.");
        if (key == std::string::npos) continue;
        std::istringstream rest(line.substr(key));
        std::string name, value;
        rest >> name;
        std::getline(rest >> std::ws, value);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
        tags[line.substr(0, key)][name] = value;
    }
    return tags;
}

class Corpus : public ::testing::TestWithParam<OutputFormat> {};

TEST_P(Corpus, EveryFileThatLoadsIsWrittenAndReadsBackAlike) {
    const fs::path dir = CorpusDir();
    std::vector<std::string> files;
    for (const auto& row : Table(dir / "manifest.tsv")) files.push_back(row[0]);
    if (files.empty())
        GTEST_SKIP() << "no corpus of real files in " << dir
                     << ": scripts/fetch-corpus fills it from Debian's package servers";
    for (const char* tool : {"identify -version", "exiv2 --version"})
        ASSERT_EQ(Shell(tool).status, 0) << tool << " does not run: bash scripts/install-deps.sh installs it";
    const OutputFormat format = GetParam();
    const fs::path here = MIROVANE_CORPUS_EXPECTATIONS;
    const auto refused = Table(here / "corpus_refused.tsv");
    const auto knownFailures = Table(here / "corpus_known_failures.tsv");

    TempFolder tmp;
    Tool tool{tmp};
    Strings args = {"--format", format.ext, "-o", tmp.Path("out") + "/", "--report", tmp.Path("report.jsonl")};
    for (const std::string& f : files) args.push_back((dir / f).string());
    const Result run = tool.Run(args);
    ASSERT_LT(run.status, 1000) << "mirovane-batch died:\n" << run.err;
    const std::map<std::string, Row> report = ReadReport(tmp.Path("report.jsonl"));

    std::vector<std::string> problems;
    std::vector<std::pair<std::string, const Row*>> written;  // source, row
    int refusedCount = 0, knownCount = 0;
    for (const std::string& f : files) {
        const std::string source = (dir / f).string();
        const auto it = report.find(source);
        if (it == report.end()) {
            problems.push_back(f + ": no row in the report");
            continue;
        }
        const Row& r = it->second;
        Expectation e = Expected(refused, f, format.ext, false);
        const bool mustRefuse = e.found;
        if (!mustRefuse) e = Expected(knownFailures, f, format.ext, true);
        if (e.found) {
            ++(mustRefuse ? refusedCount : knownCount);
            if (r.status != "failed" || r.reason.find(e.reason) == std::string::npos)
                problems.push_back(f + (mustRefuse ? ": should be refused (" : ": listed as failing (") + e.reason +
                                   "), got " + r.status + " " + r.reason);
        } else if (r.status != "written") {
            problems.push_back(f + ": " + r.status + ": " + r.reason);
        } else {
            written.emplace_back(source, &r);
        }
    }

    // The size we wrote, as our reader and ImageMagick read the output, and as
    // ImageMagick reads the source (the default settings keep the size).
    std::vector<std::string> sources, targets;
    for (const auto& [source, r] : written) {
        sources.push_back(source);
        targets.push_back(r->target);
    }
    const auto sourceSizes = Identify(sources, true);
    const auto targetSizes = Identify(targets, false);
    auto sizeText = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    for (const auto& [source, r] : written) {
        const std::string name = fs::relative(source, dir).string();
        const std::string wrote = sizeText(r->width, r->height);
        try {
            WorkImage back;
            LoadImage(r->target, back);
            if (sizeText(back.Width(), back.Height()) != wrote)
                problems.push_back(name + ": wrote " + wrote + ", our reader reads " +
                                   sizeText(back.Width(), back.Height()));
        } catch (const std::exception& e) {
            problems.push_back(name + ": our reader refuses the output: " + e.what());
        }
        if (const auto t = targetSizes.find(r->target); t == targetSizes.end())
            problems.push_back(name + ": ImageMagick cannot read the output");
        else if (sizeText(t->second.first, t->second.second) != wrote)
            problems.push_back(name + ": wrote " + wrote + ", ImageMagick reads " +
                               sizeText(t->second.first, t->second.second));
        if (const auto s = sourceSizes.find(source);
            s != sourceSizes.end() && sizeText(s->second.first, s->second.second) != wrote)
            problems.push_back(name + ": ImageMagick reads the source as " +
                               sizeText(s->second.first, s->second.second) + ", we wrote " + wrote);
    }

    int tagsCompared = 0;
    if (format.holdsExif) {
        const auto sourceTags = ExifTags(sources);
        const auto targetTags = ExifTags(targets);
        for (const auto& [source, r] : written) {
            const auto s = sourceTags.find(source);
            if (s == sourceTags.end()) continue;
            const auto t = targetTags.find(r->target);
            for (const auto& [key, value] : s->second) {
                ++tagsCompared;
                const std::string kept = t == targetTags.end() || !t->second.count(key) ? "" : t->second.at(key);
                if (kept != value)
                    problems.push_back(fs::relative(source, dir).string() + ": " + key + " \"" + value +
                                       "\" became \"" + kept + "\"");
            }
        }
    }

    std::cout << format.ext << ": " << files.size() << " files, " << written.size() << " written, " << refusedCount
              << " refused as expected, " << knownCount << " listed as failing, " << tagsCompared
              << " camera and date tags compared\n";
    std::string list;
    for (const std::string& p : problems) list += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << list;
}

INSTANTIATE_TEST_SUITE_P(, Corpus,
                         ::testing::Values(OutputFormat{"jpg", true}, OutputFormat{"png", true},
                                           OutputFormat{"tif", true}, OutputFormat{"gif", false},
                                           OutputFormat{"bmp", false}, OutputFormat{"jp2", false},
                                           OutputFormat{"webp", true}),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) { return std::string(info.param.ext); });

}  // namespace
}  // namespace mirovane::testing
