// Embedded ICC profiles and CMYK sources end up as sRGB; a profile that was
// not applied stays with the pixels it describes.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <iterator>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/codecs/codec_fixture.h"
#include "support/icc_profiles.h"
#include "support/shell.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

// A profile with sRGB primaries (or grey) but a straight tone curve: a
// stored 128 means half the light, which sRGB writes as about 188.
std::vector<uint8_t> LinearProfile(bool grey) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE p;
    if (grey) {
        p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    } else {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
        cmsToneCurve* curves[3] = {linear, linear, linear};
        p = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    cmsFreeToneCurve(linear);
    return ProfileBytes(p);
}

void WritePngWithProfile(const std::string& path, bool grey, const std::vector<uint8_t>& icc) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 4, 2, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "linear", 0, icc.data(), static_cast<png_uint_32>(icc.size()));
    png_write_info(png, info);
    std::vector<uint8_t> row(grey ? 4 : 12, 128);
    for (int y = 0; y < 2; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(ColourManagement, EmbeddedProfilesAreAppliedOnLoad) {
    TempFolder tmp;
    for (bool grey : {false, true}) {
        const std::string path = tmp.Path(grey ? "g.png" : "c.png");
        WritePngWithProfile(path, grey, LinearProfile(grey));
        const WorkImage image = Load(path);
        EXPECT_EQ(image.raster().Format(), grey ? PixelFormat::ie8g : PixelFormat::ie24RGB);
        const RGB c = image.raster().PixelRGB(2, 1);
        EXPECT_NEAR(c.r, 188, 2) << "grey " << grey;
        EXPECT_NEAR(c.g, 188, 2);
        EXPECT_NEAR(c.b, 188, 2);
    }
}

TEST(ColourManagement, AnSrgbProfileLeavesThePixelsAsStored) {
    TempFolder tmp;
    WritePngWithProfile(tmp.Path("s.png"), false, SrgbProfile());
    EXPECT_EQ(Load(tmp.Path("s.png")).raster().PixelRGB(1, 1), (RGB{128, 128, 128}));
}

// A JPEG in CMYK (or YCCK) as Adobe applications write it: inverted values,
// 255 meaning no ink.
void WriteCmykJpeg(const std::string& path, bool ycck, const uint8_t (&pixels)[3][4],
                   const std::vector<uint8_t>& profile = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = 24;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!profile.empty()) jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned>(profile.size()));
    std::vector<uint8_t> row(24 * 4);
    for (int x = 0; x < 24; ++x)
        for (int c = 0; c < 4; ++c) row[4 * x + c] = pixels[x / 8][c];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

TEST(ColourManagement, AdobeCmykAndYcckJpegsBecomeRgb) {
    TempFolder tmp;
    const uint8_t pixels[3][4] = {{255, 255, 255, 255}, {255, 0, 255, 255}, {0, 0, 0, 0}};
    const RGB expected[3] = {{255, 255, 255}, {255, 0, 255}, {0, 0, 0}};
    for (bool ycck : {false, true}) {
        const std::string path = tmp.Path(ycck ? "ycck.jpg" : "cmyk.jpg");
        WriteCmykJpeg(path, ycck, pixels);
        const WorkImage image = Load(path);
        EXPECT_EQ(image.params.jpegColorSpace, ycck ? JpegColorSpace::YCbCrK : JpegColorSpace::CMYK);
        ASSERT_EQ(image.raster().Format(), PixelFormat::ie24RGB);
        for (int i = 0; i < 3; ++i) {
            const RGB c = image.raster().PixelRGB(8 * i + 4, 4);
            EXPECT_NEAR(c.r, expected[i].r, 3) << i << " ycck " << ycck;
            EXPECT_NEAR(c.g, expected[i].g, 3) << i;
            EXPECT_NEAR(c.b, expected[i].b, 3) << i;
        }
    }
}

