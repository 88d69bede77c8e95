#include "core/imageops/text/caption.h"

#include <optional>

#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/geometry/orientation.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/text/caption_exif.h"
#include "core/imageops/text/caption_layer.h"
#include "core/imageops/text/caption_placement.h"
#include "core/imageops/text/caption_text.h"
#include "core/settings/settings.h"

namespace mirovane {
namespace {

// Quarter turns that put the named edge of a vertical caption on top or at
// the bottom, where the text can be drawn left to right.
int VerticalTurn(const std::string& a) {
    if (a == "Vertical Left BottomUp" || a == "Vertical Right BottomUp") return -90;
    if (a == "Vertical Left TopDown" || a == "Vertical Right TopDown") return 90;
    return 0;
}

// The caption's position for placement `a` on a W x H image.
std::pair<long long, long long> CaptionPosition(const std::string& a, long long W, long long H, long long tw,
                                                long long th, bool shadow) {
    const long long right = shadow ? W - tw - 17 : W - tw - 2;
    const long long middle = (W - tw) / 2, centre = (H - th) / 2, bottom = H - th - 2;
    if (a == "Top Left") return {2, 2};
    if (a == "Top Middle") return {middle, 2};
    if (a == "Top Right") return {right, 2};
    if (a == "Center Left") return {1, centre};
    if (a == "Center Middle" || a == "Diagonal") return {middle, centre};
    if (a == "Center Right") return {right, centre};
    if (a == "Bottom Left") return {2, bottom};
    if (a == "Bottom Middle") return {middle, bottom};
    if (a == "Bottom Right") return {right, bottom};
    if (a == "Vertical Left TopDown" || a == "Vertical Right BottomUp") return {1, H - 2 * th - 1};
    if (a == "Vertical Left BottomUp" || a == "Vertical Right TopDown") return {1, 1};
    return {0, 0};
}

// Pure white is the key that clears the caption layer's untouched area, so
// a white setting's colour is nudged off it (the setting itself is left as
// the user chose it). The colour is compared, not the text: "#ffffff" is
// white too.
TColor NudgedOffWhite(const Settings& settings, const char* name) {
    const TColor color = HexToColor(settings.SettingText(name));
    return color == kWhite ? HexToColor("#FFFFFE") : color;
}

// The caption strip: the image on a canvas one caption line taller, in the
// border colour.
void AddBorderStrip(WorkImage& image, WorkImage& borderpic, TColor colour, int h, bool stripAbove) {
    const int W = image.Width(), H = image.Height();
    borderpic.Clear();
    borderpic.raster() = Raster(W, H + h, PixelFormat::ie24RGB, borderpic.location);
    Fill(borderpic.raster(), colour);
    LayersAddImage(borderpic, std::move(image.raster()), 1, stripAbove ? 2 * h : 1);
    LayersMergeAll(borderpic);
    image.raster() = std::move(borderpic.raster());
    borderpic.Clear();
}

}  // namespace

void ApplyTextCaption(WorkImage& image, WorkImage& borderpic, const Settings& settings, const ImageList& list,
                      int row) {
    if (row < 0 || row >= list.Count()) {
        if (settings.SettingText("textalignment") == "None") return;
        throw ImageError("There is no image list row " + std::to_string(row));
    }
    ApplyTextCaption(image, borderpic, settings, list.Row(row), row);
}

void ApplyTextCaption(WorkImage& image, WorkImage& borderpic, const Settings& settings, const ImageEntry& entry,
                      int row, std::optional<std::uint64_t> seed) {
    const std::string a = ChoosePlacement(settings.SettingText("textalignment"), seed);
    if (a == "None") return;
    if (image.Empty()) throw ImageError("There is no image to put a caption on");

    std::string t = ChooseCaptionText(entry.Col_Caption, settings.SettingText("textcaption"),
                                      settings.SettingChecked("trimspacingfromtext"));

    // The date is read only for a date token, so that a bad date never fails
    // a caption that does not show it.
    std::optional<CaptionDateTime> date;
    const auto dateOf = [&] {
        if (!date) date = CaptionDate(image.params.exif.dateTimeOriginal, entry.SourcePath());
        return *date;
    };
    CaptionTokenContext tokens{entry.Col_NewFilename, entry.Col_Filename, row,   &settings,
                               ShortDatePattern(),    ShortTimePattern(), dateOf};
    t = ExpandCaptionTokens(t, tokens);
    t = ExpandExifCaptionTokens(t, image.params.exif.captionTags, image.params.comment);

    // Every setting is read and checked before the image is touched.
    const FontSpec font{settings.SettingText("fontname"), settings.SettingInteger("fontsize"),
                        settings.SettingChecked("fontbold"), settings.SettingChecked("fontitalic")};
    const int xOffset = settings.SettingInteger("textxaxisoffset");
    const int yOffset = settings.SettingInteger("textyaxisoffset");
    const bool shadow = settings.SettingChecked("textdropshadow");
    const bool transparentBox = settings.SettingChecked("enabletexttransparency");
    const int transparency = settings.SettingInteger("texttransparency");
    HexToColor(settings.SettingText("fontcolor"));
    if (!transparentBox) HexToColor(settings.SettingText("textcaptionbackgroundcolor"));
    const bool border = settings.SettingChecked("captioninborder") && a.find("Middle") == std::string::npos;
    const TColor borderColour = border ? HexToColor(settings.SettingText("captionbordercolor")) : kWhite;
    const TextMeasure m = MeasureText(font, t);
    const int h = m.height;

    const int turn = VerticalTurn(a);
    image.currentLayer = 0;
    if (turn) Rotate(image.raster(), turn);
    if (border) AddBorderStrip(image, borderpic, borderColour, h, a == "Vertical Left BottomUp");

    const auto [x, y] = CaptionPosition(a, image.Width(), image.Height(), m.width, m.height, shadow);

    CaptionDrawing drawing;
    drawing.text = t;
    drawing.font = font;
    drawing.color = NudgedOffWhite(settings, "fontcolor");
    if (!transparentBox) drawing.background = NudgedOffWhite(settings, "textcaptionbackgroundcolor");
    drawing.diagonal = a == "Diagonal";
    drawing.opacity = 1.0 - transparency / 100.0;
    drawing.x = x + xOffset;
    drawing.y = y + yOffset;
    drawing.shadow = shadow;
    MergeCaptionLayer(image, drawing);

    if (turn) Rotate(image.raster(), -turn);
}

}  // namespace mirovane
