// Metadata never costs the picture: a part that exiv2 or an encoder refuses
// is left out and named, and everything else is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <exiv2/exiv2.hpp>

#include "core/codecs/codec_fixture.h"
#include "core/codecs/dropped_part.h"
#include "support/edited_photo.h"
#include "support/icc_profiles.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

bool HasKeyword(const IOParams& params, const std::string& keyword) {
    return std::any_of(params.iptc.begin(), params.iptc.end(),
                       [&](const IptcRecord& r) { return r.record == 2 && r.dataset == 25 && r.value == keyword; });
}

bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(MetadataFallback, AnXmpPacketTheToolkitRefusesIsLeftOutAndTheRestKept) {
    struct Case {
        const char* name;
        const char* packet;
        bool refused;
    };
    const Case cases[] = {{"duplicate property", kDuplicatePropertyXmp, true},
                          {"GIMP 2.8", kGimp28Xmp, true},
                          {"sound", kSoundXmp, false}};
    for (const Case& c : cases) {
        TempFolder tmp;
        ASSERT_NO_FATAL_FAILURE(WriteEditedPhoto(tmp.Path("edited.jpg"), c.packet));
        const WorkImage photo = Load(tmp.Path("edited.jpg"));
        ASSERT_TRUE(Mentions(photo.params.xmp, "LegacyIPTCDigest")) << c.name;
        for (const char* name : {"out.jpg", "out.png", "out.tif", "out.webp"}) {
            SCOPED_TRACE(std::string(c.name) + " " + name);
            const std::vector<DroppedPart> dropped = SaveImage(tmp.Path(name), photo, FileFormat::Unknown);
            const IOParams back = LoadParameters(tmp.Path(name));
            EXPECT_EQ(back.exif.dateTimeOriginal, "2019:05:06 07:08:09");
            // exiv2 keeps no IPTC data in a WebP file.
            EXPECT_EQ(HasKeyword(back, "harbour"), !Mentions(name, "webp"));
            if (!c.refused) {
                EXPECT_TRUE(dropped.empty());
                // Written as read, not as exiv2 would serialise it again.
                EXPECT_TRUE(Mentions(back.xmp, "photoshop:LegacyIPTCDigest=\"0123456789ABCDEF")) << back.xmp;
                continue;
            }
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_EQ(dropped[0].part, "XMP packet");
            EXPECT_TRUE(Mentions(dropped[0].reason, "exiv2 setXmpPacket")) << dropped[0].reason;
            EXPECT_TRUE(Mentions(dropped[0].reason, "Duplicate property")) << dropped[0].reason;
            EXPECT_FALSE(Mentions(back.xmp, "LegacyIPTCDigest"));
        }
    }
}

// A damaged EXIF block cannot be written. The XMP packet and the IPTC data,
// left out on the way to finding that, go back in.
TEST(MetadataFallback, OnlyThePartToBlameIsLeftOut) {
    TempFolder tmp;
    WorkImage image;
    image.raster() = Smooth(40, 30);
    image.params.exif.present = true;
    const uint8_t damaged[] = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};  // its directory lies past the end
    image.params.exif.blob.assign(damaged, damaged + sizeof damaged);
    image.params.iptc = {{2, 25, "harbour"}};
    image.params.xmp = kSoundXmp;
    for (const char* name : {"d.jpg", "d.png", "d.tif"}) {
        SCOPED_TRACE(name);
        const std::vector<DroppedPart> dropped = SaveImage(tmp.Path(name), image, FileFormat::Unknown);
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].part, "EXIF data");
        EXPECT_TRUE(Mentions(dropped[0].reason, "exiv2 ExifParser::decode: ")) << dropped[0].reason;
        const IOParams back = LoadParameters(tmp.Path(name));
        EXPECT_TRUE(HasKeyword(back, "harbour"));
        EXPECT_TRUE(Mentions(back.xmp, "LegacyIPTCDigest"));
        EXPECT_EQ(Load(tmp.Path(name)).Width(), 40);
    }
}

// sRGB's profile with the header's PCS illuminant moved off D50.
std::vector<uint8_t> ProfileWithD65Illuminant() {
    std::vector<uint8_t> p = SrgbProfile();
    const uint8_t d65[12] = {0x00, 0x00, 0xF3, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x16, 0xCC};
    std::copy(d65, d65 + 12, p.begin() + 68);
    return p;
}

// Hewlett-Packard's sRGB profile of 1998 (3144 bytes), embedded in many
// photos and pictures; libpng calls it a "known incorrect sRGB profile".
std::vector<uint8_t> HpSrgbProfile() {
    const std::string bytes = ReadBytes(MIROVANE_TEST_SUPPORT_DIR "/hp-srgb-1998.icc");
    return {bytes.begin(), bytes.end()};
}

// sRGB's profile padded past the size kept.
std::vector<uint8_t> HugeProfile() {
    std::vector<uint8_t> p = SrgbProfile();
    p.resize(5u << 20);
    const uint32_t size = static_cast<uint32_t>(p.size());
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return p;
}

TEST(MetadataFallback, AColourProfileAWriterWouldRefuseIsWrittenOrLeftOut) {
    struct Case {
        const char* name;
        std::vector<uint8_t> profile;
        const char* file;
        const char* reason;  // empty: the profile is written
    };
    const Case cases[] = {
        // libpng calls it an error; it is one a viewer copes with, and the
        // profile is written as the file had it.
        {"illuminant, PNG", ProfileWithD65Illuminant(), "p.png", ""},
        {"HP sRGB, PNG", HpSrgbProfile(), "s.png", ""},
        {"huge, JPEG", HugeProfile(), "h.jpg", "5 MB"},
        {"huge, PNG", HugeProfile(), "h.png", "5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        WorkImage image;
        image.raster() = Smooth(40, 30);
        image.params.iccProfile = c.profile;
        image.params.exif.present = true;
        image.params.exif.dateTimeOriginal = "2019:05:06 07:08:09";
        const std::string path = tmp.Path(c.file);
        const std::vector<DroppedPart> dropped = SaveImage(path, image, FileFormat::Unknown);
        const WorkImage back = Load(path);
        EXPECT_EQ(back.Width(), 40);
        EXPECT_EQ(back.params.exif.dateTimeOriginal, "2019:05:06 07:08:09");
        if (*c.reason == '\0') {
            EXPECT_TRUE(dropped.empty());
            EXPECT_FALSE(back.params.iccProfile.empty());
            continue;
        }
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].part, "colour profile");
        EXPECT_TRUE(Mentions(dropped[0].reason, c.reason)) << dropped[0].reason;
        EXPECT_GT(dropped[0].reason.size(), std::string(c.reason).size()) << "the library's words are missing";
        EXPECT_TRUE(back.params.iccProfile.empty());
    }
}

TEST(MetadataFallback, TheWarningNamesEveryPartOnce) {
    EXPECT_EQ(DroppedPartsWarning("out/a.jpg", {{"XMP packet", "exiv2 setXmpPacket: bad"}}),
              "out/a.jpg: warning: written without its XMP packet (exiv2 setXmpPacket: bad)");
    EXPECT_EQ(DroppedPartsWarning("a.png", {{"XMP packet", "x"}, {"colour profile", "y"}}),
              "a.png: warning: written without its XMP packet (x) and its colour profile (y)");
}

}  // namespace
}  // namespace mirovane
