/*
 * Builds small image files in memory for decoder tests: PNG, JPEG, TIFF, GIF, BMP, JPEG 2000, WebP
 * and HEIF/AVIF streams that are either valid or carry sizes, lengths or layouts at odds with
 * their data. PNG, TIFF, GIF and BMP bytes are assembled field by field with the endian writers
 * below. JPEGs are encoded with libjpeg through JpegWriter and then patched at markers that
 * FindMarker locates. JP2, WebP and HEIF files start from what the program's own SaveImage writes
 * (see Written). The HEIF helpers find boxes by their four-letter type and overwrite fields at
 * fixed offsets from a box's start, while HeifGrid rebuilds a whole file around one coded tile.
 */
#include "support/hostile_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/codecs/image_io.h"
#include "support/temp_folder.h"

namespace mirovane::testing {

namespace {

// Most significant byte first, as PNG lengths and CRCs and ISO box fields are stored: 0x0000000D
// gives 00 00 00 0D.
void Put32BE(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Least significant byte first, as TIFF, GIF and BMP headers hold it: 0x0102 gives 02 01.
void Put16LE(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32LE(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Appends one complete chunk: length, type, data, then the CRC.
void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    Put32BE(png, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its span starts after the length
    // has been written.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32BE(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Returns the signature and IHDR only, with compression and filter methods 0 and interlace method
// 1 or 0; the caller must append IDAT and IEND.
Bytes PngStart(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Put32BE(ihdr, width);
    Put32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0,
                             static_cast<uint8_t>(interlaced ? 1 : 0)});
    PngChunk(png, "IHDR", ihdr);
    return png;
}

// Samples per pixel: RGB has 3, grey with alpha 2, RGBA 4; grey, palette and any other value count
// as 1.
int Channels(int colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// Call Setup first, then adjust cinfo if needed (progression, scan script), then Encode once. The
// destructor frees the buffer that libjpeg allocated for the output.
struct JpegWriter {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    JpegWriter() {
        // The error manager has to be attached before jpeg_create_compress.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &size);
    }
    ~JpegWriter() {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
    }
    Bytes Encode(int width, bool grey) {
        // One scanline buffer is reused for every row.
        std::vector<uint8_t> row(static_cast<size_t>(width) * (grey ? 1 : 3));
        JSAMPROW rows[1] = {row.data()};
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // The gradient value is i * 7 + row * 3, truncated to 8 bits: in row 2, byte 3 gets
            // 27.
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + cinfo.next_scanline * 3);
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        // The bytes are copied out, because `out` is freed together with the writer.
        return Bytes(out, out + size);
    }
    // in_color_space must be set before jpeg_set_defaults, which also resets earlier settings.
    // That is why progression and scan scripts are applied only after Setup.
    void Setup(int width, int height, bool grey) {
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = grey ? 1 : 3;
        cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&cinfo);
    }
};

// Position just past the marker `code` (FF code) and its length field.
size_t FindMarker(const Bytes& jpeg, uint8_t code) {
    // Starts at 2 to skip SOI and returns the index of the FF byte itself, at the first match. The
    // i + 3 bound keeps the two length bytes in range. Throws when there is no match.
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    throw std::runtime_error("marker missing");
}

}  // namespace

Bytes ZeroPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced) {
    Bytes png = PngStart(width, height, depth, colourType, interlaced);
    // Bytes per row before the filter byte, rounded up: for width 3 in RGB at depth 8 this is (72
    // + 7) / 8 = 9, and for width 1 in grey at depth 1 it is 1.
    const size_t rowBytes = (static_cast<size_t>(width) * Channels(colourType) * depth + 7) / 8;
    // Interlaced passes have a few more filter bytes; zeros of the right
    // total are a valid stream either way, since every filter byte is 0.
    size_t raw = static_cast<size_t>(height) * (rowBytes + 1);
    // For height 10 this adds 150 bytes to the 10 * (rowBytes + 1).
    if (interlaced) raw += 15 * static_cast<size_t>(height);
    z_stream z{};
    deflateInit(&z, 9);
    // Zeros are fed 1 MiB at a time, so even a very large raw size never needs a buffer of its
    // full size; the output drains through 64 KiB.
    Bytes idat, zeros(1 << 20, 0), buffer(1 << 16);
    size_t left = raw;
    int flush = Z_NO_FLUSH;
    do {
        const size_t n = std::min(left, zeros.size());
        left -= n;
        // Only the last piece is sent with Z_FINISH. For raw = 2.5 MiB the pieces are 1, 1 and 0.5
        // MiB. Height 0 gives a single empty finishing call, which still ends the stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    // The whole stream goes into one IDAT, whose length field is 32 bits.
    PngChunk(png, "IDAT", idat);
    PngChunk(png, "IEND", {});
    return png;
}

// The header always states 8-bit RGB. The IDAT inflates to exactly idatBytes zeros, whatever width
// and height would need.
Bytes PngClaiming(uint32_t width, uint32_t height, size_t idatBytes) {
    Bytes png = PngStart(width, height, 8, 2, false);
    const Bytes zeros(idatBytes, 0);
    // compressBound is the worst-case size, so compress cannot run out of room; the buffer is then
    // shrunk to the real length.
    Bytes idat(compressBound(static_cast<uLong>(zeros.size())));
    uLongf length = static_cast<uLongf>(idat.size());
    compress(idat.data(), &length, zeros.data(), static_cast<uLong>(zeros.size()));
    idat.resize(length);
    PngChunk(png, "IDAT", idat);
    PngChunk(png, "IEND", {});
    return png;
}

Bytes SmallJpeg(int width, int height, bool grey, bool progressive) {
    JpegWriter w;
    w.Setup(width, height, grey);
    // This comes after Setup, since jpeg_set_defaults would undo it.
    if (progressive) jpeg_simple_progression(&w.cinfo);
    return w.Encode(width, grey);
}

Bytes JpegClaiming(int width, int height, bool progressive) {
    // The frame header is SOF0 (C0) for baseline and SOF2 (C2) for progressive.
    Bytes jpeg = SmallJpeg(16, 16, false, progressive);
    const size_t sof = FindMarker(jpeg, progressive ? 0xC2 : 0xC0);
    // After FF, the code, two length bytes and the precision byte, the height sits at +5..6 and
    // the width at +7..8, both big-endian. Values above 65535 keep only their low 16 bits.
    jpeg[sof + 5] = static_cast<uint8_t>(height >> 8), jpeg[sof + 6] = static_cast<uint8_t>(height);
    jpeg[sof + 7] = static_cast<uint8_t>(width >> 8), jpeg[sof + 8] = static_cast<uint8_t>(width);
    return jpeg;
}

Bytes JpegWithScans(int width, int height, int scans) {
    // DC once, then each AC coefficient alone: a first scan at bit 9 and
    // refinements down to bit 0, ten scans per coefficient.
    std::vector<jpeg_scan_info> script;
    // Fields are: components in the scan, component indices, Ss, Se, Ah and Al, so this is a
    // DC-only scan of component 0.
    script.push_back({1, {0}, 0, 0, 0, 0});
    // Stops once `scans` entries exist, with at most 1 + 63 * 10 = 631. With scans = 12: the DC
    // scan, k = 1 at bit 9, its nine refinements, then k = 2 at bit 9. A value below 2 still gives
    // the DC scan.
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k) {
        script.push_back({1, {0}, k, k, 0, 9});
        for (int al = 8; al >= 0 && static_cast<int>(script.size()) < scans; --al)
            script.push_back({1, {0}, k, k, al + 1, al});
    }
    JpegWriter w;
    w.Setup(width, height, true);
    // libjpeg reads this script while Encode runs. It is set after Setup, and `script` lives until
    // this function returns.
    w.cinfo.scan_info = script.data();
    w.cinfo.num_scans = static_cast<int>(script.size());
    return w.Encode(width, true);
}

Bytes JpegCutShort(const Bytes& jpeg) {
    const size_t sos = FindMarker(jpeg, 0xDA);
    // The SOS length counts its own two bytes, so the entropy data begins at sos + 2 + length.
    const size_t dataStart = sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
    // Keeps a third of what follows the scan header: of 600 bytes after dataStart, 200 remain.
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(dataStart + (jpeg.size() - dataStart) / 3));
    // A trailing FF is dropped so that it does not pair with the FF of the end marker appended
    // next.
    if (cut.back() == 0xFF) cut.pop_back();
    cut.push_back(0xFF);
    cut.push_back(0xD9);
    return cut;
}

