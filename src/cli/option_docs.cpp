/*
 * Turns the option table and the tool texts into four documents: the --help text, a troff manual
 * page, and bash and zsh completion scripts. Each generator walks OptionTable() group by group, so
 * options appear in the same order in all four, and takes its prose from Texts(). The completion
 * scripts also list SettingsCatalogue(), so -s can complete setting names and their choices. Label
 * and Names split an entry's comma-separated names, and Troff, BashQuoted and ZshEscaped adapt
 * text to each output's syntax. The generators share no state and may be called in any order.
 */
#include "option_docs.h"

#include <sstream>
#include <vector>

#include "core/common/text.h"
#include "core/settings/settings.h"
#include "option_table.h"

namespace mirovane::cli {

namespace {

// The longest help line Wrap aims for; a single word longer than the room left still gets a line
// of its own and overflows.
constexpr size_t kWidth = 79;
// The column where each option's help starts in --help; labels that reach it get a line of their
// own.
constexpr size_t kHelpColumn = 27;

// `text` broken into lines of at most kWidth characters at spaces, the first
// after `first`, the others after `indent` spaces.
std::string Wrap(const std::string& text, const std::string& first, size_t indent) {
    // `column` counts characters on the current output line, and lineEmpty means no word follows
    // the prefix yet. So the first word is never moved down, even when `first` already passes
    // kWidth. Empty or all-space text gives just `first` and a newline.
    std::string out = first, word;
    size_t column = first.size();
    bool lineEmpty = true;
    std::istringstream words(text);
    while (words >> word) {
        // A word moves to a new line when it plus its separating space would pass kWidth. Example:
        // at column 75, a 4-letter word needs 75+1+4 = 80 > 79, so the word starts the next line
        // at column `indent`.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

// "-o, --output DIR" or "    --stored" (long options line up).
std::string Label(const OptionEntry& entry) {
    // Example: names "-o,--output" with value "DIR" becomes "-o, --output DIR"; only the first
    // comma is widened.
    std::string label = entry.names;
    const size_t comma = label.find(',');
    if (comma != std::string::npos) label.replace(comma, 1, ", ");
    // Four spaces stand in for "-o, ", so a long-only name starts in the same column as the long
    // name of a pair.
    if (label.rfind("--", 0) == 0) label = "    " + label;
    return entry.value.empty() ? label : label + " " + entry.value;
}

// Every name of an option: "-o", "--output".
std::vector<std::string> Names(const OptionEntry& entry) {
    // Splits at commas without trimming, so "-o,--output" gives "-o" and "--output", and a single
    // name gives one element.
    std::vector<std::string> names;
    std::istringstream parts(entry.names);
    for (std::string name; std::getline(parts, name, ',');) names.push_back(name);
    return names;
}

// Text for troff: backslashes and minus signs escaped, no line starting
// with a control character.
std::string Troff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // In troff, "\e" prints a backslash and "\-" prints a minus sign rather than a hyphen, so
        // option names stay copyable from the rendered page.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // "\&" is a zero-width character added after every newline, so no later line can begin
        // with "." or "'" and be read as a request; the return below does the same for the first
        // line.
        if (c == '\n') out += "\\&";
    }
    return (out.empty() || (out[0] != '.' && out[0] != '\'')) ? out : "\\&" + out;
}

// A word for a bash $'...' string.
std::string BashQuoted(const std::string& text) {
    std::string out = "$'";
    for (char c : text) {
        // Inside $'...', backslash and single quote need a backslash, and newlines become \n. This
        // keeps a newline-joined list one shell word that expands back to lines; zsh reads the
        // same quoting.
        if (c == '\\' || c == '\'')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "'";
}

// Text inside one of zsh's _arguments descriptions: brackets and colons escaped.
std::string ZshEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // In an _arguments spec, brackets delimit the description and colons separate message from
        // action, so each needs a backslash.
        if (c == '[' || c == ']' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

// What --set offers after NAME=: the setting's choices, true or false for
// check boxes; empty choices left out.
std::vector<std::string> SettingChoices(const SettingDef& def) {
    // Check boxes have no choice texts of their own, so they get true and false. Other settings
    // keep their non-empty choices; one with none gives an empty list, which the completion
    // scripts skip.
    if (def.kind == SettingKind::SheetCheckBox || def.kind == SettingKind::WindowCheckBox) return {"true", "false"};
    std::vector<std::string> choices;
    for (const std::string& c : def.choices)
        if (!c.empty()) choices.push_back(c);
    return choices;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    // Joined with newlines, with none at the end; an empty list gives an empty string.
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

const char* const kProgram = "mirovane-batch";

}  // namespace

std::string HelpText() {
    const ToolTexts& t = Texts();
    // The help runs: usage, description paragraphs, one section per option group, caption token
    // lines, output paragraphs, exit statuses, with a blank line before each part.
    std::string out = std::string("Usage: ") + kProgram + " " + t.usage + "\n";
    for (const std::string& p : t.description) out += "\n" + Wrap(p, "", 0);
    for (const OptionGroup& group : OptionTable()) {
        out += "\n" + group.title + ":\n";
        if (!group.intro.empty()) out += Wrap(group.intro, "  ", 2);
        for (const OptionEntry& entry : group.options) {
            std::string label = "  " + Label(entry);
            // A label of 26 or more characters leaves no room for a space before column 27, so it
            // goes on its own line and its help starts below, at the column. Example: "  " + "
            // --zip-originals FILE" is 26 characters and moves its help down, while "  -o,
            // --output DIR" is 18 and gets 9 spaces of padding. This also keeps the padding count
            // from going below zero.
            if (label.size() + 1 >= kHelpColumn) {
                out += label + "\n";
                label.clear();
            }
            out += Wrap(entry.help, label + std::string(kHelpColumn - label.size(), ' '), kHelpColumn);
        }
    }
    // Caption token lines are printed unwrapped, so their columns stay aligned.
    out += "\n" + Lines(t.captionTokens) + "\n";
    for (const std::string& p : t.output) out += "\n" + Wrap(p, "", 0);
    out += "\nExit status:\n";
    for (const auto& [code, meaning] : t.exitStatus) {
        const std::string label = "  " + code;
        // The codes in Texts() have at most three characters, so "  130" is padded to column 8,
        // where the meaning begins.
        out += Wrap(meaning, label + std::string(8 - label.size(), ' '), 8);
    }
    return out;
}

std::string ManPage(const std::string& version) {
    const ToolTexts& t = Texts();
    // The date field of .TH is left empty, and the version goes in the footer field.
    std::string out = ".TH MIROVANE-BATCH 1 \"\" \"Mirovane " + version + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Troff(std::string(kProgram) + " - " + t.purpose) + "\n";
    out += ".SH SYNOPSIS\n.B " + std::string(kProgram) + "\n.RI [ options ]\n.IR PATH ...\n";
    out += ".SH DESCRIPTION\n";
    // .PP separates paragraphs; the first has none because it follows .SH directly.
    for (size_t i = 0; i < t.description.size(); ++i) out += (i ? ".PP\n" : "") + Troff(t.description[i]) + "\n";
    out += ".SH OPTIONS\n";
    for (const OptionGroup& group : OptionTable()) {
        out += ".SS " + group.title + "\n";
        if (!group.intro.empty()) out += Troff(group.intro) + "\n";
        for (const OptionEntry& entry : group.options) {
            std::string label;
            // Each name is bold and the value italic, e.g. \fB\-o\fR, \fB\-\-output\fR \fIDIR\fR.
            // .TP puts this label above the indented help.
            for (const std::string& name : Names(entry))
                label += (label.empty() ? "" : ", ") + ("\\fB" + Troff(name) + "\\fR");
            if (!entry.value.empty()) label += " \\fI" + Troff(entry.value) + "\\fR";
            out += ".TP\n" + label + "\n" + Troff(entry.help) + "\n";
        }
    }
    // .nf turns filling off and .fi turns it back on, so the caption token lines keep their column
    // layout.
    out += ".SH CAPTION TOKENS\n.nf\n" + Troff(Lines(t.captionTokens)) + "\n.fi\n";
    out += ".SH OUTPUT\n";
    for (size_t i = 0; i < t.output.size(); ++i) out += (i ? ".PP\n" : "") + Troff(t.output[i]) + "\n";
    out += ".SH EXIT STATUS\n";
    for (const auto& [code, meaning] : t.exitStatus) out += ".TP\n.B " + code + "\n" + Troff(meaning) + "\n";
    out += ".SH ENVIRONMENT\n";
    for (const auto& [name, meaning] : t.environment) out += ".TP\n.B " + name + "\n" + Troff(meaning) + "\n";
    out += ".SH EXAMPLES\n";
    for (const auto& [what, command] : t.examples)
        out += ".PP\n" + Troff(what) + "\n.PP\n.RS\n" + Troff(command) + "\n.RE\n";
    out += ".SH SEE ALSO\n.BR mirovane (1)\n";
    return out;
}

std::string BashCompletion() {
    std::string out =
        "# bash completion for mirovane-batch: options, the values of the options that\n"
        "# have choices, and after -s the setting names (any letter case) and then the\n"
        "# setting's choices. Written by mirovane-batch from its option table and\n"
        "# settings catalogue. Needs nothing beyond bash.\n\n";
    // The script keeps every setting name in one array, plus one newline-separated $'...' choice
    // string per setting that has choices, keyed by the exact name.
    out += "_mirovane_batch_names=(";
    for (const SettingDef& def : SettingsCatalogue()) out += " " + def.name;
    out += " )\ndeclare -A _mirovane_batch_choices=(\n";
    for (const SettingDef& def : SettingsCatalogue())
        if (const auto choices = SettingChoices(def); !choices.empty())
            out += "    [" + def.name + "]=" + BashQuoted(Lines(choices)) + "\n";
    out += ")\n\n";
    // IFS is newline inside _mirovane_batch, so command substitution splits only at newlines and a
    // choice like "Bottom Left" stays one completion. The two early checks handle the "=" split:
    // when cur is "=", prev is the setting name; when prev is "=", the name is two words back and
    // cur is the partial value.
    out += R"(# The setting names that start with $1, letter case ignored, each with "=".
_mirovane_batch_setting_names() {
    local name
    for name in "${_mirovane_batch_names[@]}"; do
        [[ ${name,,} == "${1,,}"* ]] && printf '%s=\n' "$name"
    done
}

# The choices of setting $1 that start with $2 (letter case ignored in both),
# each after $3.
_mirovane_batch_setting_choices() {
    local name choice
    for name in "${_mirovane_batch_names[@]}"; do
        [[ ${name,,} == "${1,,}" ]] || continue
        while IFS= read -r choice; do
            [[ -n $choice && ${choice,,} == "${2,,}"* ]] && printf '%s\n' "$3$choice"
        done <<< "${_mirovane_batch_choices[$name]}"
    done
}

_mirovane_batch() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local IFS=$'\n'
    COMPREPLY=()

    # bash splits -s NAME=VALUE at "=" into NAME, "=" and VALUE.
    local before=${COMP_WORDS[COMP_CWORD-2]}
    if [[ $cur == = && ( $before == -s || $before == --set ) ]]; then
        COMPREPLY=($(_mirovane_batch_setting_choices "$prev" "" ""))
        return
    fi
    if [[ $prev == = && COMP_CWORD -ge 3 ]]; then
        before=${COMP_WORDS[COMP_CWORD-3]}
        if [[ $before == -s || $before == --set ]]; then
            COMPREPLY=($(_mirovane_batch_setting_choices "${COMP_WORDS[COMP_CWORD-2]}" "$cur" ""))
            return
        fi
    fi

    case "$prev" in
)";
    // Collects every name of every entry, space-separated, to complete a word starting with "-".
    // Flags are included because they are added before the continue below.
    std::string options;
    for (const OptionGroup& group : OptionTable()) {
        for (const OptionEntry& entry : group.options) {
            std::string names;
            for (const std::string& name : Names(entry)) {
                names += (names.empty() ? "" : "|") + name;
                options += (options.empty() ? "" : " ") + name;
            }
            // Options without a value get no case branch, so the word after them falls through to
            // option or file completion.
            if (entry.value.empty()) continue;
            // Names joined with "|" form one case pattern, e.g. "-o|--output)".
            out += "        " + names + ")\n";
            switch (entry.completes) {
                case Completes::Folder:
                    out += "            COMPREPLY=($(compgen -d -- \"$cur\"))\n";
                    break;
                case Completes::File:
                    out += "            COMPREPLY=($(compgen -f -- \"$cur\"))\n";
                    break;
                case Completes::Choices:
                    // compgen -W splits its word list at IFS, which is newline here, so each
                    // newline-joined word stays whole.
                    out += "            COMPREPLY=($(compgen -W " + BashQuoted(Lines(entry.words)) + " -- \"$cur\"))\n";
                    break;
                case Completes::Setting:
                    // When NAME=VALUE arrives as one word, the typed name selects the choices, and
                    // each reply carries the "NAME=" prefix because it replaces the whole word.
                    // Otherwise names are offered with "=", and nospace keeps the cursor right
                    // after it.
                    out += R"(            if [[ $cur == *=* ]]; then
                COMPREPLY=($(_mirovane_batch_setting_choices "${cur%%=*}" "${cur#*=}" "${cur%%=*}="))
            else
                compopt -o nospace 2>/dev/null
                COMPREPLY=($(_mirovane_batch_setting_names "$cur"))
            fi
)";
                    break;
                // Still gets a branch that returns, so no file names are offered for a freely
                // typed value such as WxH.
                case Completes::Nothing:
                    break;
            }
            out += "            return ;;\n";
        }
    }
    // IFS goes back to space, tab and newline because the option list is space-separated; any
    // other word completes as a file name.
    out += "    esac\n\n    if [[ \"$cur\" == -* ]]; then\n        IFS=$' \\t\\n'\n        COMPREPLY=($(compgen -W \"" +
           options +
           "\" -- \"$cur\"))\n        return\n    fi\n    COMPREPLY=($(compgen -f -- \"$cur\"))\n}\n\n"
           "complete -o filenames -F _mirovane_batch mirovane-batch\n";
    return out;
}

std::string ZshCompletion() {
    // The zsh helper completes -s values. Names are offered with "=" after them; once "=" is
    // typed, compset moves NAME= into IPREFIX, whose lower-cased name looks up the choices. The
    // matcher ignores letter case in both.
    std::string out =
        "#compdef mirovane-batch\n"
        "# zsh completion for mirovane-batch: options, the values of the options that\n"
        "# have choices, and after -s the setting names (any letter case) and then the\n"
        "# setting's choices. Written by mirovane-batch from its option table and\n"
        "# settings catalogue.\n\n"
        "_mirovane_batch_settings() {\n    local -a names values\n    local -A choices\n    names=(";
    for (const SettingDef& def : SettingsCatalogue()) out += " " + def.name;
    out += " )\n    choices=(\n";
    for (const SettingDef& def : SettingsCatalogue())
        if (const auto choices = SettingChoices(def); !choices.empty())
            out += "        " + AsciiLower(def.name) + " " + BashQuoted(Lines(choices)) + "\n";
    out += R"(    )
    if compset -P '*='; then
        values=(${(f)choices[${(L)${IPREFIX%=}}]})
        compadd -M 'm:{a-zA-Z}={A-Za-z}' -- $values
    else
        compadd -M 'm:{a-zA-Z}={A-Za-z}' -S = -- $names
    fi
}

_arguments -s -S \
)";
    for (const OptionGroup& group : OptionTable()) {
        for (const OptionEntry& entry : group.options) {
            const std::vector<std::string> names = Names(entry);
            std::string head;
            // "*" lets _arguments offer --set again after it has been given.
            const std::string repeat = entry.completes == Completes::Setting ? "'*'" : "";
            if (names.size() > 1) {
                // For a name pair, the exclusion list "(-o --output)" stops both names from being
                // offered once either is given, and the braces make two specs, e.g. '(-o
                // --output)'{-o,--output}'[save folder]:DIR:_files -/'. A repeatable pair gets '*'
                // instead of the list.
                head = repeat.empty() ? "'(" + names[0] + " " + names[1] + ")'" : repeat;
                head += "{" + names[0] + "," + names[1] + "}'";
            } else {
                head = "'" + names[0];
            }
            std::string action;
            switch (entry.completes) {
                case Completes::Folder:
                    action = "_files -/";
                    break;
                case Completes::File:
                    // The first word, if any, is used as a glob, e.g. "*.xml" for --profile;
                    // --report has no words and completes any file.
                    action = entry.words.empty() ? "_files" : "_files -g \"" + entry.words.front() + "\"";
                    break;
                case Completes::Choices:
                    action = "(";
                    // Builds e.g. "(name date none)", a list _arguments offers as values.
                    for (const std::string& w : entry.words) action += (action.size() > 1 ? " " : "") + w;
                    action += ")";
                    break;
                case Completes::Setting:
                    action = "_mirovane_batch_settings";
                    break;
                case Completes::Nothing:
                    break;
            }
            out += "    " + head + "[" + ZshEscaped(entry.summary) + "]";
            // Only options with a value get ":message:action"; an empty action leaves the value to
            // be typed freely.
            if (!entry.value.empty()) out.append(":").append(ZshEscaped(entry.value)).append(":").append(action);
            out += "' \\\n";
        }
    }
    // Any number of trailing arguments complete as files or folders.
    out += "    '*:image file or folder:_files'\n";
    return out;
}

}  // namespace mirovane::cli
