// Shrink-on-load: a JPEG decoded already reduced (DCT scaling at 1/2 from
// 1.25 times the resizing stage's result, at 1/4 from twice) must end at
// the size the full decode gives, with pixels within 38 dB PSNR of the full
// decode's result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/codecs/image_io.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resizing.h"
#include "core/imageops/raster/dct_scale.h"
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

// The full decode and the reduced one, both through the resizing stage:
// whether the decode was reduced, and the PSNR between the two results.
struct Comparison {
    bool reduced;
    double psnr;
};

Comparison CompareWithFullDecode(const std::string& path, const Settings& settings) {
    const MinimumSize minimum = [&](int w, int h) { return ShrinkOnLoadMinimum(settings, w, h); };
    WorkImage full, fast, scratch;
    LoadImage(path, full);
    LoadImage(path, fast, FileFormat::Unknown, minimum);
    const bool reduced = fast.Width() < full.Width();
    EXPECT_EQ(fast.params.shrunkFromWidth, reduced ? full.Width() : 0) << path;
    EXPECT_EQ(fast.params.shrunkFromHeight, reduced ? full.Height() : 0) << path;
    ApplyResizing(full, scratch, settings);
    ApplyResizing(fast, scratch, settings);
    EXPECT_EQ(fast.Width(), full.Width()) << path;
    EXPECT_EQ(fast.Height(), full.Height()) << path;
    EXPECT_EQ(fast.params.shrunkFromWidth, 0);
    if (fast.Width() != full.Width() || fast.Height() != full.Height()) return {reduced, 0};
    return {reduced, Psnr(fast.raster(), full.raster())};
}

constexpr double kMinimumPsnr = 38.0;

struct ResizeCase {
    const char* method;
    const char* percentage;
    const char* width;
    const char* height;
    bool keepRatio;
    bool reduced;  // a reduced decode is still far enough above the result
};

Settings ResizeSettings(const ResizeCase& c) {
    Settings settings;
    settings.SetSettingText("ResizingMethod", c.method);
    settings.SetSettingText("percentage", c.percentage);
    settings.SetSettingText("resizewidth", c.width);
    settings.SetSettingText("resizeheight", c.height);
    settings.SetSettingChecked("keepratioaspect", c.keepRatio);
    return settings;
}

class ShrinkOnLoad : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ShrinkOnLoad, SameSizeAndCloseToTheFullDecode) {
    const ResizeCase c = GetParam();
    const Settings settings = ResizeSettings(c);
    testing::TempFolder folder;
    for (Raster (*photo)(int, int) : {&Landscape, &Facade}) {
        WorkImage original;
        original.raster() = photo(1600, 1200);
        original.params.jpegQuality = 92;
        const std::string path = (folder.Path() / "photo.jpg").string();
        SaveImage(path, original, FileFormat::JPEG);
        const Comparison result = CompareWithFullDecode(path, settings);
        EXPECT_EQ(result.reduced, c.reduced) << c.method << " " << c.percentage;
        EXPECT_GE(result.psnr, kMinimumPsnr) << c.method << " " << c.percentage;
    }
}

INSTANTIATE_TEST_SUITE_P(WholeImageModes, ShrinkOnLoad,
                         ::testing::Values(ResizeCase{"By Percentage", "50", "0", "0", false, false},
                                           ResizeCase{"By Percentage", "20", "0", "0", false, true},
                                           ResizeCase{"By Percentage", "80", "0", "0", false, false},
                                           ResizeCase{"By Percentage", "150", "0", "0", false, false},
                                           ResizeCase{"1/4x", "100", "0", "0", false, true},
                                           ResizeCase{"1/3x", "100", "0", "0", false, true},
                                           ResizeCase{"Downsize By Pixels", "100", "400", "400", true, true},
                                           ResizeCase{"Downsize By Pixels", "100", "300", "100", false, true},
                                           ResizeCase{"Downsize By Pixels", "100", "1500", "1000", false, false},
                                           // Just above each reduced decode's margin, and 1/8's range.
                                           ResizeCase{"By Percentage", "40", "0", "0", false, true},
                                           ResizeCase{"By Percentage", "13", "0", "0", false, true},
                                           ResizeCase{"By Percentage", "12", "0", "0", false, true},
                                           ResizeCase{"By Percentage", "6", "0", "0", false, true}));

// The reductions of a web export: fits into a square box and percentages.
const ResizeCase kWebReductions[] = {
    {"Downsize By Pixels", "100", "1600", "1600", true, true},
    {"Downsize By Pixels", "100", "1024", "1024", true, true},
    {"Downsize By Pixels", "100", "640", "640", true, true},
    {"By Percentage", "50", "0", "0", false, true},
    {"By Percentage", "25", "0", "0", false, true},
};

std::string CaseName(const ResizeCase& c) {
    return std::string(c.method) + " " +
           (c.keepRatio ? std::string(c.width) + "x" + c.height : c.percentage + std::string("%"));
}

