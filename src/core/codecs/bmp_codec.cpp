// Windows bitmaps, read and written by our own code: 1, 4, 8, 16, 24 and 32
// bits, RLE4 and RLE8, bit fields, bottom-up and top-down rows, core (OS/2)
// and 40- to 124-byte info headers. Every offset is checked against the
// file's size before use.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/codecs/codec.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

// The compression codes as the info header stores them at its offset 16. ParseHeader accepts only
// these five, and each one only at the depths it allows.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// Every BMP field is little-endian. The caller must already have checked that the two (or four)
// bytes lie inside the buffer.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Only the two-byte signature is checked, so a very short head is enough to claim a file.
// ParseHeader does the real validation.
bool Sniff(std::span<const uint8_t> h) {
    return h.size() >= 2 && h[0] == 'B' && h[1] == 'M';
}

// What ParseHeader learns and LoadBmp decodes with. `height` is kept positive, with `topDown`
// carrying its sign. `masks` stay zero for palette depths and RLE, and `palette` is empty above 8
// bits.
struct Header {
    int width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kRgb;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    int dpiX = 0, dpiY = 0;
    std::vector<RGB> palette;
    uint32_t dataOffset = 0;
};

// One channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    // `shift` is the mask's lowest set bit and `max` is the value of a full channel: mask 0x7C00
    // gives shift 10 and max 31. A zero mask leaves the channel reading 0.
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint8_t Get(uint32_t px) const {
        if (!mask) return 0;
        const uint32_t v = (px & mask) >> shift;
        // Scales v from 0..max to 0..255 with rounding: with max 31, v 16 gives (4080 + 15) / 31 =
        // 132. The 64-bit product cannot overflow for a wide mask, and 8-bit channels pass through
        // unchanged.
        return static_cast<uint8_t>(max == 255 ? v : (static_cast<uint64_t>(v) * 255 + max / 2) / max);
    }
};

// The file header, the largest info header, bit fields and a full palette.
constexpr uint64_t kHeaderBytes = 14 + 124 + 16 + 256 * 4;