Bytes TiffWithAliasedStrips(uint32_t width, uint32_t height) {
    // Header, then the IFD, then the two strip arrays, then one row of data.
    const uint16_t entries = 11;
    // The IFD starts right after the 8-byte header and takes a 2-byte count, 12 bytes per entry
    // and a 4-byte next-IFD offset: 2 + 132 + 4 = 138 bytes.
    const uint32_t ifd = 8, ifdBytes = 2 + entries * 12 + 4;
    // For height 2: bitsAt = 146, offsetsAt = 152 (after three 16-bit values), countsAt = 160,
    // dataAt = 168.
    const uint32_t bitsAt = ifd + ifdBytes, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * height;
    const uint32_t dataAt = countsAt + 4 * height;
    Bytes t = {'I', 'I', 42, 0};
    Put32LE(t, ifd);
    Put16LE(t, entries);
    // Each entry holds the tag, the type (3 = SHORT, 4 = LONG), the count, then the value or the
    // offset of the values.
    auto entry = [&t](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16LE(t, tag);
        Put16LE(t, type);
        Put32LE(t, count);
        Put32LE(t, value);
    };
    entry(256, 4, 1, width);           // ImageWidth
    entry(257, 4, 1, height);          // ImageLength
    entry(258, 3, 3, bitsAt);          // BitsPerSample 8, 8, 8
    entry(259, 3, 1, 1);               // no compression
    entry(262, 3, 1, 2);               // RGB
    entry(273, 4, height, offsetsAt);  // StripOffsets
    entry(277, 3, 1, 3);               // SamplesPerPixel
    entry(278, 4, 1, 1);               // RowsPerStrip
    entry(279, 4, height, countsAt);   // StripByteCounts
    entry(284, 3, 1, 1);               // contiguous planes
    entry(339, 3, 1, 1);               // unsigned samples
    // A next-IFD offset of 0 makes this the only IFD.
    Put32LE(t, 0);
    for (int i = 0; i < 3; ++i) Put16LE(t, 8);
    // Every strip offset is the same dataAt.
    for (uint32_t i = 0; i < height; ++i) Put32LE(t, dataAt);
    // Each strip's byte count is one RGB row, width * 3.
    for (uint32_t i = 0; i < height; ++i) Put32LE(t, width * 3);
    // Only one row of 0x80 bytes follows, shared by all strips.
    t.resize(t.size() + static_cast<size_t>(width) * 3, 0x80);
    return t;
}

