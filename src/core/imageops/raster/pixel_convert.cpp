/*
 * Converts a raster between pixel formats. Most conversions read each row into 16-bit RGB triplets
 * with ReadRow16 and write it out with WriteRow16, with the rows spread over ParallelFor ranges.
 * Conversion to ie8p goes through QuantizeColors instead, and a non-RGB source is first widened to
 * a temporary 24-bit raster. The alpha plane is copied unchanged, and the new raster replaces the
 * old one only at the end. EnsureFormat picks a target from a per-format preference list when the
 * current format is not among those accepted.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/color.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imageops/raster/quantize.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

namespace {

// Every conversion goes through one row of 16-bit R, G, B triplets. 8-bit
// values widen as v * 257 and narrow as v >> 8, so 8-bit data passes through
// unchanged, and 16-bit sources keep their precision on 16-bit targets.
void ReadRow16(const Raster& src, int y, uint16_t* out) {
    const uint8_t* row = src.Row(y);
    const int w = src.Width();
    auto put = [out](int x, uint16_t r, uint16_t g, uint16_t b) {
        out[3 * x] = r, out[3 * x + 1] = g, out[3 * x + 2] = b;
    };
    switch (src.Format()) {
        case PixelFormat::ie1g:
            for (int x = 0; x < w; ++x) {
                // Eight pixels are packed per byte, most significant bit first; a set bit reads as
                // white (65535).
                const uint16_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 65535 : 0;
                put(x, v, v, v);
            }
            break;
        case PixelFormat::ie8p:
            for (int x = 0; x < w; ++x) {
                const uint8_t i = row[x];
                // An index past the end of the palette reads as RGB{} rather than reading outside
                // the vector.
                const RGB c = i < src.palette.size() ? src.palette[i] : RGB{};
                put(x, c.r * 257, c.g * 257, c.b * 257);
            }
            break;
        case PixelFormat::ie8g:
            for (int x = 0; x < w; ++x) put(x, row[x] * 257, row[x] * 257, row[x] * 257);
            break;
        case PixelFormat::ie16g:
            for (int x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                put(x, v, v, v);
            }
            break;
        case PixelFormat::ie24RGB:
            // 24-bit rows are stored blue, green, red, so the bytes are reversed into R, G, B;
            // 8-bit 200 widens to 51400.
            for (int x = 0; x < w; ++x) put(x, row[3 * x + 2] * 257, row[3 * x + 1] * 257, row[3 * x] * 257);
            break;
        case PixelFormat::ie32RGB:
            // Same byte order as ie24RGB, with a fourth byte per pixel that is skipped.
            for (int x = 0; x < w; ++x) put(x, row[4 * x + 2] * 257, row[4 * x + 1] * 257, row[4 * x] * 257);
            break;
        case PixelFormat::ie48RGB:
            for (int x = 0; x < w; ++x) {
                uint16_t v[3];
                std::memcpy(v, row + 6 * x, 6);
                // Three 16-bit values per pixel, blue first; memcpy avoids unaligned 16-bit reads.
                put(x, v[2], v[1], v[0]);
            }
            break;
        case PixelFormat::ie32f:
            for (int x = 0; x < w; ++x) {
                float f;
                std::memcpy(&f, row + 4 * x, 4);
                // Float grey is clamped to 0..1, then scaled with rounding: 0.5 gives 32767.5 +
                // 0.5, which is 32768.
                const float c = f < 0 ? 0.0f : (f > 1 ? 1.0f : f);
                const auto v = static_cast<uint16_t>(c * 65535.0f + 0.5f);
                put(x, v, v, v);
            }
            break;
        default:
            throw ImageError("Cannot convert from this pixel format");
    }
}

uint8_t Grey8(const uint16_t* p) {
    // Each channel is narrowed to 8 bits before GreyLevel, so 16-bit sources lose their low bytes
    // here.
    return static_cast<uint8_t>(GreyLevel(p[0] >> 8, p[1] >> 8, p[2] >> 8));
}
// Colours that came from 8-bit data get exactly the 8-bit grey level, widened,
// so that 16-bit grey and 8-bit grey of the same image agree.
uint16_t Grey16(const uint16_t* p) {
    // 8-bit data widened by 257 passes this test and takes the 8-bit path: 51400 is 200 * 257.
    if (p[0] % 257 == 0 && p[1] % 257 == 0 && p[2] % 257 == 0) return static_cast<uint16_t>(Grey8(p) * 257);
    return static_cast<uint16_t>(GreyLevel(p[0], p[1], p[2]));
}

void WriteRow16(Raster& dst, int y, const uint16_t* in) {
    uint8_t* row = dst.Row(y);
    const int w = dst.Width();
    switch (dst.Format()) {
        case PixelFormat::ie1g:
            // The row is zeroed first because bits are only ORed in; a pixel whose 8-bit grey is
            // 128 or more becomes a set (white) bit.
            std::memset(row, 0, dst.RowBytes());
            for (int x = 0; x < w; ++x)
                if (Grey8(in + 3 * x) >= 128) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            break;
        case PixelFormat::ie8g:
            for (int x = 0; x < w; ++x) row[x] = Grey8(in + 3 * x);
            break;
        case PixelFormat::ie16g:
            for (int x = 0; x < w; ++x) {
                const uint16_t v = Grey16(in + 3 * x);
                std::memcpy(row + 2 * x, &v, 2);
            }
            break;
        case PixelFormat::ie24RGB:
            for (int x = 0; x < w; ++x) {
                // Narrowing by >> 8 undoes the widening exactly, because v * 257 is v * 256 + v
                // with v below 256: 51400 >> 8 is 200.
                row[3 * x] = static_cast<uint8_t>(in[3 * x + 2] >> 8);
                row[3 * x + 1] = static_cast<uint8_t>(in[3 * x + 1] >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(in[3 * x] >> 8);
            }
            break;
        case PixelFormat::ie32RGB:
            for (int x = 0; x < w; ++x) {
                row[4 * x] = static_cast<uint8_t>(in[3 * x + 2] >> 8);
                row[4 * x + 1] = static_cast<uint8_t>(in[3 * x + 1] >> 8);
                row[4 * x + 2] = static_cast<uint8_t>(in[3 * x] >> 8);
                // The fourth byte of each pixel is written as 0.
                row[4 * x + 3] = 0;
            }
            break;
        case PixelFormat::ie48RGB:
            for (int x = 0; x < w; ++x) {
                const uint16_t v[3] = {in[3 * x + 2], in[3 * x + 1], in[3 * x]};
                std::memcpy(row + 6 * x, v, 6);
            }
            break;
        case PixelFormat::ie32f:
            for (int x = 0; x < w; ++x) {
                // Float targets store the 16-bit grey divided by 65535, giving a value in 0..1.
                const float f = static_cast<float>(Grey16(in + 3 * x)) / 65535.0f;
                std::memcpy(row + 4 * x, &f, 4);
            }
            break;
        default:
            throw ImageError("Cannot convert to this pixel format");
    }
}

// Palette conversion goes through the colour quantiser, which keeps the
// image's own colours exactly when there are at most 256 of them.
void ConvertToPalette(const Raster& src, Raster& dst) {
    PaletteImage reduced;
    // RGB sources go straight to the quantiser; other formats are first converted row by row into
    // a temporary 24-bit raster.
    if (src.Format() == PixelFormat::ie24RGB || src.Format() == PixelFormat::ie32RGB) {
        reduced = QuantizeColors(src, 256);
    } else {
        Raster rgb(src.Width(), src.Height(), PixelFormat::ie24RGB);
        std::vector<uint16_t> line(3 * static_cast<size_t>(src.Width()));
        for (int y = 0; y < src.Height(); ++y) {
            ReadRow16(src, y, line.data());
            WriteRow16(rgb, y, line.data());
        }
        reduced = QuantizeColors(rgb, 256);
    }
    dst.palette = std::move(reduced.palette);
    const size_t w = static_cast<size_t>(src.Width());
    // The quantiser's indices are packed at width bytes per row, so each row is copied separately
    // into the destination through Row().
    for (int y = 0; y < src.Height(); ++y) std::memcpy(dst.Row(y), reduced.indices.data() + y * w, w);
}

bool Convertible(PixelFormat f) {
    switch (f) {
        case PixelFormat::ie1g:
        case PixelFormat::ie8p:
        case PixelFormat::ie8g:
        case PixelFormat::ie16g:
        case PixelFormat::ie24RGB:
        case PixelFormat::ie32f:
        case PixelFormat::ie48RGB:
        case PixelFormat::ie32RGB:
            return true;
        default:
            return false;
    }
}

const char* FormatName(PixelFormat f) {
    switch (f) {
        case PixelFormat::ieNull:
            return "ieNull";
        case PixelFormat::ie1g:
            return "ie1g";
        case PixelFormat::ie8p:
            return "ie8p";
        case PixelFormat::ie8g:
            return "ie8g";
        case PixelFormat::ie16g:
            return "ie16g";
        case PixelFormat::ie24RGB:
            return "ie24RGB";
        case PixelFormat::ie32f:
            return "ie32f";
        case PixelFormat::ieCMYK:
            return "ieCMYK";
        case PixelFormat::ie48RGB:
            return "ie48RGB";
        case PixelFormat::ieCIELab:
            return "ieCIELab";
        case PixelFormat::ie32RGB:
            return "ie32RGB";
    }
    return "?";
}

}  // namespace

void ConvertToFormat(Raster& raster, PixelFormat target) {
    // An empty raster, or one already in the target format, is left as it is.
    if (raster.Empty() || raster.Format() == target) return;
    // Only the formats listed in Convertible can be read or written; any other source or target
    // raises an error naming both formats.
    if (!Convertible(raster.Format()) || !Convertible(target))
        throw ImageError(std::string("Cannot convert an image from ") + FormatName(raster.Format()) + " to " +
                         FormatName(target));
    Raster out(raster.Width(), raster.Height(), target, raster.Where());
    if (target == PixelFormat::ie8p) {
        ConvertToPalette(raster, out);
    } else {
        const int w = raster.Width();
        // Each row range gets its own line buffer, so ranges can run at the same time without
        // sharing scratch space.
        ParallelFor(raster.Height(), [&](int begin, int end) {
            std::vector<uint16_t> line(3 * static_cast<size_t>(w));
            for (int y = begin; y < end; ++y) {
                ReadRow16(raster, y, line.data());
                WriteRow16(out, y, line.data());
            }
        });
    }
    // The alpha plane is copied byte for byte after the pixels, and its fully-opaque flag is
    // carried over.
    if (raster.HasAlpha()) {
        out.CreateAlpha(0);
        for (int y = 0; y < raster.Height(); ++y)
            std::memcpy(out.AlphaRow(y), raster.AlphaRow(y), static_cast<size_t>(raster.Width()));
        out.SetAlphaFullyOpaque(raster.AlphaFullyOpaque());
    }
    // Because the original is replaced only here, an exception thrown earlier leaves the caller's
    // raster untouched.
    raster = std::move(out);
}

namespace {

// For each current format, lists the formats to try in order when the current one is not accepted.
std::vector<PixelFormat> PreferenceList(PixelFormat current) {
    using enum PixelFormat;
    switch (current) {
        case ie1g:
            return {ie8g, ie16g, ie32f, ie24RGB};
        case ie8p:
            return {ie24RGB, ieCMYK, ie48RGB, ieCIELab};
        case ie8g:
            return {ie16g, ie32f, ie24RGB, ieCMYK, ie48RGB};
        case ie16g:
            return {ie32f, ie8g, ie48RGB, ie24RGB, ieCMYK};
        case ie24RGB:
            return {ieCMYK, ieCIELab, ie48RGB, ie8p, ie16g, ie8g};
        case ie32f:
            return {ie16g, ie8g, ie24RGB, ie48RGB, ieCIELab};
        case ieCMYK:
            return {ie24RGB, ie48RGB, ieCIELab, ie8g};
        case ie48RGB:
            return {ie24RGB, ieCMYK, ieCIELab, ie16g};
        case ieCIELab:
            return {ie24RGB, ieCMYK, ie48RGB, ie8g};
        case ie32RGB:
            return {ie24RGB, ieCMYK, ie48RGB, ie8g};
        case ieNull:
            return {};
    }
    return {};
}

}  // namespace

void EnsureFormat(Raster& raster, std::initializer_list<PixelFormat> accepted) {
    // An empty raster or an empty accepted list changes nothing; a format already accepted is
    // kept.
    if (raster.Empty() || accepted.size() == 0) return;
    const PixelFormat current = raster.Format();
    if (std::find(accepted.begin(), accepted.end(), current) != accepted.end()) return;
    for (PixelFormat f : PreferenceList(current))
        if (std::find(accepted.begin(), accepted.end(), f) != accepted.end()) return ConvertToFormat(raster, f);
    // When no preferred format is accepted, the accepted format with the highest enum value is
    // used.
    ConvertToFormat(raster, *std::max_element(accepted.begin(), accepted.end(), [](PixelFormat a, PixelFormat b) {
                        return static_cast<int>(a) < static_cast<int>(b);
                    }));
}

void ConvertTo24Bit(Raster& raster) {
    // Only 1-bit rasters are converted; every other format is left unchanged.
    if (raster.Format() == PixelFormat::ie1g) ConvertToFormat(raster, PixelFormat::ie24RGB);
}

}  // namespace mirovane
