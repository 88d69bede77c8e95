#pragma once
// The caption's words: which text a row shows, the date it refers to, and
// the expansion of the file-name and date tokens.

#include <functional>
#include <string>

namespace mirovane {

class Settings;
class ImageList;

struct CaptionDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// The row's `Col_Caption`, or `textcaption` when the caption holds
// "[UseSettings]" anywhere; trimmed of blanks and control characters on
// request.
std::string ChooseCaptionText(const std::string& colCaption, const std::string& textcaption, bool trim);

// The date a caption shows: EXIF DateTimeOriginal when it is exactly 19
// characters (fields read strictly, ConversionError when one is not a number
// or the date is impossible), else the modification time of `sourcePath` in
// local time with two-second resolution (FileError when it cannot be read).
CaptionDateTime CaptionDate(const std::string& exifDateTimeOriginal, const std::string& sourcePath);

// Formats with a strftime pattern, in the user's time locale.
std::string FormatCaptionDate(const CaptionDateTime& date, const std::string& pattern);

// The user's short date pattern, and short time pattern (the locale's time
// pattern without seconds), as strftime patterns.
std::string ShortDatePattern();
std::string ShortTimePattern();
// The short form of a locale date pattern: shorthand conversions spelled
// out ("%D" -> "%m/%d/%Y"), years with all their digits.
std::string ShortDateFromPattern(const std::string& datePattern);
// The short form of a locale time pattern: seconds and their separator
// removed, shorthand conversions spelled out ("%T" -> "%H:%M").
std::string ShortTimeFromPattern(const std::string& timePattern);

struct CaptionTokenContext {
    std::string newFilename;  // Col_NewFilename
    std::string filename;     // Col_Filename
    int row = 0;
    const Settings* settings = nullptr;
    std::string datePattern, timePattern;
    // Asked only when a date token remains to be replaced.
    std::function<CaptionDateTime()> date;
};

// Replaces the first occurrence (letter case ignored) of each token, in the
// order "[UseSettings]", "[Filename]", "[FilenameNoExt]", "[OrgFilename]",
// "[OrgFilenameNoExt]", "[Date]", "[DateTime]".
std::string ExpandCaptionTokens(const std::string& text, const CaptionTokenContext& context);

}  // namespace mirovane
