/*
 * Converts between colour pixels and an integer HSV model on 0..99 levels, and builds HSVvar and
 * Colorize on it. Bytes become levels through ToLevel, and HSVFromLevels gives h, s and v.
 * LevelsFromHSV wraps and clamps shifted values, and RGBFromHSV scales the levels back through
 * FromLevel. Both tables are built once, on first use. The pixel operations precompute their
 * results per level, split rows over ParallelFor and write each pixel in place.
 */
#include "core/imageops/color/hsv.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/common/numbers.h"
#include "core/common/parallel.h"

namespace mirovane {

namespace {

// 0..255 <-> 0..99; neither direction ever meets an exact tie.
const std::array<uint8_t, 256>& ToLevel() {
    static const auto table = [] {
        std::array<uint8_t, 256> t{};
        // Byte 128 gives 128 / 255 x 99 = 49.7, level 50, and FromLevel turns 50 back into 129,
        // which is the loss of a round trip.
        for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(Round(i / 255.0 * 99));
        return t;
    }();
    return table;
}

const std::array<uint8_t, 100>& FromLevel() {
    static const auto table = [] {
        std::array<uint8_t, 100> t{};
        for (int i = 0; i < 100; ++i) t[i] = static_cast<uint8_t>(Round(i / 99.0 * 255));
        return t;
    }();
    return table;
}

HSV HSVFromLevels(int r, int g, int b) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    HSV c;
    c.v = max;
    // s is 0 only when max equals min: with max at most 99, any difference of 1 or more gives at
    // least 1. So d below is never 0, and a grey keeps h 0.
    c.s = max == 0 ? 0 : (max - min) * 99 / max;
    if (c.s == 0) return c;
    const int d = max - min;
    // Ties for the maximum take the first branch in r, g, b order. Division truncates towards
    // zero, so r 99, g 0, b 49 gives h = -2940 / 99 = -29, which is wrapped to 331.
    if (r == max)
        c.h = (g - b) * 60 / d;
    else if (g == max)
        c.h = (b - r) * 60 / d + 120;
    else
        c.h = (r - g) * 60 / d + 240;
    if (c.h < 0) c.h += 360;
    return c;
}

// The 0..99 levels of HSVToRGB, before scaling back to bytes.
void LevelsFromHSV(HSV c, int& r, int& g, int& b) {
    int h = c.h % 360;
    if (h < 0) h += 360;
    const int s = std::clamp(c.s, 0, 99), v = std::clamp(c.v, 0, 99);
    if (s == 0) {
        r = g = b = v;
        return;
    }
    const int m = h % 60;
    // 5940 is 60 x 99, so the hue fraction m / 60 and the saturation s / 99 share one integer
    // division. p, q and t stay within 0..v, so every level indexes FromLevel within 0..99.
    const int p = v - s * v * (60 - m) / 5940;
    const int q = v - s * v * m / 5940;
    const int t = v - s * v / 99;
    // The sector h / 60 picks the channel order. For h 0, s 99, v 99: m is 0 and p = t = 0, so the
    // result is 99, 0, 0, which FromLevel turns into 255, 0, 0.
    switch (h / 60) {
        case 0:
            r = v, g = p, b = t;
            break;
        case 1:
            r = q, g = v, b = t;
            break;
        case 2:
            r = t, g = v, b = p;
            break;
        case 3:
            r = t, g = q, b = v;
            break;
        case 4:
            r = p, g = t, b = v;
            break;
        default:
            r = v, g = t, b = q;
            break;
    }
}

RGB RGBFromHSV(HSV c) {
    int r, g, b;
    LevelsFromHSV(c, r, g, b);
    const auto& up = FromLevel();
    return {up[r], up[g], up[b]};
}

// Bytes per pixel of the accepted colour formats; the operations touch the
// first three (blue, green, red) only.
int PixelStep(const Raster& raster) {
    // For ie32RGB the fourth byte is stepped over and left unchanged.
    return raster.Format() == PixelFormat::ie32RGB ? 4 : 3;
}

}  // namespace

