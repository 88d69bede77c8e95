/*
 * Checks the settings and the row plan before a run and builds "warning:" lines for work that will
 * not show in the pictures. These cover a caption or watermark aligned "None", a caption font
 * drawn with another family, and photos whose EXIF orientation is lost. Both functions return
 * nothing when dofilenamechangeonly is checked.
 */
#include "warnings.h"

#include "core/codecs/image_io.h"
#include "core/codecs/metadata.h"
#include "core/imagelist/adding.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/text/font.h"
#include "core/settings/settings.h"

namespace mirovane::cli {

namespace {

// With the catalogue's captions: "Text Caption" is set but not drawn while
// "Text Alignment" is "None".
std::string NotDrawn(const std::string& what, const std::string& alignment) {
    // Looks up catalogue captions, so both names must be catalogue settings.
    return "warning: \"" + FindSettingDef(what)->caption + "\" is set but not drawn while \"" +
           FindSettingDef(alignment)->caption + "\" is \"None\"";
}

}  // namespace

std::vector<std::string> SettingWarnings(const Settings& settings) {
    std::vector<std::string> lines;
    if (settings.SettingChecked("dofilenamechangeonly")) return lines;
    const bool caption = !settings.SettingText("textcaption").empty();
    if (caption && settings.SettingText("textalignment") == "None")
        lines.push_back(NotDrawn("textcaption", "textalignment"));
    if (!settings.SettingText("watermarkimage").empty() && settings.SettingText("watermarkalignment") == "None")
        lines.push_back(NotDrawn("watermarkimage", "watermarkalignment"));
    // The font is checked only when the caption will be drawn; FontFamilyStandIn gives the family
    // used instead, or empty when the font itself is present.
    if (caption && settings.SettingText("textalignment") != "None") {
        const std::string font = settings.SettingText("fontname");
        const std::string standIn = FontFamilyStandIn(font);
        if (!standIn.empty())
            lines.push_back("warning: the font \"" + font + "\" is not installed; captions are drawn with \"" +
                            standIn + "\" instead");
    }
    return lines;
}

std::string OrientationWarning(const Settings& settings, const std::vector<RowPlan>& plan) {
    if (settings.SettingChecked("dofilenamechangeonly") || settings.SettingChecked("useexiforientation")) return {};
    const bool keepExif = settings.SettingChecked("exifheader");
    int turned = 0;
    std::string first;
    for (const RowPlan& row : plan) {
        if (row.skip != Skip::None) continue;
        // The orientation survives when EXIF is kept and the target format carries metadata.
        if (keepExif && codecs::CarriesMetadata(FormatFromExtension(row.target))) continue;
        if (ExifOrientationOf(row.source) == kOrientationAsIs) continue;
        // Only the first turned photo is named: three give "3 photos (the first a.jpg) are turned
        // ...".
        if (turned++ == 0) first = row.source;
    }
    if (turned == 0) return {};
    const std::string photos = turned == 1 ? first : std::to_string(turned) + " photos (the first " + first + ")";
    return "warning: " + photos + (turned == 1 ? " is" : " are") +
           " turned by EXIF orientation, which is lost with the EXIF block: the pictures written will show turned; "
           "--exif-orientation turns them";
}

}  // namespace mirovane::cli
