#include "core/imageops/text/caption_exif.h"

#include <charconv>
#include <cmath>
#include <numeric>

#include "core/common/text.h"
#include "core/settings/text_encoding.h"

namespace mirovane {
namespace {

// `value` with `decimals` places, "." as the separator in every locale.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// At most one decimal: "2.8", "8".
std::string OneDecimal(double value) {
    std::string s = Fixed(value, 1);
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
}

// The rational's value when it is a positive number.
std::optional<double> Positive(const std::optional<ExifRational>& r) {
    if (!r || r->denominator <= 0 || r->numerator <= 0) return std::nullopt;
    return static_cast<double>(r->numerator) / static_cast<double>(r->denominator);
}

std::string FNumberText(const std::optional<ExifRational>& r) {
    const auto v = Positive(r);
    return v ? "f/" + OneDecimal(*v) : "";
}

std::string FocalLengthText(const std::optional<ExifRational>& r) {
    const auto v = Positive(r);
    return v ? OneDecimal(*v) + " mm" : "";
}

// Below a second as the reduced fraction ("1/250 s"), else in seconds
// with at most one decimal ("2 s", "2.5 s").
std::string ExposureTimeText(const std::optional<ExifRational>& r) {
    const auto v = Positive(r);
    if (!v) return "";
    if (r->numerator < r->denominator) {
        const int64_t d = std::gcd(r->numerator, r->denominator);
        return std::to_string(r->numerator / d) + "/" + std::to_string(r->denominator / d) + " s";
    }
    return OneDecimal(*v) + " s";
}

// The EXIF standard's names of the exposure programs.
std::string ExposureProgramText(const std::optional<int>& program) {
    static const char* const kNames[] = {"Not defined",       "Manual",           "Normal program",
                                         "Aperture priority", "Shutter priority", "Creative program",
                                         "Action program",    "Portrait mode",    "Landscape mode"};
    if (!program || *program < 0 || *program > 8) return "";
    return kNames[*program];
}

std::string DegreesText(const std::optional<double>& degrees) {
    return degrees ? Fixed(*degrees, 6) : "";
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The text after the 8-byte character code: ASCII (or unstated) as it is,
// "UNICODE" as UTF-16 in the order its bytes show.
std::string UserCommentText(const std::string& bytes) {
    if (bytes.size() < 8) return "";
    const std::string code = bytes.substr(0, 8);
    std::string text = bytes.substr(8);
    if (code.starts_with("UNICODE")) {
        // Plain Latin text in UTF-16 has its zero bytes at odd places when
        // little-endian: the block's own byte order is not kept with it.
        size_t evenZeros = 0, oddZeros = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\0') ++(i % 2 ? oddZeros : evenZeros);
        text = Utf16ToUtf8(text, evenZeros > oddZeros);
    } else if (code.starts_with("JIS")) {
        return "";  // no JIS decoder here
    }
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return IsValidUtf8(text) ? TrimEnd(text) : TrimEnd(Windows1252ToUtf8(text));
}

// Windows keeps its comment as UTF-16 little-endian, ending with a zero.
std::string XPCommentText(const std::string& bytes) {
    std::string text = Utf16ToUtf8(bytes, false);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return TrimEnd(text);
}

}  // namespace

std::string ExpandExifCaptionTokens(const std::string& text, const ExifCaptionTags& tags, const std::string& comment) {
    std::string t = text;
    const std::string latitude = DegreesText(tags.latitude), longitude = DegreesText(tags.longitude);
    t = ReplaceFirstNoCase(t, "[GPSCoord]", latitude.empty() || longitude.empty() ? "" : latitude + ", " + longitude);
    t = ReplaceFirstNoCase(t, "[GPSLatDeg]", latitude);
    t = ReplaceFirstNoCase(t, "[GPSLongDeg]", longitude);
    t = ReplaceFirstNoCase(t, "[FNumber]", FNumberText(tags.fNumber));
    t = ReplaceFirstNoCase(t, "[FocalLength]", FocalLengthText(tags.focalLength));
    t = ReplaceFirstNoCase(t, "[ExposureProgram]", ExposureProgramText(tags.exposureProgram));
    t = ReplaceFirstNoCase(t, "[ExposureTime]", ExposureTimeText(tags.exposureTime));
    t = ReplaceFirstNoCase(t, "[UserComment]", UserCommentText(tags.userComment));
    t = ReplaceFirstNoCase(t, "[XPComment]", XPCommentText(tags.xpComment));
    t = ReplaceFirstNoCase(t, "[Comment]", TrimEnd(comment));
    return t;
}

}  // namespace mirovane
