// Files that declare more picture than they hold, or more work than any
// photograph needs: refused before memory is taken, with a reason.
#include <gtest/gtest.h>

#include <functional>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "support/hostile_files.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// Lowers the memory budget for one test, so that small files can show it.
struct Budget {
    explicit Budget(uint64_t bytes) { SetMemoryBudget(bytes); }
    ~Budget() { SetMemoryBudget(uint64_t{1} << 30); }
};

struct Hostile {
    const char* name;
    const char* file;
    std::function<Bytes()> make;
    uint64_t budget;     // 0: the default one
    const char* reason;  // part of the error text
};

const Hostile kHostile[] = {
    {"PngDataCannotFillItsSize", "claim.png", [] { return PngClaiming(20000, 12000, 100); }, 0, "cannot hold"},
    {"Png16BitAlphaOverTheBudget", "deep.png", [] { return ZeroPng(600, 600, 16, 6); }, 2 << 20, "budget"},
    {"InterlacedPngWithAlphaCountsItsBuffer", "inter.png", [] { return ZeroPng(400, 400, 8, 6, true); }, 1 << 20,
     "budget"},
    {"ProgressiveJpegClaimingHugeSize", "claim.jpg", [] { return JpegClaiming(15000, 15000, true); }, 0, "cannot hold"},
    {"BaselineJpegClaimingHugeSize", "base.jpg", [] { return JpegClaiming(15000, 15000, false); }, 0, "cannot hold"},
    // The coefficient buffer of a progressive file counts: 2 bytes a sample.
    {"ProgressiveJpegCoefficientsOverTheBudget", "coef.jpg", [] { return SmallJpeg(512, 512, true, true); },
     512 * 512 * 2, "budget"},
    {"JpegWithThousandsOfScans", "scans.jpg", [] { return JpegWithScans(16, 16, 631); }, 0, "scans"},
    {"JpegCutShortAndClosed", "cut.jpg", [] { return JpegCutShort(SmallJpeg(256, 256, false, false)); }, 0,
     "Corrupt JPEG data"},
    {"ProgressiveJpegCutShortAndClosed", "pcut.jpg", [] { return JpegCutShort(SmallJpeg(256, 256, false, true)); }, 0,
     "damaged JPEG"},
    {"TiffStripsAllAtTheSameBytes", "alias.tif", [] { return TiffWithAliasedStrips(16000, 15000); }, 0, "cannot hold"},
    {"Jp2OverTheBudget", "claim.jp2", [] { return Jp2Claiming(SmallJp2(), 2000, 2000); }, 64 << 20, "budget"},
    {"GifScreenOverTheBudget", "screen.gif", [] { return GifWithHugeScreen(4000, 4000); }, 8 << 20, "budget"},
    {"RleBmpOverTheBudget", "rle.bmp", [] { return RleBmpEndingAtOnce(4000, 4000); }, 8 << 20, "budget"},
};

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, IsRefusedWithItsReason) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().file);
    WriteBytes(path, GetParam().make());
    Budget budget(GetParam().budget ? GetParam().budget : uint64_t{1} << 30);
    WorkImage image;
    try {
        LoadImage(path, image);
        ADD_FAILURE() << "loaded " << image.Width() << " x " << image.Height();
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// The same kinds of file at honest sizes load: the guards leave real files alone.
TEST(HostileInput, HonestFilesOfTheSameKindsLoad) {
    TempFolder tmp;
    const struct {
        const char* file;
        Bytes bytes;
    } files[] = {
        {"deep.png", ZeroPng(600, 600, 16, 6)},      {"inter.png", ZeroPng(400, 400, 8, 6, true)},
        {"p.jpg", SmallJpeg(512, 512, true, true)},  {"scans.jpg", JpegWithScans(16, 16, 400)},
        {"screen.gif", GifWithHugeScreen(400, 300)}, {"rle.bmp", RleBmpEndingAtOnce(400, 300)},
    };
    for (const auto& f : files) {
        WriteBytes(tmp.Path(f.file), f.bytes);
        WorkImage image;
        EXPECT_NO_THROW(LoadImage(tmp.Path(f.file), image)) << f.file;
        EXPECT_FALSE(image.Empty()) << f.file;
    }
}

}  // namespace
}  // namespace mirovane