// `d` holds the file's first bytes (at least kHeaderBytes of them, or all of
// a shorter file) out of `fileSize`.
Header ParseHeader(const std::string& path, const std::vector<uint8_t>& d, uint64_t fileSize) {
    // 26 bytes cover the 14-byte file header and the first 12 info bytes, which is a whole core
    // header. Longer info headers are checked against `infoSize` two steps on.
    if (d.size() < 26 || !Sniff(d)) Fail(path, "not a BMP file");
    Header h;
    h.dataOffset = U32(&d[10]);
    const uint32_t infoSize = U32(&d[14]);
    // A 12-byte info header has 16-bit width and height fields and no compression, resolution or
    // palette-count fields.
    const bool core = infoSize == 12;
    if (!core && (infoSize < 40 || infoSize > 124))
        Fail(path, "unsupported BMP header size " + std::to_string(infoSize));
    // After this check, every read through `info` below stays inside `d`.
    if (14 + static_cast<size_t>(infoSize) > d.size()) Fail(path, "truncated BMP header");
    const uint8_t* info = &d[14];
    int64_t height;
    if (core) {
        h.width = U16(info + 4);
        // Heights are signed, 16-bit in core headers and 32-bit otherwise, and negative means
        // top-down rows. The int64 lets the negation below work even for the most negative 32-bit
        // value.
        height = static_cast<int16_t>(U16(info + 6));
        h.bpp = U16(info + 10);
    } else {
        h.width = static_cast<int32_t>(U32(info + 4));
        height = static_cast<int32_t>(U32(info + 8));
        h.bpp = U16(info + 14);
        h.compression = U32(info + 16);
        const int32_t ppmX = static_cast<int32_t>(U32(info + 24)), ppmY = static_cast<int32_t>(U32(info + 28));
        h.dpiX = DpiFromPixelsPerMetre(ppmX);
        h.dpiY = DpiFromPixelsPerMetre(ppmY);
    }
    h.topDown = height < 0;
    // Palette indices, or colour and a possible alpha plane.
    CheckImageSize(path, h.width, height < 0 ? -height : height, h.bpp <= 8 ? 1 : 4);
    h.height = static_cast<int>(height < 0 ? -height : height);
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        Fail(path, "unsupported BMP depth of " + std::to_string(h.bpp) + " bits");
    const bool fields = h.compression == kBitfields || h.compression == kAlphaBitfields;
    // Uncompressed data is allowed at any depth, RLE8 only at 8 bits, RLE4 only at 4 bits, and bit
    // fields only at 16 or 32 bits.
    if (!(h.compression == kRgb || (h.compression == kRle8 && h.bpp == 8) || (h.compression == kRle4 && h.bpp == 4) ||
          (fields && (h.bpp == 16 || h.bpp == 32))))
        Fail(path,
             "unsupported BMP compression " + std::to_string(h.compression) + " at " + std::to_string(h.bpp) + " bits");
    // DecodeRle always fills rows from the bottom, so it cannot honour a negative height.
    if (h.topDown && (h.compression == kRle4 || h.compression == kRle8)) Fail(path, "top-down BMP cannot be RLE");

    // Separate masks and the palette follow the info header directly.
    size_t paletteOffset = 14 + infoSize;
    if (fields) {
        const int count = h.compression == kAlphaBitfields ? 4 : 3;
        // Info headers of 52 bytes or more hold the masks themselves, with alpha at 52 from 56
        // bytes. Shorter headers are followed by three or four mask words, which move the palette
        // further on.
        if (infoSize >= 52) {
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(info + 40 + 4 * i);
            if (infoSize >= 56) h.masks[3] = U32(info + 52);
        } else {
            if (paletteOffset + 4 * count > d.size()) Fail(path, "truncated BMP header");
            for (int i = 0; i < count; ++i) h.masks[i] = U32(&d[paletteOffset + 4 * i]);
            paletteOffset += 4 * count;
        }
    } else if (h.bpp == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8. 32-bit pixels get
        // alpha only from a mask that a header of 56 bytes or more supplies.
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.bpp == 32) {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
        if (infoSize >= 56) h.masks[3] = U32(info + 52);
    }
    if (h.bpp <= 8) {
        // A palette count of zero, or one not below 2^bpp, means a full 2^bpp entries. Core
        // palettes are always full and use 3-byte entries instead of 4.
        const uint32_t used = core ? 0 : U32(info + 32);
        const size_t entries = used > 0 && used < (1u << h.bpp) ? used : (1u << h.bpp);
        const size_t entrySize = core ? 3 : 4;
        // The palette is cut to the entries `d` holds. An 8-bit file with bytes for only 100
        // entries gets 100 colours.
        const size_t available = d.size() > paletteOffset ? (d.size() - paletteOffset) / entrySize : 0;
        if (available == 0) Fail(path, "BMP palette missing");
        const size_t n = std::min(entries, available);
        // Indices beyond the stored palette read as black.
        h.palette.assign(static_cast<size_t>(1) << h.bpp, RGB{});
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &d[paletteOffset + i * entrySize];
            // Entries are stored blue, green, red.
            h.palette[i] = {p[2], p[1], p[0]};
        }
    }
    // Only the start of the pixel data is checked here. LoadBmp checks its length.
    if (h.dataOffset >= fileSize) Fail(path, "truncated BMP file: no pixel data");
    return h;
}

// RLE8 / RLE4 into an ie8p raster; rows run bottom-up.
void DecodeRle(const std::string& path, const Header& h, const std::vector<uint8_t>& d, Raster& out) {
    const bool four = h.compression == kRle4;
    // `p` is a file offset, because `d` starts at the file's first byte.
    size_t p = h.dataOffset;
    int x = 0, y = 0;  // y counts rows from the bottom
    auto need = [&](size_t n) {
        if (p + n > d.size()) Fail(path, "truncated BMP file");
    };
    // Some writers stop after the last row without the end-of-bitmap code.
    auto complete = [&] { return y == h.height - 1 && x >= h.width; };
    // The column stops at the row's end: runs beyond it are dropped, and a
    // file of endless runs cannot count it up until it wraps around.
    auto put = [&](int value) {
        if (x >= h.width) return;
        if (y < h.height) out.Row(h.height - 1 - y)[x] = static_cast<uint8_t>(value);
        ++x;
    };
    for (;;) {
        // Running out of data is accepted only once the last row is full. Anywhere else, need()
        // raises a truncation.
        if (p + 2 > d.size() && complete()) return;
        need(2);
        const int count = d[p], value = d[p + 1];
        p += 2;
        // An encoded run of `count` pixels. For RLE4 the two nibbles alternate, high first: count
        // 5 with value 0x12 gives 1, 2, 1, 2, 1.
        if (count > 0) {
            for (int i = 0; i < count && x < h.width; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            if (++y % 16 == 0) ThrowIfStopped(path);
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            need(2);
            // A delta moves right by its first byte and up by its second. x is clamped to the
            // width, and a y past the top ends decoding at the check below.
            x = std::min(x + d[p], h.width);
            y += d[p + 1];
            p += 2;
        } else {
            // An absolute run stores two pixels a byte for RLE4. It is padded to an even length: 5
            // RLE4 pixels take 3 bytes plus 1 pad.
            const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
            need(bytes);
            for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? d[p + i / 2] & 15 : d[p + i / 2] >> 4) : d[p + i]);
            p += bytes + (bytes & 1);
        }
        // Codes that move below the last row have nothing left to draw.
        if (y >= h.height) return;
    }
}

