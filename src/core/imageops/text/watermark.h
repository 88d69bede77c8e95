#pragma once
// The watermark stage.

#include <cstdint>
#include <memory>
#include <string>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;

// Keeps the decoded watermark file between rows of one run while its path,
// size and modification time are unchanged.
class WatermarkCache {
public:
    WatermarkCache();
    ~WatermarkCache();
    // The watermark as loaded from `path` (nullptr when it cannot be loaded).
    const WorkImage* Get(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

void ApplyWatermark(WorkImage& image, WorkImage& borderpic, const Settings& settings, WatermarkCache& cache);

}  // namespace mirovane
