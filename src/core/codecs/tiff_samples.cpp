/*
 * Reads TIFF strips sample by sample into a Raster of 8- or 16-bit grey or BGR.
 * TiffSamplesReadable decides which layouts ReadTiffSamples can take. ReadTiffSamples decodes each
 * strip whole, with one strip per plane for planar data, and turns every sample into 0..1 through
 * SampleReader. It then undoes premultiplied alpha and inverts min-is-white before writing the
 * raster row. CMYK rows are first packed as ink bytes and then converted by CmykConverter. A stop
 * request is checked once per strip.
 */
#include "core/codecs/tiff_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/common/cancel.h"

namespace mirovane::codecs {

namespace {

// Gives the number of colour samples per pixel for each photometric interpretation; 0 marks one
// that is not handled, which TiffSamplesReadable turns away.
int ColourSamples(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            return 1;
        case PHOTOMETRIC_RGB:
            return 3;
        case PHOTOMETRIC_SEPARATED:
            return 4;
        default:
            return 0;
    }
}

// Takes the sign, the 5 exponent bits and the 10 mantissa bits apart. For example, 0x3C00 has
// exponent 15 and mantissa 0, giving ldexp(1024, 15 - 25) = 1.0. Exponent 0 is subnormal (mantissa
// times 2^-24), and exponent 31 is infinity or NaN.
float HalfToFloat(uint16_t h) {
    const int sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float v;
    if (exponent == 0)
        v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? NAN : INFINITY;
    else
        v = std::ldexp(static_cast<float>(mantissa | 1024), exponent - 25);
    return sign ? -v : v;
}

// Sample `i` of a decoded line as 0..1. libtiff has put byte-sized samples
// in the machine's order; other depths are packed from the high bit.
class SampleReader {
public:
    // The integer full scale is 2^bits - 1: 255 for 8 bits, 4095 for 12. Float formats keep max_
    // at 1, and it is not used for them.
    explicit SampleReader(const TiffSampleLayout& l) : bits_(l.bitsPerSample), format_(l.sampleFormat) {
        if (format_ != SAMPLEFORMAT_IEEEFP) max_ = std::ldexp(1.0, bits_) - 1;
    }
    double operator()(const uint8_t* line, size_t i) const {
        if (format_ == SAMPLEFORMAT_IEEEFP) {
            double v = 0;
            if (bits_ == 16) {
                uint16_t h;
                std::memcpy(&h, line + 2 * i, 2);
                v = HalfToFloat(h);
            } else if (bits_ == 32) {
                float f;
                std::memcpy(&f, line + 4 * i, 4);
                v = f;
            } else {
                // Any float depth other than 16 or 32 is read as a 64-bit double, the only other
                // depth TiffSamplesReadable lets through.
                std::memcpy(&v, line + 8 * i, 8);
            }
            // NaN becomes 0, and infinities and out-of-range values are clamped to the ends of
            // 0..1.
            return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
        }
        const bool isSigned = format_ == SAMPLEFORMAT_INT;
        double v;
        if (bits_ == 8) {
            v = isSigned ? static_cast<int8_t>(line[i]) : line[i];
        } else if (bits_ == 16) {
            uint16_t u;
            std::memcpy(&u, line + 2 * i, 2);
            v = isSigned ? static_cast<int16_t>(u) : u;
        } else if (bits_ == 32) {
            uint32_t u;
            std::memcpy(&u, line + 4 * i, 4);
            v = isSigned ? static_cast<int32_t>(u) : u;
        } else {
            // Depths other than 8, 16 and 32 are unpacked bit by bit, most significant bit first.
            // For example, with 4 bits, sample 3 takes bits 12..15, the low nibble of byte 1.
            const size_t bit = i * bits_;
            uint32_t u = 0;
            for (int b = 0; b < bits_; ++b) {
                const size_t at = bit + b;
                u = u << 1 | ((line[at >> 3] >> (7 - (at & 7))) & 1);
            }
            // Sign-extends the packed value by moving its top bit into bit 31 and shifting back.
            // For example, 4 bits of 1111 give -1.
            v = isSigned ? static_cast<double>(static_cast<int32_t>(u << (32 - bits_)) >> (32 - bits_)) : u;
        }
        // Shifts signed values up by half the range so the minimum maps to 0. For 8 bits, -128 +
        // 128 = 0 and 127 + 128 = 255, which divides to 1.0.
        if (isSigned) v += (max_ + 1) / 2;
        return v / max_;
    }

private:
    int bits_;
    uint16_t format_;
    double max_ = 1;
};

}  // namespace

// Needs a known photometric with at least its colour samples, contiguous or separate planes,
// integers of 1 to 16 or 32 bits, or floats of 16, 32 or 64 bits.
bool TiffSamplesReadable(const TiffSampleLayout& l) {
    const int colour = ColourSamples(l.photometric);
    if (colour == 0 || l.samplesPerPixel < colour) return false;
    if (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE) return false;
    switch (l.sampleFormat) {
        case SAMPLEFORMAT_UINT:
        case SAMPLEFORMAT_INT:
            return (l.bitsPerSample >= 1 && l.bitsPerSample <= 16) || l.bitsPerSample == 32;
        case SAMPLEFORMAT_IEEEFP:
            return l.bitsPerSample == 16 || l.bitsPerSample == 32 || l.bitsPerSample == 64;
        default:
            return false;
    }
}