HSV RGBToHSV(RGB c) {
    const auto& level = ToLevel();
    return HSVFromLevels(level[c.r], level[c.g], level[c.b]);
}

RGB HSVToRGB(HSV c) {
    return RGBFromHSV(c);
}

void HSVvar(Raster& raster, int dHue, int dSaturation, int dValue) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie24RGB, PixelFormat::ie32RGB});
    const auto shifted = [&](int r, int g, int b, int dS) {
        HSV c = HSVFromLevels(r, g, b);
        return RGBFromHSV({c.h + dHue, c.s + dS, c.v + dValue});
    };

    // The result depends on the three 0..99 levels only (and on whether the
    // pixel is grey), so large images go through a table of every level
    // triple; small ones are cheaper pixel by pixel. Both give the same bytes.
    const long long pixels = static_cast<long long>(raster.Width()) * raster.Height();
    std::vector<RGB> table;
    // The table holds 1,000,000 entries, one per level triple, so it is built only when the image
    // has more pixels than that. Its rows are split over the worker pool.
    if (pixels > 1000000) {
        table.resize(100 * 100 * 100);
        ParallelFor(100, [&](int begin, int end) {
            for (int r = begin; r < end; ++r)
                for (int g = 0; g < 100; ++g)
                    for (int b = 0; b < 100; ++b) table[(r * 100 + g) * 100 + b] = shifted(r, g, b, dSaturation);
        });
    }
    // Grey pixels keep zero saturation when the hue stays.
    std::array<RGB, 100> grey;
    // A grey pixel has s 0 and h 0. With the hue unchanged, adding dSaturation would tint it red,
    // so its saturation stays 0. Once the hue moves, the shift is applied.
    for (int v = 0; v < 100; ++v) grey[v] = shifted(v, v, v, dHue == 0 ? 0 : dSaturation);

    const auto& level = ToLevel();
    const int step = PixelStep(raster), width = raster.Width();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = raster.Row(y);
            for (int x = 0; x < width; ++x, p += step) {
                RGB c;
                // Equal bytes mark a grey pixel, and its single level indexes the grey table.
                if (p[0] == p[1] && p[1] == p[2]) {
                    c = grey[level[p[0]]];
                } else {
                    const int r = level[p[2]], g = level[p[1]], b = level[p[0]];
                    c = table.empty() ? shifted(r, g, b, dSaturation) : table[(r * 100 + g) * 100 + b];
                }
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
            }
        }
    });
}

void Colorize(Raster& raster, int hue, int saturation, double luminosity) {
    if (raster.Empty()) return;
    EnsureFormat(raster, {PixelFormat::ie8p, PixelFormat::ie24RGB});
    // The grey level here is 0..99 (divisor 256), so 100 results cover every pixel.
    std::array<RGB, 100> result;
    // With luminosity 1.1, grey 50 gives value 55. Grey 99 gives 108.9, truncated to 108 and held
    // at 99, so light tones reach full value.
    for (int grey = 0; grey < 100; ++grey)
        result[grey] =
            RGBFromHSV({hue, saturation, static_cast<int>(std::clamp<long long>(Trunc(luminosity * grey), 0, 99))});
    // White gives (21 + 71 + 8) x 255 / 256 = 99.6, truncated to 99, so every pixel indexes the
    // 100 results.
    const auto tone = [&](int r, int g, int b) { return result[(21 * r + 71 * g + 8 * b) / 256]; };

    // A palette image has only its palette entries recoloured; its indices stay, and the pixel
    // loop is not reached.
    if (raster.Format() == PixelFormat::ie8p) {
        for (RGB& c : raster.palette) c = tone(c.r, c.g, c.b);
        return;
    }
    const int width = raster.Width();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = raster.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const RGB c = tone(p[2], p[1], p[0]);
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
            }
        }
    });
}

}  // namespace mirovane