// A CMYK profile that turns every ink into the same green, so that whether
// it was used shows plainly.
std::vector<uint8_t> GreenCmykProfile() {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsCIELab lab{87.7, -86.2, 83.2};  // sRGB green
    cmsUInt16Number encoded[3];
    cmsFloat2LabEncoded(encoded, &lab);
    std::vector<cmsUInt16Number> table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), encoded, encoded + 3);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Identity curves around the table: the layout a v4 profile can store.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table.data()));
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return ProfileBytes(p);
}

std::vector<uint8_t> RgbProfileUnlikeSrgb() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries{{0.15, 0.06, 1}, {0.3, 0.6, 1}, {0.64, 0.33, 1}};  // red and blue swapped
    cmsHPROFILE p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return ProfileBytes(p);
}

void WriteCmykTiff(const std::string& path, const std::vector<uint8_t>& profile) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (!profile.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    uint8_t cmyk[8] = {255, 0, 0, 0, 0, 0, 0, 0};
    TIFFWriteScanline(tif, cmyk, 0, 0);
    TIFFClose(tif);
}

TEST(ColourManagement, ProfilesAreUsedOnlyWhenTheyDescribeThePixels) {
    TempFolder tmp;
    // A CMYK TIFF with its CMYK profile: converted through it.
    WriteCmykTiff(tmp.Path("profiled.tif"), GreenCmykProfile());
    const WorkImage profiled = Load(tmp.Path("profiled.tif"));
    for (int x = 0; x < 2; ++x) {
        const RGB p = profiled.raster().PixelRGB(x, 0);
        EXPECT_LT(p.r, 60) << x;
        EXPECT_GT(p.g, 200) << x;
        EXPECT_LT(p.b, 60) << x;
    }
    // An RGB profile on CMYK pixels describes something else: the plain
    // conversion, as without a profile.
    WriteCmykTiff(tmp.Path("plain.tif"), {});
    WriteCmykTiff(tmp.Path("rgb-profile.tif"), RgbProfileUnlikeSrgb());
    ExpectSamePixels(Load(tmp.Path("rgb-profile.tif")).raster(), Load(tmp.Path("plain.tif")).raster());
    const uint8_t pixels[3][4] = {{255, 255, 255, 255}, {255, 0, 255, 255}, {40, 90, 160, 200}};
    WriteCmykJpeg(tmp.Path("plain.jpg"), false, pixels);
    WriteCmykJpeg(tmp.Path("rgb-profile.jpg"), false, pixels, RgbProfileUnlikeSrgb());
    ExpectSamePixels(Load(tmp.Path("rgb-profile.jpg")).raster(), Load(tmp.Path("plain.jpg")).raster());
}

// A profile of RGB (or grey) pixels that no transform can be built from: it
// holds nothing but its description, so the pixels stay as stored. A long
// description makes it larger than one JPEG segment holds.
std::vector<uint8_t> ProfileWithoutCurves(bool grey, size_t descriptionLength = 21) {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, grey ? cmsSigGrayData : cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    std::string description = "Scanner, uncalibrated";
    description.resize(descriptionLength, '.');
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return ProfileBytes(p);
}

