#pragma once
// The font engine that captions draw with: FreeType glyphs, matched by
// fontconfig, drawn without anti-aliasing so that every glyph pixel is
// exactly the text colour.
//
// A font is a family name (fontconfig picks the closest installed family, so
// "Arial" finds a metric-compatible one), a cell height in pixels (ascent
// plus descent, internal leading included), bold and italic. A style the
// family lacks is synthesised (emboldened outline, oblique shear). Text is
// UTF-8; characters the chosen face lacks come from the next face
// fontconfig sorts for the request that has them.
//
// Safe to call from several threads: faces are shared behind one lock.

#include <optional>
#include <string>
#include <string_view>

#include "core/common/color.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

struct FontSpec {
    std::string family = "Arial";
    int height = 14;  // cell height in pixels
    bool bold = false;
    bool italic = false;
};

struct TextMeasure {
    int width = 0;   // sum of the advances, in pixels
    int height = 0;  // the cell height, in pixels
};

// Width and height of `text`'s cell. ImageError when no font can be loaded
// or the height is not positive.
TextMeasure MeasureText(const FontSpec& font, std::string_view text);

// Draws `text` with its cell's top-left corner at (x, y). With a background
// colour the cell rectangle (the measures of the text) is filled first;
// without one only glyph pixels are written. Whatever falls outside the
// raster is cut off. Colour formats (ie24RGB, ie32RGB) are drawn directly;
// others through the raster's single-pixel access (ie8g, ie1g).
void DrawText(Raster& raster, const FontSpec& font, TColor color, int x, int y, std::string_view text,
              std::optional<TColor> background = std::nullopt);

// The file fontconfig resolves for the family and style (for diagnostics and tests).
std::string ResolvedFontFile(const FontSpec& font);

// The installed family that draws text asked of `family`: empty when the
// family itself is installed (under any of its names, letter case ignored),
// else the family fontconfig puts in its place.
std::string FontFamilyStandIn(const std::string& family);

}  // namespace mirovane
