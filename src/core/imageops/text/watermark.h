#pragma once
// The watermark stage.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/imageops/raster/workimage.h"

namespace mirovane {

class Settings;

// Keeps the decoded watermark file between rows while its path, size and
// modification time are unchanged. A run has its own, so that it loads its
// watermark once; rows may share it from several threads.
class WatermarkCache {
public:
    WatermarkCache();
    ~WatermarkCache();
    // The watermark as loaded from `path` (nullptr when it cannot be loaded).
    std::shared_ptr<const WorkImage> Get(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A random placement is chosen with `seed` (or from the clock without one).
void ApplyWatermark(WorkImage& image, WorkImage& borderpic, const Settings& settings, WatermarkCache& cache,
                    std::optional<std::uint64_t> seed = std::nullopt);

}  // namespace mirovane
