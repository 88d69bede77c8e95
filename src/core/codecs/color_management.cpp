/*
 * Applies embedded ICC profiles with lcms2. An RGB profile turns RGB rasters, or a palette's RGB
 * entries, into sRGB, and a grey profile turns grey rasters into grey with the sRGB tone curve. A
 * profile that is not applied is checked before it is kept for writing. Profile and Transform own
 * lcms handles and release them on every return path. Rows are transformed in place across
 * threads, which is why transforms are built without lcms's cache, and the work stops on a cancel
 * request. CmykConverter turns CMYK rows into BGR, either through a profile transform or by a
 * plain formula.
 */
#include "core/codecs/color_management.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "core/common/cancel.h"
#include "core/common/parallel.h"

namespace mirovane::codecs {

namespace {

struct Profile {
    cmsHPROFILE h = nullptr;
    explicit Profile(cmsHPROFILE p) : h(p) {}
    ~Profile() {
        if (h) cmsCloseProfile(h);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// Grey with the sRGB tone curve, the grey counterpart of sRGB.
cmsHPROFILE CreateSrgbGrey() {
    // Type 4 parametric curve: Y = (aX+b)^g for X >= d and Y = cX below, with sRGB's exponent 2.4,
    // offset 0.055, linear slope 1/12.92 and break point 0.04045.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    if (!curve) return nullptr;
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The curve is freed whether or not the profile was created.
    cmsFreeToneCurve(curve);
    return p;
}

struct Transform {
    cmsHTRANSFORM h = nullptr;
    explicit Transform(cmsHTRANSFORM t) : h(t) {}
    ~Transform() {
        if (h) cmsDeleteTransform(h);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

// Transforms shared between threads must not use lcms's one-pixel cache.
cmsHTRANSFORM MakeTransform(cmsHPROFILE in, cmsUInt32Number inType, cmsHPROFILE out, cmsUInt32Number outType) {
    return cmsCreateTransform(in, inType, out, outType, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
}

// True when the profile is a matrix-shaper with sRGB's colorants and tone
// curves: applying it would cost a full pass over the pixels for a change
// of at most a rounding step. Most camera files carry such a profile.
bool IsSrgb(cmsHPROFILE p) {
    // Only an RGB matrix-shaper can match. LUT-based profiles return false and are applied.
    if (cmsGetColorSpace(p) != cmsSigRgbData || !cmsIsMatrixShaper(p)) return false;
    Profile srgb(cmsCreate_sRGBProfile());
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, colorants[i]));
        const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.h, colorants[i]));
        // Each colorant's X, Y and Z may differ from sRGB's by at most 0.002.
        if (!a || !b || std::abs(a->X - b->X) > 0.002 || std::abs(a->Y - b->Y) > 0.002 || std::abs(a->Z - b->Z) > 0.002)
            return false;
        const auto* ca = static_cast<const cmsToneCurve*>(cmsReadTag(p, curves[i]));
        const auto* cb = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.h, curves[i]));
        if (!ca || !cb) return false;
        // The tone curves are compared at six sample points with a tolerance of 0.001, about a
        // quarter of an 8-bit step (1/255 ≈ 0.0039).
        for (float v : {0.02f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
            if (std::abs(cmsEvalToneCurveFloat(ca, v) - cmsEvalToneCurveFloat(cb, v)) > 0.001f) return false;
    }
    return true;
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A profile header and tag table every reader accepts, of the colour space
// RGB (`colour`) or grey.
bool ProfileFits(std::span<const uint8_t> p, bool colour) {
    // The first four bytes declare the profile size, which must equal the span's size exactly. 132
    // bytes is the 128-byte header plus the 4-byte tag count.
    if (p.size() < 132 || p.size() > UINT32_MAX || BigEndian32(p.data()) != p.size()) return false;
    const auto is = [&](size_t at, const char* sig) { return std::equal(sig, sig + 4, p.begin() + at); };
    // Offset 36 holds the "acsp" signature, 16 the data colour space, and 20 the connection space,
    // XYZ or Lab. Offset 12, checked next, holds the device class.
    if (!is(36, "acsp") || !is(16, colour ? "RGB " : "GRAY") || !(is(20, "XYZ ") || is(20, "Lab "))) return false;
    if (!is(12, "mntr") && !is(12, "scnr") && !is(12, "prtr") && !is(12, "spac")) return false;
    if (BigEndian32(p.data() + 64) >= 0xFFFF) return false;  // rendering intent
    const uint64_t tags = BigEndian32(p.data() + 128);
    // Each tag entry is 12 bytes, so 10 tags need at least 252 bytes. The 64-bit count keeps 12 *
    // tags from overflowing.
    if (132 + 12 * tags > p.size()) return false;
    for (uint64_t i = 0; i < tags; ++i) {
        const uint8_t* entry = p.data() + 132 + 12 * i;
        const uint64_t offset = BigEndian32(entry + 4), length = BigEndian32(entry + 8);
        // Written as a subtraction so that offset + length cannot wrap around.
        if (offset > p.size() || length > p.size() - offset) return false;
    }
    return true;
}

bool IsColour(PixelFormat f) {
    // ie8p counts as colour because its palette entries are RGB.
    return f == PixelFormat::ie24RGB || f == PixelFormat::ie32RGB || f == PixelFormat::ie48RGB ||
           f == PixelFormat::ie8p;
}

void RunRows(const Transform& t, Raster& raster) {
    const int w = raster.Width();
    const std::stop_token stop = CurrentStopToken();
    ParallelFor(raster.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Each chunk checks for a stop every 64 rows and returns early, leaving its remaining
            // rows unconverted. ThrowIfStopped then runs once, after ParallelFor has returned.
            if (y % 64 == 0 && stop.stop_requested()) return;
            // Input and output are the same row, w pixels long.
            cmsDoTransform(t.h, raster.Row(y), raster.Row(y), static_cast<cmsUInt32Number>(w));
        }
    });
    ThrowIfStopped();
}

}  // namespace

