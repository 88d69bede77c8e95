/*
 * Chooses a caption's text, finds the date it shows, builds short strftime patterns from the
 * user's locale, and expands the file-name and date tokens. The date comes from EXIF
 * DateTimeOriginal or from the source file's modification time. FormatCaptionDate formats it with
 * the same cached time locale that ShortDatePattern and ShortTimePattern read. ExpandCaptionTokens
 * calls the naming code and the date callback only for tokens the text holds, so the errors they
 * raise appear only when a caption asks for them.
 */
#include "core/imageops/text/caption_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/common/text.h"
#include "core/naming/naming.h"

namespace mirovane {
namespace {

// The user's time conventions (LC_ALL / LC_TIME / LANG), without touching
// the process-wide locale; the C locale when those name nothing installed.
locale_t TimeLocale() {
    // Built once, on the first call, by the static initialiser and never freed. Only LC_TIME is
    // taken from the environment, so month and day names follow the user while nothing else
    // changes.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // expanded again: replacing "%y" with "%Y" in "%y/%y" takes two steps and stops.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

bool ValidDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year and 1900 is not, so ValidDate(1900, 2, 29) is false.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

std::string ChooseCaptionText(const std::string& colCaption, const std::string& textcaption, bool trim) {
    // This test is case-sensitive, while ExpandCaptionTokens removes the token whatever its case.
    std::string t = colCaption.find("[UseSettings]") != std::string::npos ? textcaption : colCaption;
    return trim ? Trim(t) : t;
}

CaptionDateTime CaptionDate(const std::string& exif, const std::string& sourcePath) {
    CaptionDateTime d;
    // EXIF writes "YYYY:MM:DD HH:MM:SS". Fields are read at fixed offsets and the separators are
    // never examined: "2019:07:14 18:05:09" gives 2019, 7, 14, 18, 5, 9.
    if (exif.size() == 19) {
        d.year = StrToInt(exif.substr(0, 4));
        d.month = StrToInt(exif.substr(5, 2));
        d.day = StrToInt(exif.substr(8, 2));
        d.hour = StrToInt(exif.substr(11, 2));
        d.minute = StrToInt(exif.substr(14, 2));
        d.second = StrToInt(exif.substr(17, 2));
        if (!ValidDate(d.year, d.month, d.day) || d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 ||
            d.second < 0 || d.second > 59)
            throw ConversionError(Quoted(exif) + " is not a valid date and time");
        return d;
    }
    std::error_code error;
    // The error_code overload turns a missing or unreadable file into a FileError that carries the
    // system's message.
    const auto stamp = std::filesystem::last_write_time(sourcePath, error);
    if (error) throw FileError("Cannot read the time of \"" + sourcePath + "\": " + error.message());
    const auto system = std::chrono::file_clock::to_sys(stamp);
    // Flooring to whole seconds before to_time_t keeps a stamp like 12.9 s at 12 rather than
    // rounding it up.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(system));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) throw FileError("Cannot convert the time of \"" + sourcePath + "\"");
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    // Clearing the low bit rounds odd seconds down, so 37 becomes 36.
    d.second = local.tm_sec & ~1;  // file times are kept to two seconds
    return d;
}

std::string FormatCaptionDate(const CaptionDateTime& date, const std::string& pattern) {
    if (pattern.empty()) return {};
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = date.hour;
    tm.tm_min = date.minute;
    tm.tm_sec = date.second;
    // With tm_isdst at -1 no daylight-saving state is assumed.
    tm.tm_isdst = -1;
    std::tm normalised = tm;
    // timegm runs on a copy only to fill in the weekday and day of the year for %a, %A and %j. The
    // fields that are shown stay exactly as given, even where timegm would normalise them.
    if (timegm(&normalised) != -1) tm.tm_wday = normalised.tm_wday, tm.tm_yday = normalised.tm_yday;
    // The buffer holds 64 bytes plus 8 per pattern character. strftime_l returns 0 when the result
    // does not fit or is empty, and the string then ends up empty.
    std::string out(64 + pattern.size() * 8, '\0');
    const size_t n = strftime_l(out.data(), out.size(), pattern.c_str(), &tm, TimeLocale());
    out.resize(n);
    return out;
}

std::string ShortDatePattern() {
    return ShortDateFromPattern(nl_langinfo_l(D_FMT, TimeLocale()));
}

std::string ShortDateFromPattern(const std::string& datePattern) {
    // An empty locale pattern falls back to "%m/%d/%y", which the last step widens to "%m/%d/%Y".
    std::string p = datePattern.empty() ? "%m/%d/%y" : datePattern;
    // The shorthand forms are spelled out first, so the year hidden in "%D" is also widened by the
    // "%y" rule below.
    p = ReplaceAll(p, "%D", "%m/%d/%y");
    p = ReplaceAll(p, "%F", "%Y-%m-%d");
    // A caption on a photograph keeps the whole year: two digits would make
    // 1919 and 2019 read the same.
    return ReplaceAll(p, "%y", "%Y");
}

std::string ShortTimePattern() {
    return ShortTimeFromPattern(nl_langinfo_l(T_FMT, TimeLocale()));
}

std::string ShortTimeFromPattern(const std::string& timePattern) {
    std::string p = timePattern.empty() ? "%H:%M:%S" : timePattern;
    // Shorthand forms are expanded first so that their seconds become visible to the loop: "%T"
    // turns into "%H:%M:%S" and ends as "%H:%M".
    p = ReplaceAll(p, "%T", "%H:%M:%S");
    p = ReplaceAll(p, "%r", "%I:%M:%S %p");
    p = ReplaceAll(p, "%R", "%H:%M");
    // "%OS" and "%ES" are tried before "%S" because "%S" is part of them. Only the first
    // occurrence of each form is removed.
    for (const char* seconds : {"%OS", "%ES", "%S"}) {
        const size_t at = p.find(seconds);
        if (at == std::string::npos) continue;
        const size_t end = at + std::char_traits<char>::length(seconds);
        // A byte of 0x80 or more is the start of a multibyte UTF-8 character, taken as a unit
        // word.
        if (end < p.size() && static_cast<unsigned char>(p[end]) >= 0x80) {
            // A unit word follows ("%S秒"): it and the blanks before the
            // seconds go; the minutes keep their own word.
            size_t from = at, to = p.find('%', end);
            if (to == std::string::npos) to = p.size();
            while (from > 0 && p[from - 1] == ' ') --from;
            // Example: in "%H時%M分%S秒" no '%' follows the seconds, so `to` is the end of the
            // pattern and "%S秒" is erased, leaving "%H時%M分".
            p.erase(from, to - from);
            continue;
        }
        // Walks back over punctuation and blanks. It stops at a letter or digit, at a '%', or at
        // the character right after a '%', which is a conversion's own letter. In "%H:%M:%S" it
        // stops at 'M', so ":%S" goes and "%H:%M" is left.
        size_t from = at;
        // Its separator goes with it: ":%S", ".%S", " %S".
        while (from > 0 && p[from - 1] != '%' && !std::isalnum(static_cast<unsigned char>(p[from - 1])) &&
               !(from >= 2 && p[from - 2] == '%'))
            --from;
        p.erase(from, end - from);
    }
    return p;
}

std::string ExpandCaptionTokens(const std::string& text, const CaptionTokenContext& c) {
    // "[UseSettings]" only marked the row for ChooseCaptionText, so here it is simply removed.
    std::string t = ReplaceFirstNoCase(text, "[UseSettings]", "");
    // Every file-name token dereferences `settings`, so it must be set whenever the text holds one
    // of them.
    const auto name = [&](const std::string& target, const char* mode) {
        return BuildOutputName(target, c.row, mode, *c.settings);
    };
    // Each name is built only when its token is there: numbering may raise.
    if (FindNoCase(t, "[Filename]") != std::string::npos)
        t = ReplaceFirstNoCase(t, "[Filename]", name(c.newFilename, "old"));
    if (FindNoCase(t, "[FilenameNoExt]") != std::string::npos)
        t = ReplaceFirstNoCase(t, "[FilenameNoExt]", name(c.newFilename, "oldnoext"));
    if (FindNoCase(t, "[OrgFilename]") != std::string::npos)
        t = ReplaceFirstNoCase(t, "[OrgFilename]", name(c.filename, "old"));
    if (FindNoCase(t, "[OrgFilenameNoExt]") != std::string::npos)
        t = ReplaceFirstNoCase(t, "[OrgFilenameNoExt]", name(c.filename, "oldnoext"));
    // "[Date]" and "[DateTime]" each call `date`, so it runs twice when both appear. "[DateTime]"
    // keeps one result for both of its halves, joined by a single space.
    if (FindNoCase(t, "[Date]") != std::string::npos)
        t = ReplaceFirstNoCase(t, "[Date]", FormatCaptionDate(c.date(), c.datePattern));
    if (FindNoCase(t, "[DateTime]") != std::string::npos) {
        const CaptionDateTime d = c.date();
        t = ReplaceFirstNoCase(t, "[DateTime]",
                               FormatCaptionDate(d, c.datePattern) + " " + FormatCaptionDate(d, c.timePattern));
    }
    return t;
}

}  // namespace mirovane
