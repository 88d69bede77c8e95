// --help, the manual page and the shell completion are written from one
// option table: they name the same options, each of which the parser takes,
// and the completion offers setting names and choices in any letter case.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli/cli_fixture.h"
#include "support/shell.h"

namespace mirovane {
namespace {

using testing::Cli;
using testing::ReadBytes;
using testing::Result;
using testing::Shell;

const std::string kDocs = MIROVANE_CLI_DOCS_DIR;

// Every "--long-option" word of a text.
std::set<std::string> LongOptions(const std::string& text) {
    static const std::regex word("--[a-z][a-z-]*[a-z]");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

TEST_F(Cli, HelpManualAndCompletionNameTheOptionsTheParserTakes) {
    const Result help = tool.Run({"--help"});
    ASSERT_EQ(help.status, 0);
    const auto [status, manual] = Shell("MANWIDTH=80 man --warnings -l '" + kDocs + "/mirovane-batch.1'");
    EXPECT_EQ(status, 0) << manual;
    // troff's complaints ("troff: <standard input>:3: warning: ..."); the
    // page itself shows the tool's own warning lines.
    EXPECT_EQ(manual.find("<standard input>"), std::string::npos) << manual;
    EXPECT_NE(manual.find("--shard K/N"), std::string::npos) << manual;

    const std::set<std::string> inHelp = LongOptions(help.out);
    EXPECT_EQ(LongOptions(manual), inHelp);
    const std::string bash = ReadBytes(kDocs + "/shell/mirovane-batch.bash");
    const std::string zsh = ReadBytes(kDocs + "/shell/_mirovane-batch");
    for (const std::string& option : inHelp) {
        EXPECT_NE(bash.find(" " + option), std::string::npos) << option;
        EXPECT_TRUE(zsh.find(option + "[") != std::string::npos || zsh.find(option + "}") != std::string::npos)
            << option;
        // Taken by the parser (with a value where it needs one, a file of the fixture if it writes one).
        const Result r = tool.Run({option, tmp.Path("value")});
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << "\n" << r.err;
    }
    for (const std::string& line : {std::string("  -o, --output DIR "), std::string("      --shard K/N ")})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    for (size_t start = 0, nl; (nl = help.out.find('\n', start)) != std::string::npos; start = nl + 1)
        EXPECT_LE(nl - start, 79u) << help.out.substr(start, nl - start);
}

TEST(Completion, OffersOptionsSettingNamesAndChoicesInAnyLetterCase) {
    struct Case {
        std::string words;  // the command line so far, the last word being completed
        std::string offered;
    };
    const Case cases[] = {
        {"x --no-cl", "--no-clobber"},
        {"x -s jpgq", "jpgquality="},
        {"x --set JPGQ", "jpgquality="},
        {"x -s textalignment=bottom\\ r", "textalignment=Bottom Right"},
        {"x -s TextAlignment=Bottom\\ R", "TextAlignment=Bottom Right"},
        // As bash splits NAME=VALUE at "=".
        {"x -s textalignment = bottom\\ m", "Bottom Middle"},
        {"x -s fontbold =", "true|false"},
        {"x --format j", "jpg|jp2"},
        {"x --sort d", "date"},
    };
    for (const Case& c : cases) {
        const std::string script = "source '" + kDocs + "/shell/mirovane-batch.bash' && COMP_WORDS=(" + c.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _mirovane_batch; "
                                   "IFS='|'; echo \"${COMPREPLY[*]}\"";
        const auto [status, output] = Shell("bash -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\"");
        EXPECT_EQ(status, 0) << c.words;
        EXPECT_EQ(output, c.offered + "\n") << c.words;
    }
    EXPECT_EQ(
        Shell("bash -c \"source '" + kDocs + "/shell/mirovane-batch.bash' && complete -p mirovane-batch\"").output,
        "complete -o filenames -F _mirovane_batch mirovane-batch\n");
    // The zsh script at least parses.
    const auto [status, output] = Shell("zsh -n '" + kDocs + "/shell/_mirovane-batch'");
    EXPECT_EQ(status, 0) << output;
}

}  // namespace
}  // namespace mirovane
