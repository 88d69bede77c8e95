/*
 * Shrinks a picture to the contact sheet's 1920 x 1080 limit. FitSizeInto works out the fitted
 * size, and ReducedForContactSheet resamples to it with the triangle filter.
 */
#include "core/batch/contact_sheet_copy.h"

#include <algorithm>

#include "core/common/numbers.h"
#include "core/imageops/geometry/resample.h"

namespace mirovane {

void FitSizeInto(int& width, int& height, int maxWidth, int maxHeight, bool enlarge) {
    const double scale = std::min(double(maxWidth) / width, double(maxHeight) / height);
    if (scale >= 1 && !enlarge) return;
    // Each side is clamped to 1..box so a very thin image keeps at least a pixel. For example,
    // 4000 x 3000 into 1920 x 1080 gives scale min(0.48, 0.36) = 0.36, so 1440 x 1080.
    width = std::clamp(static_cast<int>(Round(width * scale)), 1, maxWidth);
    height = std::clamp(static_cast<int>(Round(height * scale)), 1, maxHeight);
}

bool FitsContactSheet(const Raster& image) {
    return image.Width() <= kContactSheetMaxWidth && image.Height() <= kContactSheetMaxHeight;
}

Raster ReducedForContactSheet(const Raster& image) {
    if (image.Empty()) return {};
    int w = image.Width(), h = image.Height();
    FitSizeInto(w, h, kContactSheetMaxWidth, kContactSheetMaxHeight, false);
    return Resampled(image, w, h, TResampleFilter::rfTriangle);
}

}  // namespace mirovane
