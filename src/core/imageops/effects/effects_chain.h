#pragma once
// The effects stage: the selected effects in their fixed order.

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;

void ApplyEffects(WorkImage& image, WorkImage& borderpic, const Settings& settings);

}  // namespace mirovane
