/*
 * Translates the short options into the same NAME=VALUE pairs that --set takes. Each option's form
 * is checked, and pairs are appended in a fixed order: fit, scale, quality, format, folder tree,
 * then renaming. AsSetArguments prints such a list back as shell-quoted -s words. FormatWords
 * lists the writable formats for the --format message.
 */
#include "shortcuts.h"

#include <algorithm>

#include "core/codecs/image_formats.h"
#include "core/common/numbers.h"
#include "core/common/text.h"
#include "options.h"
#include "suggest.h"

namespace mirovane::cli {

namespace {

int PositiveNumber(const std::string& text, const std::string& option) {
    int value = 0;
    // Zero, negative numbers and non-numbers all fail.
    if (!TryStrToInt(text, value) || value <= 0)
        throw UsageError(option + " needs a whole number above 0, got '" + text + "'");
    return value;
}

std::string ShellQuoted(const std::string& word) {
    // A word made only of these characters needs no quotes in a POSIX shell; an empty word does,
    // and becomes ''.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-+=.,/:%@") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Inside single quotes, a quote is written as '\'' (close, escaped quote, reopen), so it's
    // becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::vector<std::string> FormatWords() {
    std::vector<std::string> words;
    for (const ImageFormatInfo& f : ImageFormats())
        if (f.written) words.push_back(f.outputExtension.substr(1));
    words.push_back("as-is");
    return words;
}

SettingList ShortcutSettings(const Options& o) {
    SettingList list;
    if (!o.fit.empty()) {
        // Lowercasing keeps positions, so "1600X1200" splits at the same index into width 1600 and
        // height 1200.
        const size_t x = AsciiLower(o.fit).find('x');
        if (x == std::string::npos)
            throw UsageError("--fit needs WIDTHxHEIGHT (for example 1600x1600), got '" + o.fit + "'");
        const int w = PositiveNumber(o.fit.substr(0, x), "--fit");
        const int h = PositiveNumber(o.fit.substr(x + 1), "--fit");
        list.insert(list.end(), {{"ResizingMethod", "Downsize By Pixels"},
                                 {"resizewidth", std::to_string(w)},
                                 {"resizeheight", std::to_string(h)},
                                 {"keepratioaspect", "true"}});
    }
    if (!o.scale.empty()) {
        // This check runs after --fit has already been turned into pairs; the throw discards the
        // whole list.
        if (!o.fit.empty()) throw UsageError("--fit and --scale exclude each other");
        std::string pct = o.scale;
        // A trailing percent sign is allowed: "50%" and "50" both give percentage 50.
        if (!pct.empty() && pct.back() == '%') pct.pop_back();
        list.insert(list.end(), {{"ResizingMethod", "By Percentage"},
                                 {"percentage", std::to_string(PositiveNumber(pct, "--scale"))}});
    }
    // The quality text is passed on unchecked here.
    if (!o.quality.empty()) list.emplace_back("jpgquality", o.quality);
    if (!o.format.empty()) {
        const std::string word = AsciiLower(o.format);
        std::string imageformat = word == "as-is" ? "As Is" : "";
        // A word matches a writable format through any of its extensions, so "jpeg" picks the same
        // format as "jpg"; a later match overwrites an earlier one.
        for (const ImageFormatInfo& f : ImageFormats())
            if (f.written && std::find(f.extensions.begin(), f.extensions.end(), "." + word) != f.extensions.end())
                imageformat = f.name;
        if (imageformat.empty())
            throw UsageError("--format takes " + Alternatives(FormatWords()) + ", got '" + o.format + "'");
        list.emplace_back("imageformat", imageformat);
    }
    if (o.keepTree) list.emplace_back("retainfolderstructure", "true");
    const bool numbering = !o.number.empty();
    if (numbering || o.prefix || o.suffix) {
        list.emplace_back("filenamechangeruse", "true");
        // addprefixandsuffixonly is false when --number is given and true for a bare --prefix or
        // --suffix.
        list.emplace_back("addprefixandsuffixonly", numbering ? "false" : "true");
    }
    if (o.prefix) list.emplace_back("prefix", *o.prefix);
    if (o.suffix) list.emplace_back("Suffix", *o.suffix);
    if (numbering) {
        const size_t colon = o.number.find(':');
        // Without a colon, substr takes the whole text: "7" gives start 7 and no digit count,
        // while "1:3" gives start 1 and 3 digits.
        const std::string start = o.number.substr(0, colon);
        int value = 0;
        if (!TryStrToInt(start, value))
            throw UsageError("--number needs START or START:DIGITS, got '" + o.number + "'");
        list.emplace_back("startnumber", start);
        if (colon != std::string::npos) {
            const std::string digits = o.number.substr(colon + 1);
            // The digit count must be from 0 to 20.
            if (!TryStrToInt(digits, value) || value < 0 || value > 20)
                throw UsageError("--number's DIGITS is a whole number from 0 to 20, got '" + digits + "'");
            list.emplace_back("NumberOfDigits", digits);
        }
    }
    return list;
}

std::string AsSetArguments(const SettingList& settings) {
    std::string words;
    for (const auto& [name, value] : settings) {
        if (!words.empty()) words += ' ';
        words += "-s " + ShellQuoted(name + "=" + value);
    }
    return words;
}

}  // namespace mirovane::cli