bool ApplyIccProfile(Raster& raster, std::span<const uint8_t> profile) {
    // Returns false whenever the pixels are left untouched, so the caller can keep the profile
    // with them instead.
    if (profile.empty() || raster.Empty()) return false;
    Profile in(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!in.h) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(in.h);
    const PixelFormat f = raster.Format();
    if (space == cmsSigRgbData) {
        // A profile close enough to sRGB is not applied; ApplyOrKeepIccProfile may still keep it.
        if (IsSrgb(in.h)) return false;
        Profile srgb(cmsCreate_sRGBProfile());
        if (f == PixelFormat::ie8p) {
            const Transform t(MakeTransform(in.h, TYPE_RGB_8, srgb.h, TYPE_RGB_8));
            if (!t.h) return false;
            // A palette image is converted through its entries alone, one three-byte colour at a
            // time, not pixel by pixel.
            for (RGB& c : raster.palette) {
                uint8_t px[3] = {c.r, c.g, c.b};
                cmsDoTransform(t.h, px, px, 1);
                c = {px[0], px[1], px[2]};
            }
            return true;
        }
        cmsUInt32Number type = 0;
        // The rasters store blue first, hence the BGR layouts. For 32-bit pixels the fourth byte
        // is copied through unchanged by cmsFLAGS_COPY_ALPHA.
        if (f == PixelFormat::ie24RGB)
            type = TYPE_BGR_8;
        else if (f == PixelFormat::ie32RGB)
            type = TYPE_BGRA_8;
        else if (f == PixelFormat::ie48RGB)
            type = TYPE_BGR_16;
        // Grey or 1-bit rasters with an RGB profile are left as they are.
        if (!type) return false;
        const Transform t(cmsCreateTransform(in.h, type, srgb.h, type, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOCACHE | (f == PixelFormat::ie32RGB ? cmsFLAGS_COPY_ALPHA : 0)));
        if (!t.h) return false;
        RunRows(t, raster);
        return true;
    } else if (space == cmsSigGrayData) {
        cmsUInt32Number type = 0;
        if (f == PixelFormat::ie8g)
            type = TYPE_GRAY_8;
        else if (f == PixelFormat::ie16g)
            type = TYPE_GRAY_16;
        if (!type) return false;
        // Grey values are converted to the sRGB tone curve rather than to sRGB itself, keeping one
        // channel.
        Profile grey(CreateSrgbGrey());
        if (!grey.h) return false;
        const Transform t(MakeTransform(in.h, type, grey.h, type));
        if (!t.h) return false;
        RunRows(t, raster);
        return true;
    }
    // Profiles of any other colour space, such as CMYK or Lab, are not applied here.
    return false;
}

void ApplyOrKeepIccProfile(Raster& raster, std::span<const uint8_t> profile, IOParams& params) {
    if (ApplyIccProfile(raster, profile)) return;
    // A profile is kept only if its colour space matches the raster's kind. For example, an RGB
    // profile on an 8-bit grey raster is neither applied nor kept.
    if (ProfileFits(profile, IsColour(raster.Format()))) params.iccProfile.assign(profile.begin(), profile.end());
}

std::span<const uint8_t> ProfileToWrite(const IOParams& params, bool colour) {
    // The profile is checked again on writing because params.iccProfile may have been filled
    // elsewhere.
    if (!ProfileFits(params.iccProfile, colour)) return {};
    return params.iccProfile;
}

CmykConverter::CmykConverter(std::span<const uint8_t> profile, bool inverted) : inverted_(inverted) {
    if (profile.empty()) return;
    // transform_ stays null when the profile is empty, unparseable, not CMYK, or the transform
    // cannot be built; Convert then uses the formula.
    Profile in(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!in.h || cmsGetColorSpace(in.h) != cmsSigCmykData) return;
    Profile srgb(cmsCreate_sRGBProfile());
    // TYPE_CMYK_8_REV reads inverted values, where 255 means no ink.
    transform_ = MakeTransform(in.h, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.h, TYPE_BGR_8);
}

CmykConverter::~CmykConverter() {
    if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void CmykConverter::Convert(const uint8_t* cmyk, uint8_t* bgr, int width) const {
    if (transform_) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, bgr, static_cast<cmsUInt32Number>(width));
        return;
    }
    for (int x = 0; x < width; ++x) {
        int c = cmyk[4 * x], m = cmyk[4 * x + 1], yl = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        // Example: c=0, m=255, y=255, k=0 inverts to 255, 0, 0, 255. That gives blue
        // (0*255+127)/255 = 0, green 0, and red (255*255+127)/255 = 255, which is pure red. Adding
        // 127 rounds to nearest.
        if (!inverted_) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
        // Now each value is the amount of paper left uncovered.
        bgr[3 * x] = static_cast<uint8_t>((yl * k + 127) / 255);
        bgr[3 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        bgr[3 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

}  // namespace mirovane::codecs