Raster ReadTiffSamples(TIFF* tif, const std::string& path, const TiffSampleLayout& l, Location where,
                       std::span<const uint8_t> cmykProfile) {
    const int w = l.width, h = l.height, spp = l.samplesPerPixel;
    const int colour = ColourSamples(l.photometric);
    // CMYK always comes out as 8-bit RGB through the converter. Only grey or RGB above 8 bits gets
    // 16-bit channels; for example, 12-bit grey gives ie16g.
    const bool cmyk = colour == 4;
    const bool deep = !cmyk && l.bitsPerSample > 8;
    // Alpha is read only when a sample follows the colour ones; it is the sample at index
    // `colour`.
    const bool alpha = l.alpha && spp > colour;
    const PixelFormat format = colour == 1 ? (deep ? PixelFormat::ie16g : PixelFormat::ie8g)
                                           : (deep ? PixelFormat::ie48RGB : PixelFormat::ie24RGB);
    Raster out(w, h, format, where);
    if (alpha) out.CreateAlpha();

    // Separate planes with a single sample lay out the same as contiguous data, so they take the
    // contiguous path.
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && spp > 1;
    const int planes = planar ? spp : 1;
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Keeps rows per strip between 1 and the image height, whatever the tag holds.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, static_cast<uint32_t>(h));
    // Ceiling division: a height of 100 with 32 rows per strip gives 4 strips per plane.
    const uint32_t stripsPerPlane = (static_cast<uint32_t>(h) + rowsPerStrip - 1) / rowsPerStrip;
    // Plane p's strips follow all of plane p-1's, so the file must hold stripsPerPlane times
    // planes strips.
    if (lineBytes <= 0 || TIFFNumberOfStrips(tif) < stripsPerPlane * planes) Fail(path, "damaged TIFF file");
    // A strip is decoded whole; a header asking for gigabytes at once is refused.
    if (static_cast<uint64_t>(lineBytes) * rowsPerStrip * planes > (uint64_t{1} << 30))
        Fail(path, "TIFF strips too large to read");

    const SampleReader sample(l);
    const double top = deep ? 65535.0 : 255.0;
    CmykConverter converter(cmykProfile, false);
    // One full-strip buffer per plane, reused for every strip.
    std::vector<std::vector<uint8_t>> strips(static_cast<size_t>(planes),
                                             std::vector<uint8_t>(static_cast<size_t>(lineBytes) * rowsPerStrip));
    // One row of normalised samples, always interleaved pixel by pixel, even when the file stores
    // planes.
    std::vector<double> values(static_cast<size_t>(w) * spp);
    std::vector<uint8_t> ink(cmyk ? static_cast<size_t>(w) * 4 : 0);

    for (uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
        ThrowIfStopped(path);
        const uint32_t first = strip * rowsPerStrip;
        // The last strip may be short: with a height of 100 and 32 rows per strip, strip 3 starts
        // at row 96 and holds 4 rows.
        const uint32_t rows = std::min<uint32_t>(rowsPerStrip, static_cast<uint32_t>(h) - first);
        // Only the rows this strip really holds are asked for, and fewer bytes decoded counts as
        // damage.
        const tmsize_t wanted = lineBytes * rows;
        for (int p = 0; p < planes; ++p)
            if (TIFFReadEncodedStrip(tif, p * stripsPerPlane + strip, strips[p].data(), wanted) < wanted)
                Fail(path, "damaged TIFF file");
        for (uint32_t r = 0; r < rows; ++r) {
            const int y = static_cast<int>(first + r);
            for (int p = 0; p < planes; ++p) {
                const uint8_t* line = strips[p].data() + static_cast<size_t>(lineBytes) * r;
                if (planar)
                    for (int x = 0; x < w; ++x) values[static_cast<size_t>(x) * spp + p] = sample(line, x);
                else
                    for (size_t i = 0; i < values.size(); ++i) values[i] = sample(line, i);
            }
            uint8_t* row = out.Row(y);
            uint8_t* a = alpha ? out.AlphaRow(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                double* px = &values[static_cast<size_t>(x) * spp];
                // Without alpha every pixel counts as fully covered, so the un-premultiply step
                // does nothing.
                const double coverage = alpha ? px[colour] : 1.0;
                if (a) a[x] = static_cast<uint8_t>(std::lround(coverage * 255));
                for (int c = 0; c < colour; ++c) {
                    // Un-premultiplies, capped at 1. Zero coverage leaves the colour as stored,
                    // avoiding a division by zero.
                    if (l.premultiplied && coverage > 0) px[c] = std::min(1.0, px[c] / coverage);
                    // Inversion comes after un-premultiplying, so it works on the straight colour.
                    if (l.photometric == PHOTOMETRIC_MINISWHITE) px[c] = 1.0 - px[c];
                }
                if (cmyk) {
                    for (int c = 0; c < 4; ++c) ink[4 * x + c] = static_cast<uint8_t>(std::lround(px[c] * 255));
                    // CMYK pixels skip the direct write; the whole row is converted from `ink`
                    // after the loop.
                    continue;
                }
                for (int c = 0; c < colour; ++c) {
                    // The file holds R, G, B; the raster B, G, R.
                    const int at = x * colour + (colour == 3 ? 2 - c : c);
                    // Scales to 255 or 65535, so 0.5 becomes 128 or 32768 after rounding.
                    const long v = std::lround(px[c] * top);
                    if (deep) {
                        const uint16_t v16 = static_cast<uint16_t>(v);
                        // 16-bit channels are stored in the machine's byte order.
                        std::memcpy(row + 2 * at, &v16, 2);
                    } else {
                        row[at] = static_cast<uint8_t>(v);
                    }
                }
            }
            if (cmyk) converter.Convert(ink.data(), row, w);
        }
    }
    // The opaque flag is set once, after every alpha byte has been written.
    if (alpha) out.UpdateAlphaOpaqueFlag();
    return out;
}

}  // namespace mirovane::codecs