// The profile exiv2 finds in the file, as a reader other than ours sees it.
std::vector<uint8_t> ProfileExiv2Reads(const std::string& path) {
    const std::string out = path + ".icc";
    if (Shell("exiv2 -q -pC '" + path + "' > '" + out + "'").status != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProfileCarrier {
    const char* name;
    bool holdsProfile;  // the format can store one
    bool exiv2Reads;    // exiv2 reports the stored profile
};

class KeptProfiles : public ::testing::TestWithParam<ProfileCarrier> {};

// Written, read back, written again from what was read: the profile of
// pixels that were not converted survives both trips byte for byte, beside
// EXIF (exiv2 rewrites the file after the encoder); a profile that was
// applied leaves sRGB pixels that carry none.
TEST_P(KeptProfiles, ProfileOfUnconvertedPixelsSurvivesTheRoundTrip) {
    const ProfileCarrier format = GetParam();
    TempFolder tmp;
    struct Case {
        const char* what;
        std::vector<uint8_t> profile;
        bool applied;
    };
    const Case cases[] = {
        {"srgb", SrgbProfile(), false},
        {"unusable", ProfileWithoutCurves(false), false},
        {"large", ProfileWithoutCurves(false, 150000), false},
        {"other-primaries", RgbProfileUnlikeSrgb(), true},
    };
    const Raster pixels = Smooth(48, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(format.name) + " " + c.what);
        IOParams params;
        params.iccProfile = c.profile;
        params.exif.present = true;
        params.lossyQuality = params.jpegQuality = 95;
        const std::string first = tmp.Path(std::string("first-") + c.what + format.name);
        Save(first, pixels, params);
        if (format.exiv2Reads) {
            EXPECT_EQ(ProfileExiv2Reads(first), c.profile);
        }

        const WorkImage read = Load(first);
        const bool kept = format.holdsProfile && !c.applied;
        EXPECT_EQ(read.params.iccProfile, kept ? c.profile : std::vector<uint8_t>());
        if (format.holdsProfile && c.applied)
            EXPECT_GT(MeanError(read.raster(), pixels), 20) << "the profile was not applied";
        else
            EXPECT_LT(MeanError(read.raster(), pixels), 4);

        const std::string second = tmp.Path(std::string("second-") + c.what + format.name);
        WorkImage again = read;
        SaveImage(second, again, FileFormat::Unknown);
        EXPECT_EQ(Load(second).params.iccProfile, kept ? c.profile : std::vector<uint8_t>());
        if (format.exiv2Reads) {
            EXPECT_EQ(ProfileExiv2Reads(second), kept ? c.profile : std::vector<uint8_t>());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptProfiles,
                         ::testing::Values(ProfileCarrier{".jpg", true, true}, ProfileCarrier{".png", true, true},
                                           ProfileCarrier{".tif", true, true}, ProfileCarrier{".webp", true, true},
                                           ProfileCarrier{".heic", true, false}, ProfileCarrier{".avif", true, false},
                                           ProfileCarrier{".jp2", false, false}, ProfileCarrier{".gif", false, false},
                                           ProfileCarrier{".bmp", false, false}),
                         [](const auto& info) { return std::string(info.param.name + 1); });

// A profile describes one kind of samples: an RGB profile is left out of a
// grey file (readers refuse or misread it), a grey one out of a colour file.
TEST(KeptProfiles, OnlyAProfileOfTheWrittenSamplesIsWritten) {
    TempFolder tmp;
    Raster grey = Smooth(16, 8);
    ConvertToFormat(grey, PixelFormat::ie8g);
    struct Case {
        const char* name;
        const Raster& pixels;
        JpegColorSpace jpegSpace;
        bool greyProfile;
        bool written;
    };
    const Raster colour = Smooth(16, 8);
    const Case cases[] = {
        {"grey-rgb.png", grey, JpegColorSpace::YCbCr, false, false},
        {"grey-grey.png", grey, JpegColorSpace::YCbCr, true, true},
        {"colour-grey.png", colour, JpegColorSpace::YCbCr, true, false},
        {"grey-rgb.tif", grey, JpegColorSpace::YCbCr, false, false},
        {"grey-grey.tif", grey, JpegColorSpace::YCbCr, true, true},
        {"as-grey-rgb.jpg", colour, JpegColorSpace::Gray, false, false},
        {"as-grey-grey.jpg", colour, JpegColorSpace::Gray, true, true},
        {"cmyk-rgb.jpg", colour, JpegColorSpace::CMYK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOParams params;
        params.iccProfile = ProfileWithoutCurves(c.greyProfile);
        params.jpegColorSpace = c.jpegSpace;
        const std::string path = tmp.Path(c.name);
        Save(path, c.pixels, params);
        EXPECT_EQ(ProfileExiv2Reads(path), c.written ? params.iccProfile : std::vector<uint8_t>());
    }
}

}  // namespace
}  // namespace mirovane