void LoadBmp(const std::string& path, Location where, Raster& raster, IOParams& params) {
    const uint64_t fileSize = FileSize(path);
    const Header h = ParseHeader(path, ReadFilePrefix(path, kHeaderBytes), fileSize);
    params.dpiX = h.dpiX;
    params.dpiY = h.dpiY;
    const bool indexed = h.bpp <= 8;
    const bool rle = h.compression == kRle4 || h.compression == kRle8;
    // Rows are padded to 4-byte multiples: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
    // bytes.
    const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
    // The pixel data the header implies, which is all that is read: rows of
    // `stride` bytes, or run-length codes of at most two bytes a pixel plus
    // a row end each. The raster and that data must fit the budget together.
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    // The RLE bound is 2 bytes a pixel plus a 4-byte allowance per row plus the 2-byte end code.
    const uint64_t dataBytes = rle ? 2 * pixels + 4 * static_cast<uint64_t>(h.height) + 2 : stride * h.height;
    // The decode holds the raster and the read data at once, so their per-pixel costs are added.
    CheckImageSize(path, h.width, h.height, (indexed ? 1 : 4) + static_cast<double>(dataBytes) / pixels);
    // Before the raster is made: a short file is refused, not allocated for.
    if (!rle && h.dataOffset + dataBytes > fileSize) Fail(path, "truncated BMP file");
    // The read includes the headers, so indices into `d` are file offsets.
    const std::vector<uint8_t> d = ReadFilePrefix(path, h.dataOffset + dataBytes);
    Raster out(h.width, h.height, indexed ? PixelFormat::ie8p : PixelFormat::ie24RGB, where);
    if (indexed) out.palette = h.palette;

    if (rle) {
        DecodeRle(path, h, d, out);
    } else {
        // For palette depths all masks are zero and these channels go unused.
        const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
        const bool alpha = h.bpp == 32 && h.masks[3] != 0;
        if (alpha) out.CreateAlpha();
        bool anyAlpha = false;
        for (int fy = 0; fy < h.height; ++fy) {
            if (fy % 16 == 0) ThrowIfStopped(path);
            // `fy` follows the file's row order. A bottom-up file stores the raster's last row
            // first.
            const int y = h.topDown ? fy : h.height - 1 - fy;
            const uint8_t* src = &d[h.dataOffset + stride * fy];
            uint8_t* row = out.Row(y);
            switch (h.bpp) {
                case 1:
                case 4:
                case 8:
                    for (int x = 0; x < h.width; ++x) {
                        const int bit = x * h.bpp;
                        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is bit 12:
                        // byte 1, shift 8 - 4 - 4 = 0, the low nibble.
                        row[x] = static_cast<uint8_t>((src[bit >> 3] >> (8 - h.bpp - (bit & 7))) & ((1 << h.bpp) - 1));
                    }
                    break;
                case 24:
                    // The file's blue, green, red order is the same byte order the 16- and 32-bit
                    // case writes into the raster.
                    std::memcpy(row, src, static_cast<size_t>(h.width) * 3);
                    break;
                case 16:
                case 32:
                    for (int x = 0; x < h.width; ++x) {
                        const uint32_t px = h.bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
                        row[3 * x] = b.Get(px), row[3 * x + 1] = g.Get(px), row[3 * x + 2] = r.Get(px);
                        if (alpha) {
                            const uint8_t v = a.Get(px);
                            out.AlphaRow(y)[x] = v;
                            anyAlpha |= v != 0;
                        }
                    }
                    break;
            }
        }
        // Many writers leave the alpha byte zero: such a plane means "no alpha".
        if (alpha && !anyAlpha)
            out.RemoveAlpha();
        else if (alpha)
            out.UpdateAlphaOpaqueFlag();
    }
    // The caller's raster is replaced only after a full decode, so an error leaves it as it was.
    raster = std::move(out);
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    LoadBmp(path, where, raster, params);
}

