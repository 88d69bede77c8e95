// WebP, HEIF and AVIF read and written; XMP and the EXIF pixel dimensions
// carried through a save in every format that holds metadata.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>

#include "core/codecs/codec_fixture.h"
#include "core/common/errors.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// Each case pairs a file name, whose extension picks the codec, with the format that both
// extension and content detection must report; the test-name generator drops the "p." prefix, so
// "p.webp" yields "webp".
struct FormatCase {
    const char* name;
    FileFormat format;
};

class PhotoFormats : public ::testing::TestWithParam<FormatCase> {};

// The raster is saved at lossy quality 90, so the check is a mean error under 6 rather than exact
// pixels.
TEST_P(PhotoFormats, RoundTripKnownByExtensionAndByContent) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().name);
    IOParams params;
    params.lossyQuality = 90;
    const Raster original = Smooth(64, 48);
    Save(path, original, params);
    EXPECT_EQ(FormatFromExtension(path), GetParam().format);
    EXPECT_EQ(DetectFormat(path), GetParam().format);

    const WorkImage back = Load(path);
    EXPECT_EQ(back.params.fileFormat, GetParam().format);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    EXPECT_LT(MeanError(original, back.raster()), 6.0);

    // Under a name that says nothing, the content decides.
    const std::string renamed = tmp.Path("no_extension.img");
    // The copy's ".img" name maps to no format, so only DetectFormat, which reads the bytes, can
    // pick the decoder passed to LoadImage.
    std::filesystem::copy_file(path, renamed);
    WorkImage byContent;
    LoadImage(renamed, byContent, DetectFormat(renamed));
    EXPECT_EQ(byContent.Width(), 64);
}

TEST_P(PhotoFormats, TransparencyIsKept) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().name);
    Raster raster = Smooth(32, 16);
    raster.CreateAlpha(255);
    // The left 16 columns become fully transparent and the right 16 stay opaque.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) raster.AlphaRow(y)[x] = 0;
    // The opaque flag is cleared by hand after writing alpha through AlphaRow, as the other tests
    // here do after such writes.
    raster.SetAlphaFullyOpaque(false);
    IOParams params;
    params.lossyQuality = 90;
    Save(path, raster, params);
    const Raster back = Load(path).raster();
    ASSERT_TRUE(back.HasAlpha());
    // Both samples sit 12 columns from the edge at x = 16, and the bounds leave room for lossy
    // coding of the alpha plane.
    EXPECT_LT(back.AlphaRow(8)[4], 16);
    EXPECT_GT(back.AlphaRow(8)[28], 240);
}

TEST_P(PhotoFormats, DamagedFilesRaiseImageErrors) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().name);
    Save(path, Smooth(64, 48));
    std::string bytes = ReadBytes(path);
    // Only the first third of the file is kept, and the decoder must report this as an ImageError.
    WriteBytes(path, bytes.substr(0, bytes.size() / 3));
    WorkImage image;
    EXPECT_THROW(LoadImage(path, image), ImageError);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PhotoFormats,
                         ::testing::Values(FormatCase{"p.webp", FileFormat::WEBP},
                                           FormatCase{"p.heic", FileFormat::HEIF},
                                           FormatCase{"p.avif", FileFormat::AVIF}),
                         [](const auto& info) { return std::string(info.param.name).substr(2); });

// An XMP packet with a rating of 4 and the subject keywords "harbour" and "dusk"; the test looks
// for these two pieces in the text it reads back.
const char* const kXmp =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:Rating=\"4\">"
    "<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>dusk</rdf:li></rdf:Bag></dc:subject>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Decodes the blob with exiv2 and returns the tag as a long, or -1 when it is absent, so a missing
// tag cannot pass as 24 or 18.
long ExifValue(const std::vector<uint8_t>& blob, const char* key) {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, blob.data(), static_cast<uint32_t>(blob.size()));
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? -1 : it->toLong();
}

class MetadataCarriers : public ::testing::TestWithParam<const char*> {};

// A picture that was 64 x 48 with EXIF saying so, written at 24 x 18.
TEST_P(MetadataCarriers, XmpKeptAndExifPixelDimensionsFollowTheOutput) {
    TempFolder tmp;
    IOParams params;
    params.exif.present = true;
    params.exif.orientation = 1;
    {
        // The blob states the source size of 64 x 48; the writer must keep its other tags but
        // rewrite both dimensions to the saved 24 x 18.
        Exiv2::ExifData exif;
        exif["Exif.Photo.PixelXDimension"] = uint32_t{64};
        exif["Exif.Photo.PixelYDimension"] = uint32_t{48};
        exif["Exif.Image.Make"] = "Mirovane test camera";
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        params.exif.blob.assign(blob.begin(), blob.end());
    }
    params.xmp = kXmp;
    const std::string path = tmp.Path(GetParam());
    Save(path, Smooth(24, 18), params);

    // The metadata is read back through Load, so it is the full decode path that has to return XMP
    // and EXIF.
    const IOParams back = Load(path).params;
    EXPECT_NE(back.xmp.find("<rdf:li>harbour</rdf:li>"), std::string::npos) << back.xmp;
    EXPECT_NE(back.xmp.find("xmp:Rating=\"4\""), std::string::npos);
    ASSERT_TRUE(back.exif.present);
    EXPECT_EQ(ExifValue(back.exif.blob, "Exif.Photo.PixelXDimension"), 24);
    EXPECT_EQ(ExifValue(back.exif.blob, "Exif.Photo.PixelYDimension"), 18);
}

INSTANTIATE_TEST_SUITE_P(Formats, MetadataCarriers, ::testing::Values("m.jpg", "m.png", "m.tif", "m.webp", "m.heic"));

}  // namespace
}  // namespace mirovane
