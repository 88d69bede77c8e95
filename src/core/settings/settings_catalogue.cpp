// The settings catalogue: every user option as one row of data. The property
// sheets, the profile file, the per-user store and the command line are all
// driven from this table and from the key list below it.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/common/text.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

using K = SettingKind;
using Choices = std::vector<std::string>;

// Lists the numbers from `from` to `to` as decimal strings for a choice list. A positive step
// counts up and any other step counts down, and `to` is included only when the stepping lands on
// it exactly. Range(100, 5, -5) gives 100, 95, ..., 5, twenty entries; Range(1, 10, 4) gives 1, 5,
// 9; Range(-30, 30, 1) gives 61 entries.
Choices Range(int from, int to, int step) {
    Choices r;
    // The sign of the step picks the loop direction, so a step pointing away from `to`, such as
    // Range(1, 5, -1), yields an empty list and the loop body never runs.
    if (step > 0)
        for (int v = from; v <= to; v += step) r.push_back(std::to_string(v));
    else
        for (int v = from; v >= to; v += step) r.push_back(std::to_string(v));
    return r;
}

// Concatenates two choice lists, keeping their order and any duplicates. `a` is taken by value, so
// the caller's list is left as it was and the result is built on that parameter. The percentage
// row uses it to put 200, 150 and 125 before Range(100, 5, -5), giving 23 entries that start at
// 200 and end at 5.
Choices Join(Choices a, const Choices& b) {
    // Inserting at a.end() keeps b's own order after a's, so Join(Range(0, 10, 1), Range(15, 200,
    // 5)) gives 0 to 10 and then 15, 20, ..., 200, the 49 entries of roundcornerssize.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Group headings. Each row stores one of these texts as its group, so rows given the same constant
// share a heading, and editing a string here renames the group for every row that uses it.
const char* const kSaving = "Saving Options";
const char* const kImage = "Image Settings";
const char* const kNaming = "Filename Changer";
const char* const kCaption = "Text Caption Properties";
const char* const kWatermark = "Watermark Settings";
const char* const kEffects = "Image Effects";
// Rows are written in group order and this group comes last, so the contact-sheet rows hold the
// highest catalogue indices.
const char* const kContact = "Contact Sheet Printing";

// One row per call keeps the table readable: name, kind, caption, group,
// shown under, choices, typing allowed, min, max, step, default, keys, readers.
SettingDef Def(std::string name, K kind, std::string caption, std::string group, std::string shownUnder,
               Choices choices, bool typing, int minimum, int maximum, int step, std::string def,
               std::vector<std::string> keys, std::string readers) {
    // Braced initialisation fills SettingDef by position, so the parameter order here must follow
    // its member order. Two neighbours of one type, such as minimum and maximum or caption and
    // group, would still compile if swapped in a row, and the mistake would only show at run time.
    return SettingDef{std::move(name),
                      kind,
                      std::move(caption),
                      std::move(group),
                      std::move(shownUnder),
                      std::move(choices),
                      typing,
                      minimum,
                      maximum,
                      step,
                      std::move(def),
                      std::move(keys),
                      std::move(readers)};
}

// Builds every row into one vector whose order fixes the index SettingIndex hands out, so
// inserting or moving a row changes the indices of the rows after it but not their names. Within a
// row, keys lists the saved key names that belong to it, and readers is a comma-separated string.
// min, max and step are set only on Number and TrackBar rows and on the two contact-sheet count
// rows. Typing is true only on the four list rows savefolder, memoryusage, percentage and
// textcaption.
std::vector<SettingDef> BuildCatalogue() {
    // Shared by textalignment and watermarkalignment, which both begin with these ten entries and
    // then append their own, so a change here shifts both lists. 'None' comes first and is the
    // default of both rows.
    const Choices alignments = {"None",          "Top Left",     "Top Middle",  "Top Right",     "Center Left",
                                "Center Middle", "Center Right", "Bottom Left", "Bottom Middle", "Bottom Right"};
    // Font sizes are a fixed list rather than a Range because the gaps between them vary between 1
    // and 20. fontsize's default '14' is one of these entries.
    const Choices fontSizes = {"6",   "7",   "8",   "9",   "10",  "12",  "14",  "15",  "16",  "17",  "18",  "19",
                               "20",  "24",  "30",  "36",  "48",  "60",  "72",  "80",  "90",  "100", "120", "140",
                               "150", "160", "180", "200", "220", "240", "250", "260", "280", "300"};
    // Only the dpi row uses this list. Its first entry 'As Is' is also its default and is the one
    // entry that is not a number, so the chosen value is not always numeric.
    const Choices dpis = {"As Is", "72",  "96",   "100",  "150",  "200",  "250",  "300",  "400",
                          "600",   "800", "1000", "1200", "1400", "1600", "1800", "2000", "2400"};
    // Empty choice list for rows that take a check box, number, track bar, colour, file, font or
    // free text instead of picking from a list.
    const Choices none;

    // Defaults are all strings: 'true' or 'false' for check boxes, '#RRGGBB' for colours except
    // bordercolor's empty default, and for every Choice row one of its own list entries.
    // useexiforientation and bordercolor each carry two keys; SettingKeyList puts .Checked after
    // .State and .Color after .Value. fastshrink and overwritefile carry no keys. shownUnder is
    // empty or names another row in the same group, except that the watermark width and height use
    // the label 'Resize To', which no row has.
    return {
        // Saving Options (window controls below the image list)
        Def("savefolder", K::WindowListField, "Save Images In", kSaving, "", {"", "[Source Folder]/"}, true, 0, 0, 0,
            "", {"savefolder.Text"}, "run, naming, rename-only run"),
        Def("retainfolderstructure", K::WindowCheckBox, "Retain Folder Structure", kSaving, "", none, false, 0, 0, 0,
            "false", {"retainfolderstructure.Checked"}, "naming, rename-only run"),
        Def("useexiforientation", K::WindowCheckBox, "AutoDetect Orientation via EXIF", kSaving, "", none, false, 0, 0,
            0, "false", {"useexiforientation.State", "useexiforientation.Checked"}, "adding images"),
        Def("enablechangepreview", K::WindowCheckBox, "Enable Change Preview", kSaving, "", none, false, 0, 0, 0,
            "false", {"enablechangepreview.Checked"}, "before/after preview"),
        Def("dofilenamechangeonly", K::WindowCheckBox, "Do Filename Change Only", kSaving, "", none, false, 0, 0, 0,
            "false", {"dofilenamechangeonly.Checked"}, "run"),
        Def("showprocessedimageafterprocessing", K::WindowCheckBox, "Show Processed Images after Processing", kSaving,
            "", none, false, 0, 0, 0, "false", {"showprocessedimageafterprocessing.Checked"}, "run"),
        Def("memoryusage", K::WindowListField, "Memory Usage", kSaving, "", {"In Memory", "On Disk"}, true, 0, 0, 0,
            "In Memory", {"memoryusage.Text"}, "window, run, resizing, effects, watermark"),

        // Image Settings
        Def("imageformat", K::Choice, "Image Format", kImage, "",
            {"As Is", "JPEG", "PNG", "BMP", "GIF", "TIFF", "JPEG 2000", "WebP"}, false, 0, 0, 0, "As Is",
            {"imageformat.Value"}, "naming, rename-only run, encoding"),
        Def("ResizingMethod", K::Choice, "Resizing Method", kImage, "",
            {"As Is", "Downsize By Pixels", "Upsize By Pixels", "By Percentage", "By Cropping", "By Frame", "1/4x",
             "1/3x", "1/2x", "2/3x", "3/4x", "1 1/2x", "2x"},
            false, 0, 0, 0, "As Is", {"ResizingMethod.Value"}, "resizing, full-screen preview"),
        Def("percentage", K::Choice, "Percentage (%)", kImage, "ResizingMethod",
            Join({"200", "150", "125"}, Range(100, 5, -5)), true, 0, 0, 0, "100", {"percentage.ItemIndex"}, "resizing"),
        Def("resizewidth", K::Text, "Width", kImage, "ResizingMethod", none, false, 0, 0, 0, "0", {"resizewidth.Value"},
            "resizing, full-screen preview"),
        Def("resizeheight", K::Text, "Height", kImage, "ResizingMethod", none, false, 0, 0, 0, "0",
            {"resizeheight.Value"}, "resizing, full-screen preview"),
        Def("CropX", K::Text, "Crop X Axis", kImage, "ResizingMethod", none, false, 0, 0, 0, "0", {"CropX.Value"},
            "resizing, full-screen preview"),
        Def("CropY", K::Text, "Crop Y Axis", kImage, "ResizingMethod", none, false, 0, 0, 0, "0", {"CropY.Value"},
            "resizing, full-screen preview"),
        Def("keepratioaspect", K::SheetCheckBox, "Keep Dimension Ratio Aspect", kImage, "ResizingMethod", none, false,
            0, 0, 0, "false", {"keepratioaspect.State"}, "resizing"),
        Def("swapportrait", K::SheetCheckBox, "Swap Dimensions if Portrait Image", kImage, "ResizingMethod", none,
            false, 0, 0, 0, "false", {"swapportrait.State"}, "resizing"),
        // Not in the key list: profiles keep their exact layout.
        Def("fastshrink", K::SheetCheckBox, "Fast Shrink on Load (JPEG)", kImage, "ResizingMethod", none, false, 0, 0,
            0, "false", {}, "run"),
        Def("framecolor", K::Colour, "Frame Color", kImage, "ResizingMethod", none, false, 0, 0, 0, "#000000",
            {"framecolor.Value"}, "resizing"),
        Def("SamplingMethod", K::Choice, "Resampling Method", kImage, "",
            {"None", "Lanczos3", "Bell", "Triangle", "Hermite", "BSpline", "Mitchell", "BiLinear", "Bicubic", "Linear",
             "FastLinear", "ProjectBW", "ProjectWB"},
            false, 0, 0, 0, "Lanczos3", {"SamplingMethod.Value"}, "resizing"),
        Def("colordepth", K::Choice, "Color Depth", kImage, "", {"1 Bit", "4 Bits", "8 Bits", "24 Bits"}, false, 0, 0,
            0, "24 Bits", {"colordepth.Value"}, "encoding"),
        Def("ColorSpace", K::Choice, "Color Space", kImage, "",
            {"As Is", "RGB", "YCbCr", "CMYK", "YCbCrK", "Gray Level"}, false, 0, 0, 0, "As Is", {"ColorSpace.Value"},
            "encoding"),
        Def("jpgquality", K::Number, "JPEG/PNG Quality (%)", kImage, "", none, false, 0, 100, 5, "75",
            {"jpgquality.Value"}, "encoding"),
        Def("jpegsmoothing", K::Number, "JPEG Smoothing (%)", kImage, "", none, false, 0, 20, 1, "0",
            {"jpegsmoothing.Value"}, "encoding"),
        Def("jpeghuffman", K::SheetCheckBox, "JPEG Huffman Compression", kImage, "", none, false, 0, 0, 0, "true",
            {"jpeghuffman.State"}, "encoding"),
        Def("jpegprogressive", K::SheetCheckBox, "Progressive JPEG", kImage, "", none, false, 0, 0, 0, "true",
            {"jpegprogressive.State"}, "encoding"),
        Def("tiffcompression", K::Choice, "TIFF Compression", kImage, "",
            {"Uncompressed", "Packbits", "LZW", "JPEG", "G3", "G4", "Huffman"}, false, 0, 0, 0, "Packbits",
            {"tiffcompression.Value"}, "encoding"),
        Def("exifheader", K::SheetCheckBox, "Retain EXIF Header", kImage, "", none, false, 0, 0, 0, "true",
            {"exifheader.State"}, "run, encoding"),
        Def("iptcheader", K::SheetCheckBox, "Retain IPTC Header", kImage, "", none, false, 0, 0, 0, "true",
            {"iptcheader.State"}, "run, encoding"),
        Def("dpi", K::Choice, "Dots Per Inch (DPI)", kImage, "", dpis, false, 0, 0, 0, "As Is", {"dpi.Value"},
            "run, encoding"),
        Def("backgroundcoloruse", K::SheetCheckBox, "Set Background Color (From PNG/GIF)", kImage, "", none, false, 0,
            0, 0, "false", {"backgroundcoloruse.State"}, "encoding"),
        Def("backgroundcolor", K::Colour, "Background Color", kImage, "backgroundcoloruse", none, false, 0, 0, 0,
            "#FFCCBB", {"backgroundcolor.Value"}, "encoding"),

        // Filename Changer
        Def("filenamechangeruse", K::SheetCheckBox, "Enable Filename Changer", kNaming, "", none, false, 0, 0, 0,
            "false", {"filenamechangeruse.State"}, "naming, rename-only run"),
        Def("prefix", K::Text, "Prefix", kNaming, "", none, false, 0, 0, 0, "", {"prefix.Value"}, "naming"),
        Def("Suffix", K::Text, "Suffix", kNaming, "", none, false, 0, 0, 0, "", {"Suffix.Value"}, "naming"),
        Def("restartnumberateachrun", K::SheetCheckBox, "Restart Number At Each Run", kNaming, "", none, false, 0, 0, 0,
            "false", {"restartnumberateachrun.State"}, "run"),
        Def("startnumber", K::Text, "Start Number", kNaming, "", none, false, 0, 0, 0, "1", {"startnumber.Value"},
            "run, naming"),
        Def("NumberOfDigits", K::Text, "Number of Digits", kNaming, "", none, false, 0, 0, 0, "4",
            {"NumberOfDigits.Value"}, "naming"),
        Def("caseoption", K::Choice, "Case Option", kNaming, "",
            {"As Is", "Lowercase", "Uppercase", "File Extension Lowercase Only", "File Extension Uppercase Only"},
            false, 0, 0, 0, "As Is", {"caseoption.Value"}, "naming"),
        Def("addprefixandsuffixonly", K::SheetCheckBox, "Add Prefix and Suffix Only", kNaming, "", none, false, 0, 0, 0,
            "false", {"addprefixandsuffixonly.State"}, "naming"),
        Def("usesmartreplace", K::SheetCheckBox, "Smart Replace", kNaming, "", none, false, 0, 0, 0, "false",
            {"usesmartreplace.State"}, "naming"),
        Def("smartreplacefrom", K::Text, "Replace From", kNaming, "usesmartreplace", none, false, 0, 0, 0, "",
            {"smartreplacefrom.Value"}, "naming"),
        Def("smartreplaceto", K::Text, "Replace With", kNaming, "usesmartreplace", none, false, 0, 0, 0, "",
            {"smartreplaceto.Value"}, "naming"),
        Def("retainorgdatetime", K::SheetCheckBox, "Retain Original Date/Time Stamp", kNaming, "", none, false, 0, 0, 0,
            "false", {"retainorgdatetime.State"}, "run, rename-only run"),
        Def("overwritefile", K::SheetCheckBox, "Overwrite Files", kNaming, "", none, false, 0, 0, 0, "false", {},
            "rename-only run"),

        // Text Caption Properties
        Def("textcaption", K::Choice, "Text Caption", kCaption, "",
            {"", "[Filename]", "[FilenameNoExt]", "[OrgFilename]", "[OrgFilenameNoExt]", "[Date]", "[DateTime]"}, true,
            0, 0, 0, "", {"textcaption.Value"}, "caption"),
        Def("textalignment", K::Choice, "Text Alignment", kCaption, "",
            Join(alignments, {"Vertical Left BottomUp", "Vertical Left TopDown", "Vertical Right BottomUp",
                              "Vertical Right TopDown", "Random", "Random Corners", "Diagonal"}),
            false, 0, 0, 0, "None", {"textalignment.Value"}, "caption"),
        Def("textxaxisoffset", K::Text, "Text X Axis Offset", kCaption, "textalignment", none, false, 0, 0, 0, "0",
            {"textxaxisoffset.Value"}, "caption"),
        Def("textyaxisoffset", K::Text, "Text Y Axis Offset", kCaption, "textalignment", none, false, 0, 0, 0, "0",
            {"textyaxisoffset.Value"}, "caption"),
        Def("fontname", K::FontName, "Font Type", kCaption, "", none, false, 0, 0, 0, "Arial", {"fontname.Value"},
            "caption"),
        Def("fontbold", K::SheetCheckBox, "Bold", kCaption, "fontname", none, false, 0, 0, 0, "false",
            {"fontbold.State"}, "caption"),
        Def("fontitalic", K::SheetCheckBox, "Italic", kCaption, "fontname", none, false, 0, 0, 0, "false",
            {"fontitalic.State"}, "caption"),
        Def("fontcolor", K::Colour, "Font Color", kCaption, "", none, false, 0, 0, 0, "#000000", {"fontcolor.Value"},
            "caption"),
        Def("fontsize", K::Choice, "Font Size", kCaption, "", fontSizes, false, 0, 0, 0, "14", {"fontsize.Value"},
            "caption"),
        Def("trimspacingfromtext", K::SheetCheckBox, "Trim Spacing from Text", kCaption, "", none, false, 0, 0, 0,
            "false", {"trimspacingfromtext.State"}, "caption"),
        Def("enabletexttransparency", K::SheetCheckBox, "Enable Text Background Transparency", kCaption, "", none,
            false, 0, 0, 0, "false", {"enabletexttransparency.State"}, "caption"),
        Def("textcaptionbackgroundcolor", K::Colour, "Text Caption Background Color", kCaption,
            "enabletexttransparency", none, false, 0, 0, 0, "#FFFFFF", {"textcaptionbackgroundcolor.Value"}, "caption"),
        Def("texttransparency", K::TrackBar, "Text Transparency", kCaption, "", none, false, 0, 100, 1, "0",
            {"texttransparency.value"}, "caption"),
        Def("textdropshadow", K::SheetCheckBox, "Drop Shadow", kCaption, "", none, false, 0, 0, 0, "false",
            {"textdropshadow.State"}, "caption"),
        Def("captioninborder", K::SheetCheckBox, "Caption in Border", kCaption, "", none, false, 0, 0, 0, "false",
            {"captioninborder.State"}, "caption"),
        Def("captionbordercolor", K::Colour, "Border Color", kCaption, "captioninborder", none, false, 0, 0, 0,
            "#FFFFFF", {"captionbordercolor.Value"}, "caption"),

        // Watermark Settings
        Def("watermarkimage", K::File, "Watermark Image", kWatermark, "", none, false, 0, 0, 0, "",
            {"watermarkimage.Value"}, "watermark"),
        Def("watermarkalignment", K::Choice, "Watermark Alignment", kWatermark, "",
            Join(alignments, {"Random", "Random Corners"}), false, 0, 0, 0, "None", {"watermarkalignment.Value"},
            "watermark"),
        Def("watermarkxaxisoffset", K::Text, "X Axis Offset", kWatermark, "watermarkalignment", none, false, 0, 0, 0,
            "0", {"watermarkxaxisoffset.Value"}, "watermark"),
        Def("watermarkyaxisoffset", K::Text, "Y Axis Offset", kWatermark, "watermarkalignment", none, false, 0, 0, 0,
            "0", {"watermarkyaxisoffset.Value"}, "watermark"),
        Def("usealphachannel", K::SheetCheckBox, "Use Alpha Channel", kWatermark, "", none, false, 0, 0, 0, "false",
            {"usealphachannel.State"}, "watermark"),
        Def("watermarktransparency", K::TrackBar, "Watermark Transparency", kWatermark, "", none, false, 0, 100, 1, "7",
            {"watermarktransparency.Position"}, "watermark"),
        Def("watermarkdropshadow", K::SheetCheckBox, "Add Drop Shadow Effect", kWatermark, "", none, false, 0, 0, 0,
            "false", {"watermarkdropshadow.State"}, "watermark"),
        Def("watermarkwidth", K::Text, "Width", kWatermark, "Resize To", none, false, 0, 0, 0, "0",
            {"watermarkwidth.Value"}, "watermark"),
        Def("watermarkheight", K::Text, "Height", kWatermark, "Resize To", none, false, 0, 0, 0, "0",
            {"watermarkheight.Value"}, "watermark"),

        // Image Effects
        Def("sharpen", K::SheetCheckBox, "Sharpen", kEffects, "", none, false, 0, 0, 0, "false", {"sharpen.State"},
            "effects"),
        Def("sharpenmore", K::SheetCheckBox, "Sharpen More", kEffects, "sharpen", none, false, 0, 0, 0, "false",
            {"sharpenmore.State"}, "effects"),
        Def("blur", K::SheetCheckBox, "Blur", kEffects, "", none, false, 0, 0, 0, "false", {"blur.State"}, "effects"),
        Def("blurmore", K::SheetCheckBox, "Blur More", kEffects, "blur", none, false, 0, 0, 0, "false",
            {"blurmore.State"}, "effects"),
        Def("brightness", K::Number, "Brightness", kEffects, "", none, false, -10, 10, 1, "0", {"brightness.Value"},
            "effects"),
        Def("contrast", K::Number, "Contrast", kEffects, "", none, false, -10, 10, 1, "0", {"contrast.Value"},
            "effects"),
        Def("oldphoto", K::SheetCheckBox, "Old Photo", kEffects, "", none, false, 0, 0, 0, "false", {"oldphoto.State"},
            "effects"),
        Def("emboss", K::SheetCheckBox, "Emboss", kEffects, "", none, false, 0, 0, 0, "false", {"emboss.State"},
            "effects"),
        Def("negative", K::SheetCheckBox, "Negative", kEffects, "", none, false, 0, 0, 0, "false", {"negative.State"},
            "effects"),
        Def("sepia", K::SheetCheckBox, "Sepia", kEffects, "", none, false, 0, 0, 0, "false", {"sepia.State"},
            "effects"),
        Def("sepiacontrast", K::TrackBar, "Sepia Saturation", kEffects, "sepia", none, false, 0, 99, 1, "54",
            {"sepiacontrast.Value"}, "effects"),
        Def("grayscale", K::SheetCheckBox, "Grayscale", kEffects, "", none, false, 0, 0, 0, "false",
            {"grayscale.State"}, "encoding, effects"),
        Def("equalize", K::SheetCheckBox, "Equalize", kEffects, "", none, false, 0, 0, 0, "false", {"equalize.State"},
            "effects"),
        Def("dropshadow", K::SheetCheckBox, "Drop Shadow", kEffects, "", none, false, 0, 0, 0, "false",
            {"dropshadow.State"}, "effects"),
        Def("shadow_distance", K::Choice, "Shadow Size", kEffects, "dropshadow", Range(1, 50, 1), false, 0, 0, 0, "5",
            {"shadow_distance.Value"}, "effects"),
        Def("shadowx", K::Choice, "Drop Shadow X Offset", kEffects, "dropshadow", Range(-30, 30, 1), false, 0, 0, 0,
            "5", {"shadowx.Value"}, "effects"),
        Def("shadowy", K::Choice, "Drop Shadow Y Offset", kEffects, "dropshadow", Range(-30, 30, 1), false, 0, 0, 0,
            "5", {"shadowy.Value"}, "effects"),
        Def("dropshadow_color", K::Colour, "Drop Shadow Color", kEffects, "dropshadow", none, false, 0, 0, 0, "#000000",
            {"dropshadow_color.Value"}, "effects"),
        Def("dropshadow_Opacity", K::Choice, "Drop Shadow Opacity", kEffects, "dropshadow", Range(100, 0, -5), false, 0,
            0, 0, "50", {"dropshadow_Opacity.Value"}, "effects"),
        Def("drop_shadow_background", K::Colour, "Drop Shadow Background Color", kEffects, "dropshadow", none, false, 0,
            0, 0, "#FFFFFF", {"drop_shadow_background.Value"}, "effects"),
        Def("redeyeremoval", K::SheetCheckBox, "Red Eye Removal", kEffects, "", none, false, 0, 0, 0, "false",
            {"redeyeremoval.State"}, "effects"),
        Def("roundcorners", K::SheetCheckBox, "Round Corners", kEffects, "", none, false, 0, 0, 0, "false",
            {"roundcorners.State"}, "effects"),
        Def("roundcornerssize", K::Choice, "Round Corners Size", kEffects, "roundcorners",
            Join(Range(0, 10, 1), Range(15, 200, 5)), false, 0, 0, 0, "0", {"roundcornerssize.Value"}, "effects"),
        Def("addborder", K::SheetCheckBox, "Add Border", kEffects, "", none, false, 0, 0, 0, "false",
            {"addborder.State"}, "effects"),
        Def("borderthickness", K::Choice, "Border Thickness", kEffects, "addborder", Range(1, 50, 1), false, 0, 0, 0,
            "1", {"borderthickness.Value"}, "effects"),
        Def("bordercolor", K::Colour, "Border Color", kEffects, "addborder", none, false, 0, 0, 0, "",
            {"bordercolor.Value", "bordercolor.Color"}, "effects"),
        Def("dotiling", K::SheetCheckBox, "Do Tiling", kEffects, "", none, false, 0, 0, 0, "false", {"dotiling.State"},
            "effects"),
        Def("tilecolumns", K::Choice, "Tile Columns", kEffects, "dotiling", Range(1, 25, 1), false, 0, 0, 0, "1",
            {"tilecolumns.Value"}, "effects"),
        Def("tilerows", K::Choice, "Tile Rows", kEffects, "dotiling", Range(1, 25, 1), false, 0, 0, 0, "1",
            {"tilerows.Value"}, "effects"),

        // Contact Sheet Printing
        Def("enablecontactsheetprinting", K::SheetCheckBox, "Enable Contact Sheet Printing", kContact, "", none, false,
            0, 0, 0, "false", {"enablecontactsheetprinting.State"}, "run, contact sheet"),
        // Up to 40 cells a side, each cell still 0.1 inch on an A4 or Letter
        // page either way round; 0 means the default count.
        Def("contactsheetcolumns", K::Text, "Number of Columns", kContact, "", none, false, 0, 40, 1, "0",
            {"contactsheetcolumns.Value"}, "contact sheet"),
        Def("contactsheetrows", K::Text, "Number of Rows", kContact, "", none, false, 0, 40, 1, "0",
            {"contactsheetrows.Value"}, "contact sheet"),
        Def("contactsheetfilename", K::SheetCheckBox, "Include Filename", kContact, "", none, false, 0, 0, 0, "false",
            {"contactsheetfilename.Value"}, "contact sheet"),
        Def("contactsheetdropshadow", K::SheetCheckBox, "Add Drop Shadow", kContact, "", none, false, 0, 0, 0, "false",
            {"contactsheetdropshadow.State"}, "contact sheet"),
        Def("contactsheetaddborder", K::SheetCheckBox, "Add Border", kContact, "", none, false, 0, 0, 0, "false",
            {"contactsheetaddborder.State"}, "contact sheet"),
    };
}

}  // namespace