// Only the first 256 bytes are read. A core header has no resolution fields, so `params` keeps its
// values.
void LoadParameters(const std::string& path, IOParams& params) {
    std::vector<uint8_t> head(256);
    File f(path, "rb");
    head.resize(std::fread(head.data(), 1, head.size(), f.get()));
    if (head.size() < 26 || !Sniff(head)) Fail(path, "not a BMP file");
    const uint32_t infoSize = U32(&head[14]);
    // The pixels-per-metre fields sit at info offsets 24 and 28 and need 14 + 32 bytes.
    if (infoSize >= 40 && head.size() >= 14 + 32) {
        params.dpiX = DpiFromPixelsPerMetre(static_cast<int32_t>(U32(&head[14 + 24])));
        params.dpiY = DpiFromPixelsPerMetre(static_cast<int32_t>(U32(&head[14 + 28])));
    }
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    const std::vector<uint8_t> head = ReadFilePrefix(path, 26);
    if (head.size() < 26 || !Sniff(head)) Fail(path, "not a BMP file");
    if (U32(&head[14]) == 12) {
        width = U16(&head[18]);
        // The sign that marks top-down rows is dropped. The 64-bit abs in the other branch cannot
        // overflow on the most negative 32-bit height.
        height = std::abs(static_cast<int16_t>(U16(&head[20])));
    } else {
        width = static_cast<int32_t>(U32(&head[18]));
        height = std::abs(static_cast<int64_t>(static_cast<int32_t>(U32(&head[22]))));
    }
}

