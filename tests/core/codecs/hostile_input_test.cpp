// Files that declare more picture than they hold, or more work than any
// photograph needs: refused before memory is taken, with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "support/hostile_files.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// A file whose primary image is the identity-derived copy of `heif`'s one coded image.
Bytes HeifIdentity(const Bytes& heif) {
    return HeifWithItemType(HeifGrid(heif, 64, 64, 1, 1, 64, 64), "grid", "iden");
}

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
    // Text chunks declaring 2 GB are never allocated for: the file ends first.
    {"PngTextChunkOfTwoGigabytes", "text.png", [] { return PngWithHugeTextChunk("tEXt"); }, 0, "damaged PNG"},
    {"PngCompressedTextChunkOfTwoGigabytes", "ztext.png", [] { return PngWithHugeTextChunk("zTXt"); }, 0,
     "damaged PNG"},
    {"PngInternationalTextChunkOfTwoGigabytes", "itext.png", [] { return PngWithHugeTextChunk("iTXt"); }, 0,
     "damaged PNG"},
    // 1.3 MB of ICC segments against a metadata bound of 1 MB.
    // 63 x 63 tiles of 64 x 64 (a canvas of 4032 x 4032, 227 MB to decode)
    // behind a grid that states 64 x 64.
    {"HeifGridOverTheBudget", "grid.heic", [] { return HeifGrid(SmallHeif(64, 64, false), 64, 64, 63, 63, 64, 64); },
     64 << 20, "budget"},
    {"AvifGridOverTheBudget", "grid.avif", [] { return HeifGrid(SmallHeif(64, 64, true), 64, 64, 63, 63, 64, 64); },
     64 << 20, "budget"},
    // A coded image that states 64 x 64 and decodes at 256 x 256.
    {"HeifImageLargerThanItStates", "true.heic", [] { return HeifWithIspe(SmallHeif(256, 256, false), 64, 64); },
     512 << 10, "budget"},
    {"AvifImageLargerThanItStates", "true.avif", [] { return HeifWithIspe(SmallHeif(256, 256, true), 64, 64); },
     512 << 10, "budget"},
    // libheif decodes the source of an identity-derived image without asking
    // whether it is an image at all, and aborts the process when it is not.
    {"HeifIdentityOfAnItemThatIsNotAnImage", "iden.heic",
     [] { return HeifWithItemType(HeifIdentity(SmallHeif(64, 64, false)), "hvc1", "Exif"); }, 0, "not an image"},
    // Descriptions or locations that libheif reads otherwise than a plain
    // reading would: the sizes checked before decoding would not be the
    // ones decoded.
    {"HeifItemDescribedTwice", "twice.heic",
     [] { return HeifGrid(SmallHeif(64, 64, false), 64, 64, 1, 1, 64, 64, {{2, "Exif"}}); }, 0, "described twice"},
    {"HeifLocationsWithUnusualFieldSizes", "iloc.heic",
     [] { return HeifWithLocationFieldSizes(HeifGrid(SmallHeif(64, 64, false), 64, 64, 1, 1, 64, 64), 0x44, 0xF0); },
     0, "unusual sizes"},
    {"JpegIccSegmentsOverTheMetadataBound", "icc.jpg", [] { return JpegWithIccSegments(20); }, 8 << 20,
     "EXIF and ICC segments"},
};

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, IsRefusedWithItsReason) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().file);
    WriteBytes(path, GetParam().make());
    Budget budget(GetParam().budget ? GetParam().budget : uint64_t{1} << 30);
    const PeakMemory peak;
    WorkImage image;
    try {
        LoadImage(path, image);
        ADD_FAILURE() << "loaded " << image.Width() << " x " << image.Height();
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
    EXPECT_LT(peak.Growth(), uint64_t{128} << 20);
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
        {"deep.png", ZeroPng(600, 600, 16, 6)},
        {"inter.png", ZeroPng(400, 400, 8, 6, true)},
        {"p.jpg", SmallJpeg(512, 512, true, true)},
        {"scans.jpg", JpegWithScans(16, 16, 400)},
        {"screen.gif", GifWithHugeScreen(400, 300)},
        {"rle.bmp", RleBmpEndingAtOnce(400, 300)},
        {"grid.heic", HeifGrid(SmallHeif(64, 64, false), 64, 64, 2, 3, 192, 128)},
        {"grid.avif", HeifGrid(SmallHeif(64, 64, true), 64, 64, 2, 3, 192, 128)},
        {"iden.heic", HeifIdentity(SmallHeif(64, 64, false))},
    };
    for (const auto& f : files) {
        WriteBytes(tmp.Path(f.file), f.bytes);
        WorkImage image;
        EXPECT_NO_THROW(LoadImage(tmp.Path(f.file), image)) << f.file;
        EXPECT_FALSE(image.Empty()) << f.file;
    }
}

// A 2 GB file (sparse: it takes no disk) behind a header is read only as
// far as the header says: a wrong header is refused, a small picture loads
// from its first bytes, a header claiming the whole file is over the budget.
TEST(HostileInput, HugeFilesAreReadOnlyAsFarAsTheirHeaderSays) {
    TempFolder tmp;
    auto riffClaiming = [](Bytes webp, uint32_t size) {
        for (int i = 0; i < 4; ++i) webp[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        return webp;
    };
    const struct {
        const char* file;
        Bytes head;
        const char* reason;  // nullptr: loads
    } files[] = {
        {"junk.webp", riffClaiming({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 0x7FFFFFF0),
         "not a WebP file"},
        {"claim.webp", riffClaiming(SmallWebp(), 0x7FFFFFF0), "budget"},
        {"junk.bmp", {'B', 'M'}, "BMP"},
        {"tail.bmp", RleBmpEndingAtOnce(400, 300), nullptr},
    };
    for (const auto& f : files) {
        const std::string path = tmp.Path(f.file);
        WriteBytes(path, f.head);
        std::filesystem::resize_file(path, uint64_t{2} << 30);
        const PeakMemory peak;
        WorkImage image;
        try {
            LoadImage(path, image);
            EXPECT_EQ(f.reason, nullptr) << f.file << " loaded";
        } catch (const ImageError& e) {
            ASSERT_NE(f.reason, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(f.reason), std::string::npos) << e.what();
        }
        try {
            LoadParameters(path);
        } catch (const ImageError&) {
        }
        EXPECT_LT(peak.Growth(), uint64_t{128} << 20) << f.file;
    }
}

}  // namespace
}  // namespace mirovane
