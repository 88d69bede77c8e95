#include "options.h"

#include <CLI/CLI.hpp>

#include "option_table.h"
#include "suggest.h"

namespace mirovane::cli {

namespace {

// The words of "-o,--output": the long one when there is one.
std::string LongestName(const CLI::Option& option) {
    const auto& longs = option.get_lnames();
    return longs.empty() ? "-" + option.get_snames().front() : "--" + longs.front();
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options o;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    for (const OptionGroup& group : OptionTable())
        for (const OptionEntry& entry : group.options) entry.add(app, entry.names, o);
    // Writes the manual page or a completion script at build time; not for users.
    app.add_option("--generate-doc", o.generateDoc)->group("");
    app.add_option("paths", o.paths);

    // "--dry-run=yes": a flag given a value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        const size_t eq = arg.find('=');
        if (!arg.starts_with("--") || eq == std::string::npos) continue;
        const CLI::Option* option = app.get_option_no_throw(arg.substr(0, eq));
        if (option && option->get_expected_min() == 0)
            throw UsageError("option " + arg.substr(0, eq) + " takes no value");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& e) {
        // An option without its value: the error names the option.
        const std::string text = e.what();
        for (const CLI::Option* option : app.get_options())
            if (option->get_expected_min() > 0 && option->count() == 0 &&
                text.find(option->get_name()) != std::string::npos)
                throw UsageError("option " + LongestName(*option) + " needs a value");
        throw UsageError(text);
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // Unknown options are errors; after "--" every word is a path.
    bool onlyPaths = false;
    for (const std::string& extra : app.remaining()) {
        if (!onlyPaths && extra == "--") {
            onlyPaths = true;
            continue;
        }
        if (!onlyPaths && extra.size() > 1 && extra[0] == '-') {
            const std::string name = extra.substr(0, extra.find('='));
            throw UsageError("unknown option " + name + DidYouMean(name, LongOptionNames()));
        }
        o.paths.push_back(extra);
    }
    if (o.overwrite && o.noClobber) throw UsageError("--overwrite and --no-clobber exclude each other");
    return o;
}

}  // namespace mirovane::cli