// Run-length encoding of one row of indices; `four` packs two pixels a byte.
void EncodeRleRow(const uint8_t* row, int w, bool four, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < w) {
        int run = 1;
        while (i + run < w && run < 255 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            // RLE4 runs repeat the index in both nibbles, so the alternating decode yields one
            // value.
            out.push_back(four ? static_cast<uint8_t>((row[i] << 4) | row[i]) : row[i]);
            i += run;
            continue;
        }
        int j = i;
        while (j < w && j - i < 255 && !(j + 1 < w && row[j] == row[j + 1])) ++j;
        const int literal = j - i;
        // Absolute counts must be at least 3, since 0 to 2 after a zero byte are escape codes. One
        // or two lone pixels go out as runs of 1, with RLE4 putting the pixel in the high nibble.
        if (literal < 3) {
            for (int k = 0; k < literal; ++k) {
                out.push_back(1);
                out.push_back(four ? static_cast<uint8_t>(row[i + k] << 4) : row[i + k]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(literal));
            size_t bytes = 0;
            if (four) {
                for (int k = 0; k < literal; k += 2, ++bytes)
                    out.push_back(static_cast<uint8_t>((row[i + k] << 4) | (k + 1 < literal ? row[i + k + 1] : 0)));
            } else {
                out.insert(out.end(), row + i, row + i + literal);
                bytes = static_cast<size_t>(literal);
            }
            // Absolute data is padded to an even byte count, as DecodeRle expects.
            if (bytes & 1) out.push_back(0);
        }
        i = j;
    }
    // Each row ends with the end-of-line code. Save appends end-of-bitmap after the last row.
    out.push_back(0);
    out.push_back(0);
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = x & 0xFF, v[at + 1] = (x >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    const int w = raster.Width(), h = raster.Height();
    const int bits = PaletteBits(params);
    int bpp = 24;
    PaletteImage pi;
    Raster scratch;
    const Raster* rgb = nullptr;
    // A 1-bit raster stays 1-bit when at most 2 index bits are asked, including 0 for true colour.
    // Otherwise 1-bit output dithers a copy.
    if (bits == 1 || (raster.Format() == PixelFormat::ie1g && bits <= 2)) {
        Raster bw = raster;
        if (bw.Format() != PixelFormat::ie1g) DitherToBlackAndWhite(bw);
        pi = PaletteFor(bw, 2);
        bpp = 1;
    } else if (bits >= 2 && bits <= 4) {
        pi = PaletteFor(raster, 16);
        bpp = 4;
    } else if (bits >= 5 || raster.Format() == PixelFormat::ie8p) {
        pi = PaletteFor(raster, 256);
        bpp = 8;
    } else if (raster.Format() == PixelFormat::ie8g) {
        // 8-bit grey becomes an 8-bit palette file with a grey ramp, so each index equals its grey
        // level.
        for (int i = 0; i < 256; ++i)
            pi.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
        pi.indices.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(pi.indices.data() + static_cast<size_t>(y) * w, raster.Row(y), static_cast<size_t>(w));
        bpp = 8;
    } else {
        rgb = &InFormat(raster, PixelFormat::ie24RGB, scratch);
    }
    // RLE applies only at 4 or 8 bits. At other depths the request is ignored.
    const bool rle = params.bmpCompression == BmpCompression::RLE && (bpp == 4 || bpp == 8);

    std::vector<uint8_t> data;
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    if (rle) {
        // Rows go out from the bottom, matching the positive height written in the header.
        for (int y = h - 1; y >= 0; --y) {
            if (y % 16 == 0) ThrowIfStopped();
            EncodeRleRow(pi.indices.data() + static_cast<size_t>(y) * w, w, bpp == 4, data);
        }
        data.push_back(0);
        data.push_back(1);
    } else {
        // The buffer is zero-filled so row padding stays zero and the OR of packed indices starts
        // from clear bits.
        data.assign(stride * h, 0);
        for (int y = 0; y < h; ++y) {
            if (y % 16 == 0) ThrowIfStopped();
            uint8_t* dst = data.data() + stride * (h - 1 - y);
            if (bpp == 24) {
                std::memcpy(dst, rgb->Row(y), static_cast<size_t>(w) * 3);
            } else {
                const uint8_t* idx = pi.indices.data() + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    const int bit = x * bpp;
                    dst[bit >> 3] |= static_cast<uint8_t>(idx[x] << (8 - bpp - (bit & 7)));
                }
            }
        }
    }
    const size_t colours = bpp <= 8 ? pi.palette.size() : 0;
    // The file header is 14 bytes and the info header 40, then 4 bytes per palette entry.
    const size_t offset = 14 + 40 + 4 * colours;
    // Every size and offset field in the header is 32 bits wide.
    if (offset + data.size() > UINT32_MAX) Fail(path, "too large for a BMP file");
    std::vector<uint8_t> head(offset, 0);
    head[0] = 'B', head[1] = 'M';
    Put32(head, 2, static_cast<uint32_t>(offset + data.size()));
    Put32(head, 10, static_cast<uint32_t>(offset));
    Put32(head, 14, 40);
    Put32(head, 18, static_cast<uint32_t>(w));
    Put32(head, 22, static_cast<uint32_t>(h));
    Put16(head, 26, 1);
    Put16(head, 28, static_cast<uint32_t>(bpp));
    Put32(head, 30, rle ? (bpp == 8 ? kRle8 : kRle4) : kRgb);
    Put32(head, 34, static_cast<uint32_t>(data.size()));
    Put32(head, 38, PixelsPerMetreFromDpi(params.dpiX));
    Put32(head, 42, PixelsPerMetreFromDpi(params.dpiY));
    // The colours-used count is the palette size, which is zero for 24-bit output.
    Put32(head, 46, static_cast<uint32_t>(colours));
    for (size_t i = 0; i < colours; ++i) {
        head[54 + 4 * i] = pi.palette[i].b;
        head[54 + 4 * i + 1] = pi.palette[i].g;
        head[54 + 4 * i + 2] = pi.palette[i].r;
    }
    File f(path, "wb");
    if (std::fwrite(head.data(), 1, head.size(), f.get()) != head.size() ||
        std::fwrite(data.data(), 1, data.size(), f.get()) != data.size())
        Fail(path, std::string("cannot write the file: ") + std::strerror(errno));
    // Close reports errors that surface only when buffered data is flushed, such as a full disk.
    f.Close(path);
}

}  // namespace

const Codec& BmpCodec() {
    // The function pointers follow Codec's field order. The static object is built once, on first
    // use.
    static const Codec codec{FileFormat::BMP, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