// Built on the first call and kept for the rest of the program; C++ runs the initialiser of a
// function-local static once even if threads race to that first call. The vector is const, so the
// references and pointers handed out here and by FindSettingDef stay valid, and so do the
// string_views that SettingIndex keeps into the row names.
const std::vector<SettingDef>& SettingsCatalogue() {
    // BuildCatalogue is called only here, and its result initialises the static directly.
    static const std::vector<SettingDef> catalogue = BuildCatalogue();
    return catalogue;
}

// Maps a row name to its position in SettingsCatalogue, or to -1 when no row has that name. The
// match is exact and case-sensitive: 'ResizingMethod' finds its row, but 'resizingmethod' gives
// -1.
int SettingIndex(std::string_view name) {
    // The lambda builds the lookup table once, on the first call. Its string_view keys point into
    // the catalogue's own name strings rather than holding copies, which works only because that
    // catalogue is static and const.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> m;
        // Fetching the catalogue here makes sure it is fully built before any index entry points
        // into it.
        const auto& catalogue = SettingsCatalogue();
        // emplace leaves an existing key alone, so if two rows ever shared a name the first row's
        // index would win and the later row could not be found by name. Each stored value is the
        // row's position, so it can subscript SettingsCatalogue() directly.
        for (size_t i = 0; i < catalogue.size(); ++i) m.emplace(catalogue[i].name, static_cast<int>(i));
        return m;
    }();
    // A string_view key lets find search without building a temporary string. A miss yields -1,
    // which FindSettingDef turns into nullptr.
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

