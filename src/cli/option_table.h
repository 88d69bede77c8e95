#pragma once
// The one table of mirovane-batch's options. The parser is built from it,
// and so are --help, the manual page and the shell completion (written at
// build time by the tool itself), so that they never disagree.

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace mirovane::cli {

struct Options;

// What the shell offers for an option's value.
enum class Completes {
    Nothing,  // free text (numbers, sizes)
    Folder,
    File,
    Setting,  // NAME=VALUE: setting names, then the setting's choices
    Choices,  // the option's own words
};

struct OptionEntry {
    std::string names;    // "-o,--output"
    std::string value;    // "DIR"; empty for a flag
    std::string summary;  // a few words, for the zsh completion
    std::string help;     // one paragraph, for --help and the manual page
    Completes completes = Completes::Nothing;
    std::vector<std::string> words;  // Completes::Choices; File: the file pattern ("*.xml") if any
    // Adds the option to the parser, storing into the options.
    std::function<CLI::Option*(CLI::App&, const std::string& names, Options&)> add;
};

struct OptionGroup {
    std::string title;
    std::string intro;  // a paragraph before the group's options; may be empty
    std::vector<OptionEntry> options;
};

const std::vector<OptionGroup>& OptionTable();

// The prose around the option list, shared by --help and the manual page.
struct ToolTexts {
    std::string usage;                                             // "[options] PATH..."
    std::string purpose;                                           // the manual page's NAME line
    std::vector<std::string> description;                          // paragraphs
    std::vector<std::string> captionTokens;                        // preformatted lines
    std::vector<std::string> output;                               // paragraphs
    std::vector<std::pair<std::string, std::string>> exitStatus;   // code, meaning
    std::vector<std::pair<std::string, std::string>> environment;  // variable, meaning
    std::vector<std::pair<std::string, std::string>> examples;     // what, command
};
const ToolTexts& Texts();

// Every long option ("--output"), for suggestions.
std::vector<std::string> LongOptionNames();

}  // namespace mirovane::cli
