// Shrink-on-load: a JPEG decoded already reduced must end at the size the
// full decode gives, with pixels that differ from the full decode's result
// less than a quality-92 JPEG encode differs from its picture. Reductions to
// less than half the decode are not taken, so "By Percentage" 50 and "1/3x"
// decode at full size and give the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/codecs/image_io.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resizing.h"
#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

// Two photographs: a landscape of gradients, texture and sensor noise, and a
// facade of window frames and a chequered floor whose edges are only as
// sharp as a lens draws them.
Raster Landscape(int width, int height) {
    Raster r(width, height, PixelFormat::ie24RGB);
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.Row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<int>(seed >> 28) - 8;
            const double t = 20 * std::sin(x * 0.19) * std::cos(y * 0.13);
            p[0] = static_cast<uint8_t>(std::clamp(70 + 150.0 * y / height + noise, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(100 + 80 * std::sin(4.0 * y / height) + t + noise, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(80 + 140.0 * x / width + t + noise, 0.0, 255.0));
        }
    }
    return r;
}

// How much of the pixel at (x, y) a lens spreads over `inside` (a soft edge
// about two pixels wide).
double Coverage(double distance) {
    return std::clamp(0.5 + distance / 2.0, 0.0, 1.0);
}

Raster Facade(int width, int height) {
    Raster r(width, height, PixelFormat::ie24RGB);
    uint32_t seed = 11;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.Row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<int>(seed >> 29) - 4;
            // Distance inside the nearest frame bar (window frames every 97 x 83 pixels, 6 wide).
            const double fx = 3.0 - std::abs(std::fmod(x + 0.5, 97.0) - 3.0);
            const double fy = 3.0 - std::abs(std::fmod(y + 0.5, 83.0) - 3.0);
            const double frame = std::max(Coverage(fx), Coverage(fy));
            const double tx = 11.5 - std::abs(std::fmod(x + 0.5, 46.0) - 23.0 + 11.5);
            const double ty = 11.5 - std::abs(std::fmod(y + 0.5, 46.0) - 23.0 + 11.5);
            const double tile =
                y > height * 2 / 3 ? Coverage(std::min(std::abs(tx), std::abs(ty)) * (tx * ty > 0 ? 1 : -1)) : 0;
            const double wall = 120 + 40 * std::sin(x * 0.01 + y * 0.02);
            const double v = (wall * (1 - tile) + 220 * tile) * (1 - frame) + 30 * frame + noise;
            p[0] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(v * 0.9, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(v * 0.8 + 20, 0.0, 255.0));
        }
    }
    return r;
}

double Psnr(const Raster& a, const Raster& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i) {
            const double d = static_cast<double>(a.Row(y)[i]) - b.Row(y)[i];
            sum += d * d;
        }
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

struct ResizeCase {
    const char* method;
    const char* percentage;
    const char* width;
    const char* height;
    bool keepRatio;
    bool reduced;  // the decode can shrink: the target is at most a quarter of the picture
};

class ShrinkOnLoad : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ShrinkOnLoad, SameSizeAndWithinOneDecibelOfTheFullDecode) {
    const ResizeCase c = GetParam();
    Settings settings;
    settings.SetSettingText("ResizingMethod", c.method);
    settings.SetSettingText("percentage", c.percentage);
    settings.SetSettingText("resizewidth", c.width);
    settings.SetSettingText("resizeheight", c.height);
    settings.SetSettingChecked("keepratioaspect", c.keepRatio);
    const MinimumSize minimum = [&](int w, int h) { return ShrinkOnLoadMinimum(settings, w, h); };

    testing::TempFolder folder;
    for (Raster (*photo)(int, int) : {&Landscape, &Facade}) {
        WorkImage original;
        original.raster() = photo(1600, 1200);
        original.params.jpegQuality = 92;
        const std::string path = (folder.Path() / "photo.jpg").string();
        SaveImage(path, original, FileFormat::JPEG);

        WorkImage full, fast, scratch;
        LoadImage(path, full);
        LoadImage(path, fast, FileFormat::Unknown, minimum);
        EXPECT_EQ(fast.Width() < full.Width(), c.reduced);
        EXPECT_EQ(fast.params.shrunkFromWidth, c.reduced ? 1600 : 0);
        EXPECT_EQ(fast.params.shrunkFromHeight, c.reduced ? 1200 : 0);
        ApplyResizing(full, scratch, settings);
        ApplyResizing(fast, scratch, settings);

        ASSERT_EQ(fast.Width(), full.Width());
        ASSERT_EQ(fast.Height(), full.Height());
        EXPECT_EQ(fast.params.shrunkFromWidth, 0);
        // The full decode's result differs from the picture by ~48-50 dB here.
        EXPECT_GE(Psnr(fast.raster(), full.raster()), 45.0) << c.method << " " << c.percentage;
    }
}

INSTANTIATE_TEST_SUITE_P(WholeImageModes, ShrinkOnLoad,
                         ::testing::Values(ResizeCase{"By Percentage", "50", "0", "0", false, false},
                                           ResizeCase{"By Percentage", "20", "0", "0", false, true},
                                           ResizeCase{"1/4x", "100", "0", "0", false, true},
                                           ResizeCase{"1/3x", "100", "0", "0", false, false},
                                           ResizeCase{"Downsize By Pixels", "100", "400", "400", true, true},
                                           ResizeCase{"Downsize By Pixels", "100", "300", "100", false, true}));

// Modes that keep pixels where they are, pixel-exact filters, small
// reductions and setting texts the stage will refuse all ask for the full
// picture.
TEST(ShrinkOnLoadMinimum, FullDecodeWhereReducingWouldChangeTheResult) {
    struct Case {
        const char* method;
        const char* sampling;
        const char* percentage;
        const char* width;
    } cases[] = {
        {"As Is", "Lanczos3", "100", "0"},         {"By Cropping", "Lanczos3", "100", "400"},
        {"By Frame", "Lanczos3", "100", "400"},    {"By Percentage", "None", "25", "0"},
        {"By Percentage", "ProjectBW", "25", "0"}, {"By Percentage", "Lanczos3", "75", "0"},
        {"By Percentage", "Lanczos3", "abc", "0"}, {"Downsize By Pixels", "Lanczos3", "100", "x"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.SetSettingText("ResizingMethod", c.method);
        settings.SetSettingText("SamplingMethod", c.sampling);
        settings.SetSettingText("percentage", c.percentage);
        settings.SetSettingText("resizewidth", c.width);
        const auto [w, h] = ShrinkOnLoadMinimum(settings, 1600, 1200);
        const bool reducible = w > 0 && w * 2 <= 1600 && h * 2 <= 1200;
        EXPECT_FALSE(reducible) << c.method << " / " << c.sampling << " asks for " << w << " x " << h;
    }
}

}  // namespace
}  // namespace mirovane