namespace {

// A black w x h picture as our own writer makes it in `format`.
Bytes Written(FileFormat format, int width, int height) {
    // The folder and the saved file are removed when this returns, after the bytes have been read.
    TempFolder tmp;
    WorkImage image;
    image.raster() = Raster(width, height, PixelFormat::ie24RGB);
    const std::string path = tmp.Path("small" + ExtensionOf(format));
    SaveImage(path, image, format);
    return ReadBytes<Bytes>(path);
}

}  // namespace

Bytes SmallJp2() {
    return Written(FileFormat::JP2, 16, 16);
}

Bytes Jp2Claiming(Bytes jp2, uint32_t width, uint32_t height) {
    auto put32 = [&jp2](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) jp2[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    for (size_t i = 0; i + 8 < jp2.size(); ++i) {
        // The ihdr box body holds the height and then the width, each 32-bit big-endian, straight
        // after the four type bytes.
        if (std::memcmp(&jp2[i], "ihdr", 4) == 0) put32(i + 4, height), put32(i + 8, width);
        // After FF 51 come Lsiz and Rsiz (2 bytes each). Xsiz and Ysiz follow at +6 and +10, the
        // image offsets at +14 and +18, and the tile size at +22 and +26. Setting the tile size to
        // the image size keeps a single tile.
        if (jp2[i] == 0xFF && jp2[i + 1] == 0x51) {  // SIZ: Xsiz, Ysiz, offsets, then the tile size
            put32(i + 6, width), put32(i + 10, height);
            put32(i + 14, 0), put32(i + 18, 0);
            put32(i + 22, width), put32(i + 26, height);
            // Only the first SIZ is patched. The search stops there, so only ihdr boxes before it
            // are changed.
            break;
        }
    }
    return jp2;
}

Bytes GifWithHugeScreen(uint16_t width, uint16_t height) {
    // Only the logical screen size is taken from the arguments; every other byte is fixed.
    Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
    Put16LE(g, width);
    Put16LE(g, height);
    g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // 2-entry global table
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});     // 1 x 1 frame at 0, 0
    g.insert(g.end(), {2, 2, 0x4C, 0x01, 0, 0x3B});           // LZW data, end
    return g;
}

