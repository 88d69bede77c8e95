/*
 * Runs the enabled effects on a work image in a fixed order: filters, colour and tone operations,
 * brightness and contrast, then border, rounded corners, drop shadow and tiling. Each step is
 * switched by a setting and changes image.raster() in place, so each one sees the output of those
 * before it. AddBorder builds its frame on borderpic's raster and moves it into the image, leaving
 * borderpic's raster empty. AddDropShadow flattens the shadow onto a background colour that it
 * also stores on the image.
 */
#include "core/imageops/effects/effects_chain.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/common/color.h"
#include "core/common/errors.h"
#include "core/common/numbers.h"
#include "core/imageops/geometry/canvas.h"
#include "core/imageops/color/color_ops.h"
#include "core/imageops/filters/convolve.h"
#include "core/imageops/filters/filters.h"
#include "core/imageops/color/hsv.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/filters/shadow.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

// This indexes FilterPresets(), where entry 3 is the 3 x 3 "Emboss" filter.
constexpr int kEmbossPreset = 3;

// A frame of `thickness` pixels in `color` around the image, built on the
// border canvas in the chosen storage; the image's alpha plane is not used.
void AddBorder(WorkImage& image, WorkImage& borderpic, int thickness, TColor color, Location where) {
    Raster& raster = image.raster();
    if (raster.Empty()) return;
    // Sizes are computed in 64 bits, so a large thickness cannot overflow before the check. A
    // thickness of -W/2 or less leaves no canvas and throws.
    const long long w = raster.Width() + 2LL * thickness, h = raster.Height() + 2LL * thickness;
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        throw ImageError("Border thickness " + std::to_string(thickness) + " does not fit the image");

    Raster converted;
    // Only a non-24-bit image is copied and converted, so that the row copy below can move three
    // bytes per pixel.
    if (raster.Format() != PixelFormat::ie24RGB) {
        converted = raster;
        ConvertToFormat(converted, PixelFormat::ie24RGB);
    }
    const Raster& source = converted.Empty() ? raster : converted;
    borderpic.location = where;
    Raster& canvas = borderpic.raster();
    canvas = Raster(static_cast<int>(w), static_cast<int>(h), PixelFormat::ie24RGB, where);
    Fill(canvas, color);
    // A negative thickness cuts the image instead of framing it.
    const int x0 = std::max(thickness, 0), y0 = std::max(thickness, 0);
    const int x1 = static_cast<int>(std::min<long long>(w, static_cast<long long>(thickness) + source.Width()));
    const int y1 = static_cast<int>(std::min<long long>(h, static_cast<long long>(thickness) + source.Height()));
    for (int y = y0; y < y1; ++y)
        std::memcpy(canvas.Row(y) + 3 * static_cast<size_t>(x0),
                    source.Row(y - thickness) + 3 * static_cast<size_t>(x0 - thickness),
                    3 * static_cast<size_t>(x1 - x0));
    // The framed raster becomes the image, while borderpic keeps its location but gets an empty
    // raster.
    raster = std::move(canvas);
    canvas = Raster();
}

void AddDropShadow(WorkImage& image, const Settings& settings) {
    // The background read here is kept on the image and is also the colour the shadow is flattened
    // onto below.
    image.background = HexToColor(settings.SettingText("drop_shadow_background"));
    const int radius = settings.SettingInteger("shadow_distance");
    const int x = settings.SettingInteger("shadowx");
    const int y = settings.SettingInteger("shadowy");
    const TColor color = HexToColor(settings.SettingText("dropshadow_color"));
    const int opacity = settings.SettingInteger("dropshadow_Opacity");

    Raster& raster = image.raster();
    // The shadow is painted and flattened on 24-bit colour only; grey, palette
    // or 1-bit images would otherwise lose it and keep a black margin.
    if (raster.Format() != PixelFormat::ie24RGB) ConvertToFormat(raster, PixelFormat::ie24RGB);
    AddSoftShadow(raster, radius, x, y, true, color, opacity, 128);
    RemoveAlphaChannel(raster, true, image.background);
}

}  // namespace

