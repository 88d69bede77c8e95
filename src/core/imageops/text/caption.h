#pragma once
// The text caption stage.

#include <cstdint>
#include <optional>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;
class ImageList;
struct ImageEntry;

// Draws the caption of `entry`, the list's row `row`, onto `image`. A random
// placement is chosen with `seed` (or from the clock without one).
void ApplyTextCaption(WorkImage& image, WorkImage& borderpic, const Settings& settings, const ImageEntry& entry,
                      int row, std::optional<std::uint64_t> seed = std::nullopt);
// The same for the list's row `row` as it stands now.
void ApplyTextCaption(WorkImage& image, WorkImage& borderpic, const Settings& settings, const ImageList& list, int row);

}  // namespace mirovane