// Returns a pointer into the static catalogue, or nullptr for an unknown name. The pointer stays
// valid because the catalogue is const and is never rebuilt.
const SettingDef* FindSettingDef(std::string_view name) {
    const int i = SettingIndex(name);
    // i < 0 catches -1, the only negative value SettingIndex returns.
    return i < 0 ? nullptr : &SettingsCatalogue()[i];
}

// The saved keys in the order they are written and read; where two keys name
// one setting the later one is applied last. "imageorientation.Value" names
// no setting and is skipped by every reader.
const std::vector<std::string>& SettingKeyList() {
    // The list has its own order and does not follow the table: backgroundcolor.Value comes first
    // although its row sits near the end of the Image group. Each entry is a row name, a dot and a
    // property such as Value, State, Checked, Text, ItemIndex, Position, Color or value. The
    // property need not match the row's kind, as with contactsheetfilename, a check box keyed
    // .Value. Inserting a key in the middle would change the order in which every later key is
    // written.
    static const std::vector<std::string> keys = {
        "backgroundcolor.Value",
        "CropX.Value",
        "CropY.Value",
        "fontcolor.Value",
        "fontname.Value",
        "imageorientation.Value",
        "resizeheight.Value",
        "resizewidth.Value",
        "retainfolderstructure.Checked",
        "textcaption.Value",
        "jpegsmoothing.Value",
        "prefix.Value",
        "startnumber.Value",
        "Suffix.Value",
        "NumberOfDigits.Value",
        "enablechangepreview.Checked",
        "showprocessedimageafterprocessing.Checked",
        "useexiforientation.State",
        "blur.State",
        "backgroundcoloruse.State",
        "blurmore.State",
        "dropshadow.State",
        "emboss.State",
        "equalize.State",
        "exifheader.State",
        "filenamechangeruse.State",
        "grayscale.State",
        "iptcheader.State",
        "jpeghuffman.State",
        "jpegprogressive.State",
        "keepratioaspect.State",
        "negative.State",
        "redeyeremoval.State",
        "roundcorners.State",
        "sepia.State",
        "sharpen.State",
        "sharpenmore.State",
        "swapportrait.State",
        "oldphoto.State",
        "framecolor.Value",
        "percentage.ItemIndex",
        "sepiacontrast.Value",
        "jpgquality.Value",
        "fontbold.State",
        "fontitalic.State",
        "textdropshadow.State",
        "useexiforientation.Checked",
        "addprefixandsuffixonly.State",
        "captioninborder.State",
        "caseoption.Value",
        "dofilenamechangeonly.Checked",
        "retainorgdatetime.State",
        "smartreplacefrom.Value",
        "smartreplaceto.Value",
        "trimspacingfromtext.State",
        "captionbordercolor.Value",
        "textxaxisoffset.Value",
        "textyaxisoffset.Value",
        "tilecolumns.Value",
        "memoryusage.Text",
        "watermarkalignment.Value",
        "watermarkimage.Value",
        "watermarktransparency.Position",
        "watermarkwidth.Value",
        "watermarkheight.Value",
        "tilerows.Value",
        "watermarkxaxisoffset.Value",
        "watermarkyaxisoffset.Value",
        "contactsheetcolumns.Value",
        "contactsheetfilename.Value",
        "contactsheetrows.Value",
        "bordercolor.Value",
        "borderthickness.Value",
        "brightness.Value",
        "contrast.Value",
        "bordercolor.Color",
        "textcaptionbackgroundcolor.Value",
        "savefolder.Text",
        "dropshadow_color.Value",
        "dropshadow_Opacity.Value",
        "shadow_distance.Value",
        "drop_shadow_background.Value",
        "shadowx.Value",
        "shadowy.Value",
        "colordepth.Value",
        "ColorSpace.Value",
        "dpi.Value",
        "fontsize.Value",
        "imageformat.Value",
        "ResizingMethod.Value",
        "roundcornerssize.Value",
        "SamplingMethod.Value",
        "textalignment.Value",
        "tiffcompression.Value",
        "addborder.State",
        "contactsheetaddborder.State",
        "contactsheetdropshadow.State",
        "dotiling.State",
        "enablecontactsheetprinting.State",
        "enabletexttransparency.State",
        "restartnumberateachrun.State",
        "usealphachannel.State",
        "usesmartreplace.State",
        "watermarkdropshadow.State",
        "texttransparency.value",
    };
    // Every caller gets a reference to the same static vector, so each one iterates the same
    // order.
    return keys;
}

// Maps a saved key back to its row name, or returns an empty string when the name part matches no
// row. Only the text before the first dot is checked and the property is ignored:
// 'bordercolor.Color' and 'bordercolor.Value' both give 'bordercolor', while
// 'imageorientation.Value' gives an empty string because no row has that name.
std::string SettingNameOfKey(std::string_view key) {
    // Trim runs before the split, so padding around the key does not become part of the name.
    const std::string trimmed = Trim(key);
    // With no dot, find returns npos and substr keeps the whole trimmed string, so a bare
    // 'sharpen' also maps to 'sharpen'.
    const std::string name = trimmed.substr(0, trimmed.find('.'));
    // The check goes through the same exact, case-sensitive lookup as SettingIndex.
    return FindSettingDef(name) ? name : std::string();
}

}  // namespace mirovane