void ApplyEffects(WorkImage& image, WorkImage& borderpic, const Settings& settings) {
    Raster& raster = image.raster();
    const auto on = [&](const char* name) { return settings.SettingChecked(name); };

    if (on("blur")) Blur(raster, 4.0);
    if (on("blurmore")) Blur(raster, 8.0);
    if (on("sharpen")) Sharpen(raster, 10, 4);
    if (on("sharpenmore")) Sharpen(raster, 20, 8);
    if (on("negative")) Negative(raster);
    // Sepia uses hue 40, with the sepiacontrast setting as the saturation. A palette image stays
    // ie8p, with only its palette recoloured.
    if (on("sepia")) Colorize(raster, 40, settings.SettingInteger("sepiacontrast"), 1.1);
    if (on("oldphoto")) {
        // Red gains 1, green 40 and blue 30, then the value drops by 10 of its 0..99 levels.
        ConvertTo24Bit(raster);
        IntensityRGBAll(raster, 1, 40, 30);
        HSVvar(raster, 0, 0, -10);
    }
    if (on("emboss")) {
        // The kernel has whole weights and factor 1, so Convolve takes its integer path. The
        // Emboss preset then runs on that result.
        Convolve(raster, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 3, 3, 1.0);
        ApplyFilterPreset(raster, kEmbossPreset);
    }
    if (on("grayscale")) {
        ConvertToGray(raster);
        // ConvertToGray leaves a 24-bit raster, so the JPEG and JPEG 2000 colour spaces are set to
        // grey on the image's parameters.
        image.params.jpegColorSpace = JpegColorSpace::Gray;
        image.params.jp2ColorSpace = Jp2ColorSpace::Gray;
    }
    if (on("equalize")) HistAutoEqualize(raster);
    if (on("redeyeremoval")) RemoveRedEyes(raster);

    // One slider step is 1.5 units of the operation's scale (for brightness the
    // 0..99 value scale), rounded half to even.
    const int brightness = settings.SettingInteger("brightness");
    // Brightness 3 gives 4.5, rounded to 4, and brightness 5 gives 7.5, rounded to 8. Contrast 3
    // likewise becomes 4, a factor of 1.4. Contrast -3 becomes -4, a factor of 1 - sqrt(4) / 10 =
    // 0.8.
    if (brightness != 0) HSVvar(raster, 0, 0, static_cast<int>(Round(brightness * 1.5)));
    const int contrast = settings.SettingInteger("contrast");
    if (contrast != 0) Contrast(raster, static_cast<double>(Round(contrast * 1.5)));

    if (on("addborder")) {
        // The text "On Disk" puts the border canvas in file storage; any other text keeps it in
        // memory.
        const Location where = settings.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
        AddBorder(image, borderpic, settings.SettingInteger("borderthickness"),
                  HexToColor(settings.SettingText("bordercolor")), where);
    }
    // Rounding comes after the border, so the corners are cut from the framed image.
    if (on("roundcorners")) {
        const int size = settings.SettingInteger("roundcornerssize");
        RoundImage(raster, size, size);
    }
    if (on("dropshadow")) AddDropShadow(image, settings);
    // Tiling is switched on by the text "true", not by a checkbox. The tile grid is resampled with
    // Lanczos3 back to the size it had before tiling, so the output keeps the image's dimensions.
    if (settings.SettingText("dotiling") == "true" && !raster.Empty()) {
        const int w = raster.Width(), h = raster.Height();
        MakeTile(raster, settings.SettingInteger("tilecolumns"), settings.SettingInteger("tilerows"));
        Resample(raster, w, h, TResampleFilter::rfLanczos3, true);
    }
}

}  // namespace mirovane
