#pragma once
// The caption layer: text drawn on a white layer, keyed, faded, shadowed and
// merged onto the image.

#include <optional>
#include <string>

#include "core/imageops/text/font.h"
#include "core/imageops/raster/workimage.h"

namespace mirovane {

struct CaptionDrawing {
    std::string text;
    FontSpec font;
    TColor color = kBlack;
    std::optional<TColor> background;  // solid box, or none
    long long x = 0, y = 0;            // the cell's top-left corner, offsets included
    bool diagonal = false;             // turned 45 degrees about the image centre
    double opacity = 1.0;
    bool shadow = false;
};

// Draws the caption on its own layer and merges it into `image`. The layer
// is as large as the image when `wholeImageLayer` is set or the caption is
// turned; otherwise it covers only the text's neighbourhood, which gives the
// same pixels with far less work on large images.
void MergeCaptionLayer(WorkImage& image, const CaptionDrawing& drawing, bool wholeImageLayer = false);

// LayersMergeAll with the holder's white ground, whatever colour the image
// keeps for flattening its alpha (the drop shadow effect sets one): new
// layers and the area a merge adds are white. That colour is left as it was.
void MergeOnWhite(WorkImage& image);

}  // namespace mirovane
