/*
 * Checks EstimateJpegQuality, which reads a JPEG's quantisation tables and returns the quality
 * they imply, and shows ApplyImageProperties using that estimate. Test files come from libjpeg,
 * encoded in memory at a known quality, or from hand-built marker streams made of DQT segments, so
 * that each table rule can be checked on its own. Every file is first written into the fixture's
 * temporary folder and then estimated, and unusable input must raise ImageError.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/batch/encoding.h"
#include "core/common/errors.h"
#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

class JpegQualityTest : public ::testing::Test {
protected:
    // Writes a file of that name in the folder and gives its path.
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = tmp_.Path(name);
        testing::WriteBytes(path, bytes);
        return path;
    }

    testing::TempFolder tmp_;
};

// A JPEG straight from libjpeg: a small gradient, colour or grey, optionally
// with an APP1 segment holding `app1`.
std::vector<uint8_t> EncodeJpeg(int quality, bool colour, bool baseline, const std::vector<uint8_t>& app1 = {}) {
    // libjpeg's memory destination allocates buffer; the bytes are copied out before
    // jpeg_destroy_compress, and the buffer is then released with free.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jerr.emit_message = [](j_common_ptr, int) {};  // coarse-table cautions at low quality
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const int width = 32, height = 24;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // With the baseline flag, table entries are limited to 8 bits; without it, low qualities can
    // produce 16-bit tables.
    jpeg_set_quality(&cinfo, quality, baseline ? TRUE : FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline,
    // which is why this call sits here.
    if (!app1.empty()) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    std::vector<uint8_t> row(width * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // A diagonal gradient: for example, on scanline 1, byte 2 is 2*5 + 1*9 = 19, and values
        // wrap at 256.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5 + cinfo.next_scanline * 9);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return bytes;
}

TEST_F(JpegQualityTest, AgreesWithTheQualityLibjpegWasAskedFor) {
    // Baseline tables clip at 255, which hides the scale below about 25;
    // the extended (16-bit) tables keep it all the way down.
    for (int quality = 10; quality <= 100; ++quality)
        for (const bool colour : {true, false})
            for (const bool baseline : {true, false}) {
                if (baseline && quality < 25) continue;
                SCOPED_TRACE(::testing::Message()
                             << "quality " << quality << " colour " << colour << " baseline " << baseline);
                const std::string path = WriteBytes("q.jpg", EncodeJpeg(quality, colour, baseline));
                // Allows one either side, for rounding when a table is mapped back to a quality.
                EXPECT_NEAR(EstimateJpegQuality(path), quality, 1);
            }
}

TEST_F(JpegQualityTest, EmbeddedThumbnailDoesNotStandInForTheImage) {
    // An EXIF segment carrying a low-quality thumbnail, end marker and all,
    // ahead of the image's own tables.
    const std::vector<uint8_t> thumbnail = EncodeJpeg(20, true, true);
    // The APP1 payload carries a whole quality-20 JPEG with its own tables and end marker; the
    // estimate must come from the outer image's tables and give 92.
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
    const std::string path = WriteBytes("camera.jpg", EncodeJpeg(92, true, true, exif));
    EXPECT_NEAR(EstimateJpegQuality(path), 92, 1);
}

TEST_F(JpegQualityTest, QualityHundredKeepsTheSourceEstimate) {
    const std::string path = WriteBytes("source.jpg", EncodeJpeg(85, true, true));
    Settings settings;
    settings.SetSettingText("jpgquality", "100");
    WorkImage image;
    image.raster() = Raster(4, 4, PixelFormat::ie24RGB);
    // With jpgquality at 100, the JPEG quality takes the estimated source quality, about 85 here.
    ApplyImageProperties(image, settings, EstimateJpegQuality(path));
    EXPECT_NEAR(image.params.jpegQuality, 85, 1);
}

// Hand-made marker streams.
std::vector<uint8_t> Dqt(int id, bool sixteenBit, const std::vector<int>& zigzagValues) {
    // The length counts its own two bytes, the one-byte precision and id field, and 64 entries of
    // one or two bytes: 67 for 8-bit tables and 131 for 16-bit ones. A high nibble of 1 in that
    // field marks 16-bit entries.
    std::vector<uint8_t> s = {0xFF, 0xDB};
    const int length = 2 + 1 + 64 * (sixteenBit ? 2 : 1);
    s.push_back(static_cast<uint8_t>(length >> 8));
    s.push_back(static_cast<uint8_t>(length & 0xFF));
    s.push_back(static_cast<uint8_t>((sixteenBit ? 0x10 : 0) | id));
    for (int v : zigzagValues) {
        if (sixteenBit) s.push_back(static_cast<uint8_t>(v >> 8));
        s.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return s;
}

// The IJG luminance table in zig-zag order, times `factor`: quality 50 at
// factor 1, quality 25 at factor 2.
std::vector<int> Luminance(int factor) {
    const int zz[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                        26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                        56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                        95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
    std::vector<int> v(zz, zz + 64);
    for (int& x : v) x *= factor;
    return v;
}

// Puts the start marker first and appends the parts in order; no end marker is added unless a part
// holds one.
std::vector<uint8_t> Stream(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> s = {0xFF, 0xD8};
    for (const auto& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
}

TEST_F(JpegQualityTest, TableRules) {
    const std::vector<uint8_t> eoi = {0xFF, 0xD9};
    const std::vector<int> ones(64, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    };
    // Twenty id-0 tables in a row: the first fifteen at quality 50 and the last five at double the
    // values. A result of 50 shows that only the first fifteen are read.
    std::vector<uint8_t> capped = {0xFF, 0xD8};
    for (int i = 0; i < 20; ++i) {
        const auto t = Dqt(0, false, Luminance(i < 15 ? 1 : 2));
        capped.insert(capped.end(), t.begin(), t.end());
    }
    // In "mean is truncated", the ones table (100) and the doubled table (25) average 62.5, and 62
    // is expected.
    const Case cases[] = {
        {"standard table is quality 50", Stream({Dqt(0, false, Luminance(1))}), 50},
        {"16-bit table", Stream({Dqt(0, true, Luminance(2))}), 25},
        {"all ones is 100", Stream({Dqt(0, true, ones)}), 100},
        {"mean is truncated", Stream({Dqt(0, false, ones), Dqt(0, false, Luminance(2))}), 62},
        {"tables other than 0 and 1 ignored", Stream({Dqt(2, false, ones), Dqt(0, false, Luminance(1))}), 50},
        {"nothing after the end marker", Stream({Dqt(0, false, Luminance(1)), eoi, Dqt(0, false, ones)}), 50},
        {"at most fifteen tables", capped, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EstimateJpegQuality(WriteBytes("t.jpg", c.bytes)), c.expected);
    }
}

TEST_F(JpegQualityTest, UnusableFilesRaise) {
    std::vector<uint8_t> truncated = Stream({Dqt(0, false, Luminance(1))});
    // Cut to 30 bytes, inside the 64 table entries that begin at byte 7.
    truncated.resize(30);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"not a JPEG", png},
        {"no tables", Stream({{0xFF, 0xD9}})},
        {"only other table ids", Stream({Dqt(3, false, Luminance(1))})},
        {"table cut short", truncated},
        {"zero segment length", Stream({{0xFF, 0xE1, 0x00, 0x00, 0x12}})},
    };
    // Each of these, along with a missing path and a folder, must raise ImageError.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(EstimateJpegQuality(WriteBytes("bad.jpg", bytes)), ImageError);
    }
    EXPECT_THROW(EstimateJpegQuality(tmp_.Path("missing.jpg")), ImageError);
    EXPECT_THROW(EstimateJpegQuality(tmp_.Path().string()), ImageError);  // a folder
}

}  // namespace
}  // namespace mirovane