Bytes RleBmpEndingAtOnce(int32_t width, int32_t height) {
    Bytes b = {'B', 'M'};
    // A 14-byte file header, a 40-byte info header and 256 palette entries of 4 bytes each: data
    // starts at 1078.
    const uint32_t dataAt = 14 + 40 + 256 * 4;
    // The file size is the headers plus the two data bytes.
    Put32LE(b, dataAt + 2);
    Put32LE(b, 0);
    Put32LE(b, dataAt);
    Put32LE(b, 40);
    Put32LE(b, static_cast<uint32_t>(width));
    Put32LE(b, static_cast<uint32_t>(height));
    Put16LE(b, 1);
    Put16LE(b, 8);
    Put32LE(b, 1);  // RLE8
    // Image size, both resolutions, colours used and colours important are all 0.
    for (int i = 0; i < 5; ++i) Put32LE(b, 0);
    // i * 0x010101 sets blue, green and red all to i, giving a grey ramp.
    for (int i = 0; i < 256; ++i) Put32LE(b, static_cast<uint32_t>(i * 0x010101));
    b.insert(b.end(), {0, 1});  // end of bitmap
    return b;
}

Bytes PngWithHugeTextChunk(const char type[4]) {
    Bytes png = PngStart(1, 1, 8, 0, false);
    // The declared length is followed only by the type and 12 bytes; no CRC and no IEND come
    // after.
    Put32BE(png, 0x7FFFFFFF);
    png.insert(png.end(), type, type + 4);
    // The literal is 12 chars: "Comment", four explicit NULs and the terminator, all of which are
    // copied.
    const char text[] = "Comment\0\0\0\0";
    png.insert(png.end(), text, text + 12);
    return png;
}

Bytes JpegWithIccSegments(int segments) {
    Bytes jpeg = SmallJpeg(16, 16, false, false);
    Bytes app2;
    for (int i = 0; i < segments; ++i) {
        // APP2 with a length of 0xFFFF, the largest a segment can state; the length counts its own
        // two bytes.
        app2.insert(app2.end(), {0xFF, 0xE2, 0xFF, 0xFF});
        const char tag[] = "ICC_PROFILE";
        // sizeof tag is 12, including the NUL that ends the identifier.
        app2.insert(app2.end(), tag, tag + sizeof tag);
        // Sequence numbers run 1..255 and wrap: index 255 gets 1 again.
        app2.push_back(static_cast<uint8_t>(i % 255 + 1));
        // The count byte is capped at 255.
        app2.push_back(static_cast<uint8_t>(std::min(segments, 255)));
        // 0xFFFF - 2 - 12 - 2 = 65519 zeros, so each segment holds exactly 0xFFFF bytes after its
        // marker.
        app2.resize(app2.size() + 0xFFFF - 2 - sizeof tag - 2, 0);
    }
    // The segments go directly after SOI at offset 2.
    jpeg.insert(jpeg.begin() + 2, app2.begin(), app2.end());
    return jpeg;
}

Bytes SmallWebp() {
    return Written(FileFormat::WEBP, 16, 16);
}

Bytes SmallHeif(int width, int height, bool avif) {
    return Written(avif ? FileFormat::AVIF : FileFormat::HEIF, width, height);
}

namespace {

// Where the box of `type` starts in `file` (its size field), found by name.
size_t FindBox(const Bytes& file, const char* type, size_t from = 0) {
    // Matches the type anywhere, even inside box data, and returns npos when it is absent.
    // Starting at from + 4 lets a box beginning exactly at `from` be found.
    for (size_t i = from + 4; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, type, 4) == 0) return i - 4;
    return std::string::npos;
}