// Every web reduction of every photo stays within the bound; the worst case
// is printed for the record.
void ExpectWebReductionsClose(const std::vector<std::string>& photos) {
    double worst = 1e9;
    std::string worstCase;
    for (const std::string& path : photos)
        for (const ResizeCase& c : kWebReductions) {
            const Comparison result = CompareWithFullDecode(path, ResizeSettings(c));
            EXPECT_GE(result.psnr, kMinimumPsnr) << path << " " << CaseName(c);
            if (result.reduced && result.psnr < worst) {
                worst = result.psnr;
                worstCase = path + " " + CaseName(c);
            }
        }
    if (!worstCase.empty()) std::cout << "worst PSNR " << worst << " dB: " << worstCase << "\n";
}

TEST(ShrinkOnLoadWebExport, CameraSizedPhotos) {
    testing::TempFolder folder;
    struct Photo {
        const char* name;
        Raster (*draw)(int, int);
        int width, height;
    } photos[] = {{"landscape.jpg", &Landscape, 4000, 3000}, {"facade.jpg", &Facade, 3000, 4000}};
    std::vector<std::string> paths;
    for (const Photo& p : photos) {
        WorkImage original;
        original.raster() = p.draw(p.width, p.height);
        original.params.jpegQuality = 90;
        paths.push_back((folder.Path() / p.name).string());
        SaveImage(paths.back(), original, FileFormat::JPEG);
    }
    ExpectWebReductionsClose(paths);
}

// The JPEG photographs of the real-file corpus (made by cameras and other
// programs), when it has been fetched.
TEST(ShrinkOnLoadWebExport, CorpusPhotos) {
    const char* home = std::getenv("HOME");
    const std::filesystem::path corpus = std::filesystem::path(home ? home : "") / ".cache" / "mirovane-corpus";
    std::error_code ec;
    if (!std::filesystem::is_directory(corpus, ec))
        GTEST_SKIP() << "no real-file corpus at " << corpus << " (scripts/fetch-corpus fills it)";
    std::vector<std::string> photos;
    for (auto it = std::filesystem::recursive_directory_iterator(corpus, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || FormatFromExtension(it->path().string()) != FileFormat::JPEG) continue;
        try {
            WorkImage probe;
            LoadImage(it->path().string(), probe);  // damaged files of the corpus are not photos
            if (std::max(probe.Width(), probe.Height()) >= 640) photos.push_back(it->path().string());
        } catch (const std::exception&) {
        }
    }
    if (photos.empty()) GTEST_SKIP() << "the corpus at " << corpus << " holds no JPEG photograph";
    std::sort(photos.begin(), photos.end());
    ExpectWebReductionsClose(photos);
}

// The decode each percentage of a 1600 x 1200 photo starts from, in eighths:
// 1/2 from 1.25 times the result, 1/4 from twice, 1/8 never.
TEST(ShrinkOnLoadMinimum, PicksTheSmallestDecodeFarEnoughAboveTheResult) {
    const struct {
        const char* percentage;
        int eighths;
    } cases[] = {{"70", 8}, {"41", 8}, {"40", 4}, {"20", 4}, {"13", 4}, {"12", 2}, {"6", 2}, {"2", 2}};
    for (const auto& c : cases) {
        Settings settings;
        settings.SetSettingText("ResizingMethod", "By Percentage");
        settings.SetSettingText("percentage", c.percentage);
        const auto [w, h] = ShrinkOnLoadMinimum(settings, 1600, 1200);
        const int eighths = w > 0 && h > 0 ? DctScaleFor(1600, 1200, w, h) : kDctScaleDenominator;
        EXPECT_EQ(eighths, c.eighths) << c.percentage << "%";
    }
}

// Modes that keep pixels where they are, pixel-exact filters and setting
// texts the stage will refuse all ask for the full picture; so do sizes no
// reduced scale covers.
TEST(ShrinkOnLoadMinimum, FullDecodeWhereReducingWouldChangeTheResult) {
    struct Case {
        const char* method;
        const char* sampling;
        const char* percentage;
        const char* width;
    } cases[] = {
        {"As Is", "Lanczos3", "100", "0"},         {"By Cropping", "Lanczos3", "100", "400"},
        {"By Frame", "Lanczos3", "100", "400"},    {"By Percentage", "None", "25", "0"},
        {"By Percentage", "ProjectBW", "25", "0"}, {"By Percentage", "Lanczos3", "70", "0"},
        {"By Percentage", "Lanczos3", "abc", "0"}, {"Downsize By Pixels", "Lanczos3", "100", "x"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.SetSettingText("ResizingMethod", c.method);
        settings.SetSettingText("SamplingMethod", c.sampling);
        settings.SetSettingText("percentage", c.percentage);
        settings.SetSettingText("resizewidth", c.width);
        const auto [w, h] = ShrinkOnLoadMinimum(settings, 1600, 1200);
        const bool fullSize = w <= 0 || h <= 0 || DctScaleFor(1600, 1200, w, h) == kDctScaleDenominator;
        EXPECT_TRUE(fullSize) << c.method << " / " << c.sampling << " asks for " << w << " x " << h;
    }
}

}  // namespace
}  // namespace mirovane
