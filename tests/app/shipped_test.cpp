// What a user gets agrees with itself: both programs and the manual say the
// project's version; the README, the manual, the manual pages, both --help
// texts and the desktop entry name every format the programs read; the
// manual's commands survive the PDF whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "core/batch/test_files.h"
#include "core/codecs/image_formats.h"
#include "core/codecs/image_io.h"
#include "support/shell.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::Shell;

// Root of the source tree; the README, the manual and the files under data are read from here.
const std::string kSource = MIROVANE_SOURCE_DIR;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the command under the offscreen Qt platform with its error output dropped, and returns what
// it printed even when the status is not 0. The checks that follow still run, and the failure
// shows the command and its output. The braces group the command so the redirection applies to it
// alone.
std::string Output(const std::string& command) {
    const auto [status, output] = Shell("{ QT_QPA_PLATFORM=offscreen " + command + " 2>/dev/null; }");
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

TEST(Shipped, BothProgramsSayTheProjectVersionAndExitOnHelp) {
    // The whole output must match, trailing newline included.
    EXPECT_EQ(Output(std::string(MIROVANE_PATH) + " --version"), "Mirovane " MIROVANE_PROJECT_VERSION "\n");
    EXPECT_EQ(Output(std::string(MIROVANE_BATCH_PATH) + " --version"), "mirovane-batch " MIROVANE_PROJECT_VERSION "\n");
    const std::string help = Output(std::string(MIROVANE_PATH) + " --help");
    EXPECT_TRUE(Has(help, "--version")) << help;
    EXPECT_TRUE(Has(help, "mirovane-batch")) << help;
}

TEST(Shipped, EveryTextNamesTheFormatsThatAreRead) {
    const std::string readme = ReadBytes(kSource + "/README.md");
    const std::string manual = ReadBytes(kSource + "/docs/manual.md");
    const std::string manPage = ReadBytes(kSource + "/data/mirovane.1");
    const std::string appHelp = Output(std::string(MIROVANE_PATH) + " --help");
    const std::string toolHelp = Output(std::string(MIROVANE_BATCH_PATH) + " --help");
    // Each format's name must appear in all five texts.
    for (const ImageFormatInfo& f : ImageFormats()) {
        for (const std::string* text : {&readme, &manual, &manPage, &appHelp, &toolHelp})
            EXPECT_TRUE(Has(*text, f.name)) << f.name << " missing from:\n" << text->substr(0, 400);
        for (const std::string& ext : f.extensions) {
            // An extension counts in the README only when a space, comma or line end follows it,
            // so ".tif" is not satisfied by ".tiff". In the manual it must be followed by a comma.
            EXPECT_TRUE(Has(readme, ext + " ") || Has(readme, ext + ",") || Has(readme, ext + "\n")) << ext;
            EXPECT_TRUE(Has(manual, ext + ",")) << ext;
        }
    }
    const std::string desktop = ReadBytes(kSource + "/data/mirovane.desktop");
    // The MimeType line must equal the joined list exactly and stand as a whole line.
    EXPECT_TRUE(Has(desktop, "\nMimeType=" + ImageMimeTypes() + "\n")) << desktop;
}

TEST(Shipped, FolderSearchTakesEveryExtensionInAnyLetterCase) {
    testing::TempFolder tmp;
    std::string expected;
    WorkImage image = testing::GradientImage(8, 6);
    std::filesystem::create_directories(tmp.Path("in"));
    for (const ImageFormatInfo& f : ImageFormats()) {
        // Sample files are made only for formats that can be saved.
        if (!f.written) continue;
        for (const std::string& ext : f.extensions) {
            std::string upper = ext;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The stem is the extension without its dot, and the ending is the extension in
            // capitals. For example, ".png" gives in/png.PNG, so every file is named in upper case
            // and no two clash.
            SaveImage(tmp.Path("in/" + ext.substr(1) + upper), image, f.format);
        }
    }
    ::setenv("MIROVANE_CONFIG_DIR", tmp.Path("config").c_str(), 1);
    const std::string listing =
        Output(std::string(MIROVANE_BATCH_PATH) + " --dry-run -o '" + tmp.Path("out") + "' '" + tmp.Path("in") + "'");
    // A dry run lists each file it takes as "path -> ...". A file missing from the listing was not
    // matched by the folder search.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path("in")))
        EXPECT_TRUE(Has(listing, entry.path().string() + " -> ")) << entry.path() << "\n" << listing;
    EXPECT_FALSE(Has(listing, "no reader takes")) << listing;
}

TEST(Shipped, ManualKeepsCommandsAndInlineCodeWhole) {
    std::string text = Output("pdftotext -layout '" MIROVANE_MANUAL_PDF "' -");
    EXPECT_TRUE(Has(text, "Mirovane " MIROVANE_PROJECT_VERSION " — User Manual")) << text.substr(0, 200);
    // Lines as printed, runs of spaces made one and " \" continuations joined.
    text = std::regex_replace(text, std::regex(" \\\\\n +"), " ");
    text = std::regex_replace(text, std::regex("[ ]+"), " ");
    const std::string manual = ReadBytes(kSource + "/docs/manual.md");
    std::istringstream lines(manual);
    int code = 0, inline_ = 0;
    for (std::string line; std::getline(lines, line);) {
        // A line starting with four spaces that is not blank is a code block line. Its indent is
        // cut, and runs of spaces are made one, as in the PDF text.
        if (line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos) {
            const std::string command = std::regex_replace(line.substr(4), std::regex("[ ]+"), " ");
            EXPECT_TRUE(Has(text, command)) << command;
            ++code;
            continue;
        }
        // Built once. The text between each pair of backticks must appear in the PDF text.
        static const std::regex span("`([^`]+)`");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), span); it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(Has(text, (*it)[1].str())) << (*it)[1].str();
            ++inline_;
        }
    }
    // Both counts must be above zero, so the test cannot pass when no command or inline code was
    // found at all.
    EXPECT_GT(code, 0);
    EXPECT_GT(inline_, 0);
}

TEST(Shipped, ManualPageOfTheWindowRenders) {
    const auto [status, page] = Shell("MANWIDTH=80 man --warnings -l '" + kSource + "/data/mirovane.1'");
    EXPECT_EQ(status, 0) << page;
    EXPECT_FALSE(Has(page, "<standard input>")) << page;  // troff's complaints
    // The rendered page must refer to the batch program's page.
    EXPECT_TRUE(Has(page, "mirovane-batch(1)")) << page;
}

}  // namespace
}  // namespace mirovane
