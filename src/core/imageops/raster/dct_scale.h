#pragma once
// JPEG DCT scaling (shrink-on-load): a picture decoded at scale N/8 has
// sides of ceil(side * N / 8) pixels, and reduced pixel k is the mean of the
// full pixels k * 8 / N .. (k + 1) * 8 / N.

namespace mirovane {

inline constexpr int kDctScaleDenominator = 8;

// The scales taken, in eighths, smallest first. libjpeg-turbo has vector
// code for these; its other scales run in plain C and decode slower than
// 1/2, from 5/8 on slower than the full picture.
inline constexpr int kDctScales[] = {1, 2, 4};

constexpr int DctScaledLength(int full, int n) {
    return static_cast<int>((static_cast<long long>(full) * n + kDctScaleDenominator - 1) / kDctScaleDenominator);
}

// The smallest scale (in eighths) whose decode of a width x height picture
// is still at least minWidth x minHeight; 8 (full size) when none is.
constexpr int DctScaleFor(int width, int height, int minWidth, int minHeight) {
    for (int n : kDctScales)
        if (DctScaledLength(width, n) >= minWidth && DctScaledLength(height, n) >= minHeight) return n;
    return kDctScaleDenominator;
}

// The scale that turned fullWidth x fullHeight into width x height (the
// smallest when several would); 0 when no reduced scale did.
constexpr int DctScaleOf(int fullWidth, int fullHeight, int width, int height) {
    for (int n : kDctScales)
        if (DctScaledLength(fullWidth, n) == width && DctScaledLength(fullHeight, n) == height) return n;
    return 0;
}

}  // namespace mirovane
