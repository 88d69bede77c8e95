// The caption tokens filled from a photo's EXIF block and comment, read
// from real files whose metadata exiv2 wrote.
#include "core/imageops/text/caption_exif.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <exiv2/exiv2.hpp>

#include "core/codecs/image_io.h"
#include "core/imageops/effects_fixtures.h"
#include "support/temp_folder.h"

namespace mirovane {
namespace {

using Tags = std::vector<std::pair<const char*, std::string>>;

// The UTF-16 little-endian bytes of `text` (ASCII and Latin-1 letters given
// as UTF-8), as exiv2 reads a byte tag: decimal numbers.
std::string Utf16Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += std::to_string(c & 0xFF) + " " + std::to_string(c >> 8) + " ";
    return out + "0 0";
}

// A small JPEG with the given EXIF tags and JPEG comment, loaded back.
IOParams Photo(const testing::TempFolder& tmp, const Tags& tags, const std::string& comment) {
    const std::string path = tmp.Path("photo.jpg");
    WorkImage image;
    image.raster() = testing::Solid(16, 16, {90, 120, 150});
    SaveImage(path, image, FileFormat::JPEG);
    // The ExifData is built fresh, so it replaces any EXIF that SaveImage wrote: the photo holds
    // the Make entry plus the case's tags. With no tags, the block still holds Make.
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
    file->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Test camera";
    for (const auto& [key, value] : tags) exif[key] = value;
    file->setExifData(exif);
    // An empty comment writes no JPEG comment at all, which is how the "missing tags" case gets an
    // empty [Comment].
    if (!comment.empty()) file->setComment(comment);
    file->writeMetadata();
    WorkImage loaded;
    LoadImage(path, loaded);
    return loaded.params;
}

TEST(CaptionExifTokens, FilledFromThePhoto) {
    // Worked values: 28/10 shows as f/2.8 and 42/10 as 4.2 mm, while 10/2500 reduces to 1/250 s.
    // The latitude is 48 + 51/60 + 24/3600 = 48.856667 and the longitude is 2 + 21/60 + 3/3600 =
    // 2.350833, both at six decimals.
    const Tags full = {
        {"Exif.Photo.FNumber", "28/10"},
        {"Exif.Photo.FocalLength", "42/10"},
        {"Exif.Photo.ExposureTime", "10/2500"},
        {"Exif.Photo.ExposureProgram", "3"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 24/1"},
        {"Exif.GPSInfo.GPSLongitudeRef", "E"},
        {"Exif.GPSInfo.GPSLongitude", "2/1 21/1 3/1"},
        {"Exif.Photo.UserComment", "charset=Ascii Hello world  "},
        {"Exif.Image.XPComment", Utf16Bytes(u"Gr\u00fc\u00dfe")},
    };
    // The same magnitudes are used under each pair of references: 33 + 52/60 + 0.5/3600 =
    // 33.866806 and 151 + 12/60 + 36/3600 = 151.21. An S or W reference makes that coordinate
    // negative.
    const auto gps = [](const char* latRef, const char* longRef) {
        return Tags{{"Exif.GPSInfo.GPSLatitudeRef", latRef},
                    {"Exif.GPSInfo.GPSLatitude", "33/1 52/1 1/2"},
                    {"Exif.GPSInfo.GPSLongitudeRef", longRef},
                    {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 36/1"}};
    };
    struct Case {
        const char* name;
        Tags tags;
        std::string comment, text, expected;
    };
    // Exposure program codes follow EXIF: 1 is Manual, 2 Normal program, 3 Aperture priority.
    // Times of a second or more print as decimals, so 5/2 gives 2.5 s. A zero denominator empties
    // its token, and one inside the latitude empties [GPSCoord] and [GPSLatDeg] alike.
    const Case cases[] = {
        {"f-number", full, "", "[FNumber]", "f/2.8"},
        {"any letter case, inside other words", full, "", "at [fnumber], [FOCALLENGTH]!", "at f/2.8, 4.2 mm!"},
        {"exposure time below a second, reduced", full, "", "x[ExposureTime]y", "x1/250 sy"},
        {"exposure program", full, "", "[ExposureProgram]", "Aperture priority"},
        {"GPS, north and east", full, "", "[GPSCoord] | [GPSLatDeg] | [GPSLongDeg]",
         "48.856667, 2.350833 | 48.856667 | 2.350833"},
        {"user comment without its code and trailing blanks", full, "", "<[UserComment]>", "<Hello world>"},
        {"Windows comment", full, "", "[XPComment]", "Gr\u00fc\u00dfe"},
        {"JPEG comment", full, "Seen from the bridge", "[Comment]", "Seen from the bridge"},
        {"first occurrence only", full, "", "[FNumber] [fnumber]", "f/2.8 [fnumber]"},
        {"whole numbers and long times",
         {{"Exif.Photo.FNumber", "8/1"},
          {"Exif.Photo.FocalLength", "50/1"},
          {"Exif.Photo.ExposureTime", "5/2"},
          {"Exif.Photo.ExposureProgram", "2"}},
         "",
         "[FNumber] [FocalLength] [ExposureTime] [ExposureProgram]",
         "f/8 50 mm 2.5 s Normal program"},
        {"two seconds, manual",
         {{"Exif.Photo.ExposureTime", "2/1"}, {"Exif.Photo.ExposureProgram", "1"}},
         "",
         "[ExposureTime] [ExposureProgram]",
         "2 s Manual"},
        {"GPS, south and east", gps("S", "E"), "", "[GPSCoord]", "-33.866806, 151.210000"},
        {"GPS, north and west", gps("N", "W"), "", "[GPSCoord]", "33.866806, -151.210000"},
        {"GPS, south and west", gps("S", "W"), "", "[GPSCoord]", "-33.866806, -151.210000"},
        {"missing tags",
         {},
         "",
         "[GPSCoord][GPSLatDeg][GPSLongDeg][FNumber][FocalLength][ExposureProgram]"
         "[ExposureTime][UserComment][XPComment][Comment]",
         ""},
        {"damaged rationals",
         {{"Exif.Photo.FNumber", "28/0"},
          {"Exif.Photo.ExposureTime", "0/0"},
          {"Exif.GPSInfo.GPSLatitudeRef", "N"},
          {"Exif.GPSInfo.GPSLatitude", "48/0 51/1 24/1"},
          {"Exif.GPSInfo.GPSLongitudeRef", "E"},
          {"Exif.GPSInfo.GPSLongitude", "2/1 21/1 3/1"}},
         "",
         "<[FNumber]|[ExposureTime]|[GPSCoord]|[GPSLatDeg]>",
         "<|||>"},
        {"Unicode user comment",
         {{"Exif.Photo.UserComment", "charset=Unicode Gr\u00fc\u00df dich"}},
         "",
         "[UserComment]",
         "Gr\u00fc\u00df dich"},
    };
    testing::TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same photo.jpg, so each case overwrites the previous one before it
        // is loaded back.
        const IOParams params = Photo(tmp, c.tags, c.comment);
        // The text, the EXIF caption values and the JPEG comment are passed separately, so
        // expansion needs no image.
        EXPECT_EQ(ExpandExifCaptionTokens(c.text, params.exif.captionTags, params.comment), c.expected);
    }
}

// A PNG chunk of `type` holding `data`, with its length and check sum.
std::string PngChunk(const std::string& type, const std::string& data) {
    // Follows the PNG chunk layout: a four-byte big-endian data length, the four-letter type, the
    // data, then a big-endian CRC-32.
    std::string chunk;
    for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>(data.size() >> shift & 0xFF);
    chunk += type + data;
    // The CRC covers the type and the data only, so it starts four bytes in, past the length
    // field.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
    for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>(crc >> shift & 0xFF);
    return chunk;
}

std::string Deflated(const std::string& text) {
    // compressBound is zlib's worst-case size for this input, and the buffer is then cut to the
    // size compress reports. The result is a zlib stream, the form a zTXt chunk stores.
    std::string out(compressBound(text.size()), '\0');
    uLongf size = out.size();
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

// This is a full image load, unlike LoadParameters' metadata read; the test requires both paths to
// find the comment.
IOParams Loaded(const std::string& path) {
    WorkImage image;
    LoadImage(path, image);
    return image.params;
}

TEST(CaptionExifTokens, PngTextComment) {
    struct Case {
        const char* name;
        std::string chunk;
        bool afterImageData;
    };
    // The tEXt payload is keyword, NUL, text. zTXt adds compression method byte 0 before the
    // deflated text. iTXt is keyword, NUL, flag 0, method 0, "en", NUL, empty translated keyword,
    // NUL: 14 bytes.
    const Case cases[] = {
        {"tEXt before the image data", PngChunk("tEXt", std::string("Comment\0", 8) + "Made in the test"), false},
        {"lower-case keyword after the image data", PngChunk("tEXt", std::string("comment\0", 8) + "Made in the test"),
         true},
        {"compressed", PngChunk("zTXt", std::string("Comment\0\0", 9) + Deflated("Made in the test")), true},
        {"international", PngChunk("iTXt", std::string("Comment\0\0\0en\0\0", 14) + "Made in the test"), false},
    };
    testing::TempFolder tmp;
    const std::string path = tmp.Path("c.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkImage image;
        image.raster() = testing::Solid(4, 4, {1, 2, 3});
        SaveImage(path, image, FileFormat::PNG);
        // The signature is 8 bytes and IHDR is 25 bytes (4 length, 4 type, 13 data, 4 CRC), so
        // offset 33 follows it. IEND carries no data and is the last 12 bytes.
        std::string bytes = testing::ReadBytes(path);
        // After the signature and the header chunk, or before the end chunk.
        bytes.insert(c.afterImageData ? bytes.size() - 12 : 8 + 25, c.chunk);
        testing::WriteBytes(path, bytes);
        // Both readers must accept the keyword in either letter case, and the lower-case
        // "[comment]" token must still match.
        for (const IOParams& params : {LoadParameters(path), Loaded(path)})
            EXPECT_EQ(ExpandExifCaptionTokens("[comment]", params.exif.captionTags, params.comment),
                      "Made in the test");
    }
}

}  // namespace
}  // namespace mirovane