uint32_t Get32BE(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void Put16BE(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// The size field is the whole box including its header, 32-bit big-endian. A full box adds a
// version byte and three zero flag bytes.
Bytes IsoBox(const char* type, const Bytes& body, int fullBoxVersion = -1) {
    const size_t header = fullBoxVersion >= 0 ? 12 : 8;
    Bytes box(header + body.size(), 0);
    for (int i = 0; i < 4; ++i) {
        box[i] = static_cast<uint8_t>(box.size() >> (24 - 8 * i));
        box[4 + i] = static_cast<uint8_t>(type[i]);
    }
    if (fullBoxVersion >= 0) box[8] = static_cast<uint8_t>(fullBoxVersion);
    std::copy(body.begin(), body.end(), box.begin() + static_cast<std::ptrdiff_t>(header));
    return box;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A version 0 full box: width, then height.
Bytes Ispe(uint32_t width, uint32_t height) {
    Bytes body;
    Put32BE(body, width);
    Put32BE(body, height);
    return IsoBox("ispe", body, 0);
}

}  // namespace

// The new size goes at +12, past the size, the type and the version/flags. The search resumes at
// +8 so the same box is not matched again.
Bytes HeifWithIspe(Bytes heif, uint32_t width, uint32_t height) {
    for (size_t at = FindBox(heif, "ispe"); at != std::string::npos; at = FindBox(heif, "ispe", at + 8)) {
        Bytes patched;
        Put32BE(patched, width);
        Put32BE(patched, height);
        std::copy(patched.begin(), patched.end(), heif.begin() + static_cast<std::ptrdiff_t>(at + 12));
    }
    return heif;
}

// The type is compared at +16 (8 header bytes, 4 version/flags bytes, 2 for the ID, 2 for the
// index) and replaced in place; items of any other type stay as they are.
Bytes HeifWithItemType(Bytes heif, const char from[4], const char to[4]) {
    // A version 2 "infe": box header, version and flags, item ID, protection index, then the type.
    for (size_t at = FindBox(heif, "infe"); at != std::string::npos; at = FindBox(heif, "infe", at + 8))
        if (std::equal(from, from + 4, heif.begin() + static_cast<std::ptrdiff_t>(at + 16)))
            std::copy(to, to + 4, heif.begin() + static_cast<std::ptrdiff_t>(at + 16));
    return heif;
}

// Patches only the first iloc. The two bytes after its 12-byte full-box header each pack two 4-bit
// size fields.
Bytes HeifWithLocationFieldSizes(Bytes heif, uint8_t offsetAndLength, uint8_t baseAndIndex) {
    const size_t iloc = FindBox(heif, "iloc");
    if (iloc == std::string::npos) throw std::runtime_error("no item locations");
    heif[iloc + 12] = offsetAndLength;
    heif[iloc + 13] = baseAndIndex;
    return heif;
}

Bytes HeifGrid(const Bytes& heif, int tileWidth, int tileHeight, int rows, int columns, uint32_t ispeWidth,
               uint32_t ispeHeight, const std::vector<std::pair<uint8_t, std::string>>& moreDescriptions) {
    // The presence of av1C decides between AVIF and HEVC.
    const bool avif = FindBox(heif, "av1C") != std::string::npos;
    const size_t config = FindBox(heif, avif ? "av1C" : "hvcC");
    const size_t mdat = FindBox(heif, "mdat");
    const size_t ftyp = FindBox(heif, "ftyp");
    if (config == std::string::npos || mdat == std::string::npos || ftyp == std::string::npos)
        throw std::runtime_error("not a file of one coded image");
    const Bytes ftypBox(heif.begin() + ftyp, heif.begin() + ftyp + Get32BE(heif, ftyp));
    const Bytes configBox(heif.begin() + config, heif.begin() + config + Get32BE(heif, config));
    // The tile is the mdat payload after its 8-byte header.
    const Bytes tile(heif.begin() + mdat + 8, heif.begin() + mdat + Get32BE(heif, mdat));

    // Version 0 and flags 0 mean 16-bit output sizes; rows and columns are stored minus one.
    Bytes grid = {0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1)};
    // The canvas is the tile size times the grid: 64 x 64 tiles in 2 rows and 3 columns give 192 x
    // 128.
    Put16BE(grid, static_cast<uint32_t>(tileWidth * columns));
    Put16BE(grid, static_cast<uint32_t>(tileHeight * rows));

    const Bytes hdlr = IsoBox("hdlr", {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    // Item 1, the grid, is the primary item.
    const Bytes pitm = IsoBox("pitm", {0, 1}, 0);
    // A 16-bit entry count: the two items plus the extra descriptions.
    Bytes entries = {0, static_cast<uint8_t>(2 + moreDescriptions.size())};
    // Version 2 body: a 16-bit item ID whose high byte is 0, so IDs up to 255 fit; protection
    // index 0; the type; then an empty name.
    const auto infe = [](uint8_t id, const char* type) {
        return IsoBox("infe",
                      {0, id, 0, 0, static_cast<uint8_t>(type[0]), static_cast<uint8_t>(type[1]),
                       static_cast<uint8_t>(type[2]), static_cast<uint8_t>(type[3]), 0},
                      2);
    };
    Bytes descriptions = Concat({entries, infe(1, "grid"), infe(2, avif ? "av01" : "hvc1")});
    for (const auto& [id, type] : moreDescriptions) descriptions = Concat({descriptions, infe(id, type.c_str())});
    const Bytes iinf = IsoBox("iinf", descriptions, 0);
    // From item 1, rows * columns references, all to item 2, so one tile is repeated.
    Bytes dimg = {0, 1};
    Put16BE(dimg, static_cast<uint32_t>(rows * columns));
    for (int i = 0; i < rows * columns; ++i) Put16BE(dimg, 2);
    const Bytes iref = IsoBox("iref", IsoBox("dimg", dimg), 0);
    // Properties are numbered 1..3 in this order: the grid's ispe, the codec configuration, the
    // tile's ispe.
    const Bytes ipco =
        IsoBox("ipco", Concat({Ispe(ispeWidth, ispeHeight), configBox,
                               Ispe(static_cast<uint32_t>(tileWidth), static_cast<uint32_t>(tileHeight))}));
    const Bytes ipma = IsoBox("ipma", {0, 0, 0, 2, 0, 1, 1, 1, 0, 2, 2, 0x82, 3}, 0);
    const Bytes iprp = IsoBox("iprp", Concat({ipco, ipma}));
    // Item locations: 4-byte offsets and lengths, set once the layout is known.
    const auto iloc = [&](uint32_t gridAt, uint32_t tileAt) {
        // Version 0. 0x44 gives 4-byte offsets and lengths, 0x00 gives no base offset and no
        // index; then the item count, 2.
        Bytes body = {0x44, 0x00, 0, 2};
        for (const auto& [id, at, length] : {std::tuple<uint32_t, uint32_t, size_t>{1, gridAt, grid.size()},
                                             std::tuple<uint32_t, uint32_t, size_t>{2, tileAt, tile.size()}}) {
            // For each item: its ID, data reference 0 (this file), one extent, then that extent's
            // offset and length.
            Put16BE(body, id);
            Put16BE(body, 0);
            Put16BE(body, 1);
            Put32BE(body, at);
            Put32BE(body, static_cast<uint32_t>(length));
        }
        return IsoBox("iloc", body, 0);
    };
    const auto meta = [&](uint32_t gridAt, uint32_t tileAt) {
        return IsoBox("meta", Concat({hdlr, pitm, iloc(gridAt, tileAt), iinf, iref, iprp}), 0);
    };
    // The meta size does not depend on the offset values because all fields are fixed-width, so a
    // first build with zeros measures it. Grid data begins after ftyp, meta and mdat's 8-byte
    // header: ftyp 24 plus meta 400 gives 432.
    const uint32_t gridAt = static_cast<uint32_t>(ftypBox.size() + meta(0, 0).size() + 8);
    const uint32_t tileAt = gridAt + static_cast<uint32_t>(grid.size());
    // The mdat holds the grid descriptor and then the tile, matching the offsets written into
    // iloc.
    return Concat({ftypBox, meta(gridAt, tileAt), IsoBox("mdat", Concat({grid, tile}))});
}

}  // namespace mirovane::testing
