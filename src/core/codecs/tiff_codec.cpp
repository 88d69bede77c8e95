// TIFF through libtiff. Each handle gets its own error and warning handlers:
// warnings are dropped, the first error message is kept for the ImageError.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/codecs/tiff_samples.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

// Handler that libtiff calls for each error on one handle; user is the owning Tiff's error_
// string. Only the first message is stored, so later errors caused by the first one do not replace
// it. A message longer than 511 characters is cut short by vsnprintf. When libtiff names a module,
// it is put in front, giving "module: text". Returning 1 tells libtiff the message was handled.
int KeepError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* message = static_cast<std::string*>(user);
    if (message->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        *message = module && *module ? std::string(module) + ": " + text : text;
    }
    return 1;
}

// Per-handle warning handler that discards every warning, so warnings never reach the user and
// never set error_.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Owns one open libtiff handle and the first error libtiff reported on it. libtiff keeps the
// address of error_, so a Tiff must stay where it was built: copying is deleted, and no move is
// declared.
class Tiff {
public:
    Tiff(const std::string& path, const char* mode) : path_(path) {
        // A few libtiff paths still report through the process-wide handlers.
        static std::once_flag quiet;
        // Runs once per process: it clears the global handlers so that messages libtiff sends
        // through them are dropped instead of printed.
        std::call_once(quiet, [] {
            TIFFSetErrorHandler(nullptr);
            TIFFSetWarningHandler(nullptr);
        });
        // The options only matter while TIFFOpenExt runs, so they are freed straight after it,
        // whether or not the open succeeded.
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, KeepError, &error_);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, DropWarning, nullptr);
        // No tag array or strip buffer libtiff allocates past the budget.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(std::min<uint64_t>(MemoryBudget(), INT64_MAX)));
        tif_ = TIFFOpenExt(path.c_str(), mode, opts);
        TIFFOpenOptionsFree(opts);
        // A failed open throws through codecs::Fail; it does not return. If the per-handle handler
        // caught a reason, the message calls the file damaged and adds that reason. Otherwise the
        // file is simply not a TIFF libtiff could open.
        if (!tif_) codecs::Fail(path, error_.empty() ? "cannot open as TIFF" : "damaged TIFF file (" + error_ + ")");
    }
    // The handle is closed only if it is still open, because Close() has already closed it and set
    // it to null.
    ~Tiff() {
        if (tif_) TIFFClose(tif_);
    }
    Tiff(const Tiff&) = delete;
    Tiff& operator=(const Tiff&) = delete;
    TIFF* get() const { return tif_; }
    // Throws with the caller's text, followed by the first libtiff error in parentheses if there
    // was one.
    [[noreturn]] void Fail(const std::string& what) const {
        codecs::Fail(path_, error_.empty() ? what : what + " (" + error_ + ")");
    }
    // Ends a write. Flushing and closing come before the error check, so the handle is already
    // released when Fail throws. Any error libtiff recorded while writing also counts as a
    // failure, even when the flush itself succeeded. Close() must be called on a handle that is
    // still open.
    void Close() {
        const int flushed = TIFFFlush(tif_);
        TIFFClose(tif_);
        tif_ = nullptr;
        if (flushed != 1 || !error_.empty()) Fail("cannot write TIFF");
    }

private:
    std::string path_;
    std::string error_;
    TIFF* tif_ = nullptr;
};

// Matches the byte-order mark and the magic number: 42 for classic TIFF, 43 for BigTIFF. "II" is
// little-endian, so the magic's low byte is at offset 2. "MM" is big-endian, so it is at offset 3.
// Input shorter than 4 bytes never matches.
bool Sniff(std::span<const uint8_t> h) {
    if (h.size() < 4) return false;
    return (h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
           (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43));
}

// Copies resolution and compression from the current directory into params. Both are left
// untouched when the tags give nothing usable.
void HeaderParams(TIFF* tif, IOParams& params) {
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Resolution is taken only if X is in (0, 1e7). A bad or missing Y falls back to X.
    // Centimetres are turned into inches: 118.11 px/cm times 2.54 gives 300 dpi. With RESUNIT_NONE
    // the factor is 0, so both dpi values become 0.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 1e7) {
        if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) || !(yres > 0 && yres < 1e7)) yres = xres;
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
        params.dpiX = static_cast<int>(std::lround(xres * factor));
        params.dpiY = static_cast<int>(std::lround(yres * factor));
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Compression codes with no TiffCompression counterpart leave params.tiffCompression as it
    // was. Old-style and new-style JPEG both read as JPEG, and both deflate codes read as Deflate.
    switch (compression) {
        case COMPRESSION_NONE:
            params.tiffCompression = TiffCompression::None;
            break;
        case COMPRESSION_CCITTRLE:
            params.tiffCompression = TiffCompression::CCITT1D;
            break;
        case COMPRESSION_CCITTFAX3:
            params.tiffCompression = TiffCompression::G3;
            break;
        case COMPRESSION_CCITTFAX4:
            params.tiffCompression = TiffCompression::G4;
            break;
        case COMPRESSION_LZW:
            params.tiffCompression = TiffCompression::LZW;
            break;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            params.tiffCompression = TiffCompression::JPEG;
            break;
        case COMPRESSION_PACKBITS:
            params.tiffCompression = TiffCompression::PackBits;
            break;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            params.tiffCompression = TiffCompression::Deflate;
            break;
        default:
            break;
    }
}

// libtiff's RGBA reader, freed on every path.
struct RgbaReader {
    // begun is set only after TIFFRGBAImageBegin succeeds, so TIFFRGBAImageEnd runs only on a
    // reader libtiff set up.
    TIFFRGBAImage img{};
    bool begun = false;
    ~RgbaReader() {
        if (begun) TIFFRGBAImageEnd(&img);
    }
};

// Rows read at once: whole strips or rows of tiles (libtiff reads each of
// them once that way), about 256 rows.
uint32_t BandRows(TIFF* tif) {
    // The granule is one tile height, or one strip. The band is the most whole granules that fit
    // in 256 rows, and at least one granule. Strips of 16 rows give 16×16 = 256 rows, strips of
    // 100 give 200, and tiles of 300 give 300. A zero tag value is treated as 1, which gives 256
    // rows.
    uint32_t granule = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &granule);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &granule);
    granule = std::max<uint32_t>(granule, 1);
    return granule * std::max<uint32_t>(1, 256 / granule);
}

// Everything libtiff's RGBA interface understands (CMYK, YCbCr, tiles,
// separate planes, odd depths), as 24-bit with alpha when the file has one.
// Read band by band, top to bottom in the file, so that a stop is seen
// between bands; a file stored bottom-up fills the picture from its end.
Raster ReadThroughRgba(Tiff& t, int w, int h, Location where, bool hasAlpha) {
    // libtiff writes its explanation into this buffer when it rejects the layout or fails to
    // begin. It is empty when there is nothing to say.
    char message[1024] = "";
    if (!TIFFRGBAImageOK(t.get(), message)) t.Fail(std::string("unsupported TIFF layout: ") + message);
    // Not zero-filled: libtiff writes every pixel or fails.
    PixelStore store(static_cast<size_t>(w) * h * sizeof(uint32_t), Location::ieMemory);
    auto* pixels = reinterpret_cast<uint32_t*>(store.Data());
    RgbaReader reader;
    // A failed begin puts its text through the handle's error handler. If it is the first error,
    // Fail then attaches it, just like errors libtiff reports itself.
    if (!TIFFRGBAImageBegin(&reader.img, t.get(), 0, message)) {
        TIFFErrorExtR(t.get(), TIFFFileName(t.get()), "%s", message);  // reported as libtiff's own errors are
        t.Fail("damaged TIFF file");
    }
    reader.begun = true;
    // Asks libtiff for top-left rows within each band. orientation still holds the file's own
    // value, which decides where each band goes.
    reader.img.req_orientation = ORIENTATION_TOPLEFT;
    const uint16_t o = reader.img.orientation;
    const bool bottomUp =
        o == ORIENTATION_BOTLEFT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_RIGHTBOT;
    const uint32_t height = static_cast<uint32_t>(h), band = BandRows(t.get());
    // row_offset counts file rows. For a bottom-up file with height 1000 and 256-row bands, the
    // first band goes to picture rows 744 to 999, and the last 232 rows go to 0 to 231. Between
    // bands ThrowIfStopped can end the read.
    for (uint32_t first = 0; first < height; first += band) {
        ThrowIfStopped();
        const uint32_t rows = std::min(band, height - first);
        reader.img.row_offset = static_cast<int>(first);
        uint32_t* at = pixels + static_cast<size_t>(bottomUp ? height - first - rows : first) * w;
        if (!TIFFRGBAImageGet(&reader.img, at, static_cast<uint32_t>(w), rows)) t.Fail("damaged TIFF file");
    }
    // The packed uint32 pixels are unpacked into the raster's B, G, R byte order. The alpha plane
    // is filled only when the file has extra samples.
    Raster out(w, h, PixelFormat::ie24RGB, where);
    if (hasAlpha) out.CreateAlpha();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out.Row(y);
        const uint32_t* src = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(TIFFGetB(src[x]));
            row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(src[x]));
        }
        if (hasAlpha) {
            uint8_t* a = out.AlphaRow(y);
            for (int x = 0; x < w; ++x) a[x] = static_cast<uint8_t>(TIFFGetA(src[x]));
        }
    }
    // Updates the opaque flag once, after every alpha byte has been written.
    if (hasAlpha) out.UpdateAlphaOpaqueFlag();
    return out;
}

// At most how many bytes one stored byte decodes to, by compression; 0 where
// no useful bound exists (fax codes, JPEG).
uint64_t MaxExpansion(uint16_t compression) {
    // The values are used as divisors in CheckTiffBounds. PackBits turns 2 bytes into at most 128
    // (64 per byte). LZW turns a 1.5-byte code into up to 4096 bytes, which is about 2731 per
    // byte. Deflate's 1032 is that format's largest ratio. Zero means the size is not checked.
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;  // two bytes repeat one up to 128 times
        case COMPRESSION_LZW:
            return 2731;  // a 12-bit code stands for up to 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        default:
            return 0;
    }
}

// The stored bytes the strips or tiles really cover in the file: strips
// that all point at the same few bytes count those bytes once.
uint64_t DistinctDataBytes(TIFF* tif, uint64_t fileSize) {
    // Offsets are clamped to the file size, and lengths are clamped so that each range ends inside
    // the file. After sorting, overlaps are counted once. For example, [0,50) and [40,90) give 50
    // + (90 − 50) = 90. Three strips that all cover [100,200) give 100.
    const uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t begin = std::min(TIFFGetStrileOffset(tif, i), fileSize);
        const uint64_t length = TIFFGetStrileByteCount(tif, i);
        ranges.emplace_back(begin, begin + std::min(length, fileSize - begin));
    }
    std::sort(ranges.begin(), ranges.end());
    uint64_t total = 0, reached = 0;
    for (const auto& [begin, end] : ranges) {
        const uint64_t from = std::max(begin, reached);
        if (end > from) total += end - from;
        reached = std::max(reached, end);
    }
    return total;
}

// Before any pixel memory: the decode must fit the budget (the raster, its
// alpha, and on the RGBA road libtiff's whole-image and strip buffers), and
// the stored data must be able to expand to the picture the header declares.
void CheckTiffBounds(Tiff& t, const std::string& path, PixelFormat format, bool alpha) {
    TIFF* tif = t.get();
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const double pixels = static_cast<double>(width) * height;
    double perPixel = 0;
    // ieNull means the RGBA reader will run. Per pixel it needs its 4-byte buffer, the 3-byte
    // raster, 1 alpha byte, and the strip or tile buffer (scaled by samples per pixel) spread over
    // all pixels.
    if (format == PixelFormat::ieNull) {
        const uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
        perPixel = sizeof(uint32_t) + 3 + 1 + static_cast<double>(chunk) * spp / pixels;
    } else {
        // Bytes per pixel are taken over a row of 8 pixels, so a 1-bit format counts an eighth of
        // a byte. An alpha plane adds one byte.
        perPixel = static_cast<double>(RowBytesFor(format, 8)) / 8 + (alpha ? 1 : 0);
    }
    CheckImageSize(path, width, height, perPixel);

    // Fax and JPEG skip the data check. Otherwise decoded is the unpacked picture, with rows
    // rounded up to whole bytes. Dividing by the expansion gives the fewest stored bytes that
    // could produce it. For example, 10000×10000 8-bit RGB is 300,000,000 bytes, which LZW needs
    // at least about 109,850 stored bytes to hold.
    const uint64_t expansion = MaxExpansion(compression);
    if (expansion == 0) return;
    const uint64_t fileSize = FileSize(path);
    const uint64_t decoded = static_cast<uint64_t>(height) * ((static_cast<uint64_t>(width) * spp * bps + 7) / 8);
    CheckDataSize(path, DistinctDataBytes(tif, fileSize), decoded / expansion);
}

// Reads the first directory into a raster. Direct scanline reading is used for simple layouts,
// ReadTiffSamples for other untiled layouts it accepts, and libtiff's RGBA reader for everything
// else.
void LoadTiff(const std::string& path, Location where, Raster& raster, IOParams& params) {
    Tiff t(path, "r");
    TIFF* tif = t.get();
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The dimensions are checked here with zero bytes per pixel, before the real memory check in
    // CheckTiffBounds.
    CheckImageSize(path, width, height, 0);
    HeaderParams(tif, params);
    const int w = static_cast<int>(width), h = static_cast<int>(height);

    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Only the first extra sample is looked at: alpha is used only if it is associated or
    // unassociated alpha.
    const bool alpha =
        extraCount > 0 && extra && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    const bool premultiplied = alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // The direct path needs rows in strips, interleaved samples and unsigned integers. For
    // example, 8-bit grey with one alpha sample (spp 2) becomes ie8g with an alpha plane. 1, 2 or
    // 4-bit palette images become ie8p, with one index byte per pixel. Any other combination stays
    // ieNull.
    const bool plain = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && sampleFormat == SAMPLEFORMAT_UINT;
    PixelFormat format = PixelFormat::ieNull;
    if (plain && grey && spp == 1 && bps == 1)
        format = PixelFormat::ie1g;
    else if (plain && grey && (bps == 8 || bps == 16) && spp == 1 + (alpha ? 1 : 0))
        format = bps == 8 ? PixelFormat::ie8g : PixelFormat::ie16g;
    else if (plain && photometric == PHOTOMETRIC_RGB && (bps == 8 || bps == 16) && spp == 3 + (alpha ? 1 : 0))
        format = bps == 8 ? PixelFormat::ie24RGB : PixelFormat::ie48RGB;
    else if (plain && photometric == PHOTOMETRIC_PALETTE && spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8))
        format = PixelFormat::ie8p;

    // The budget and data-size checks run before any pixel memory is allocated.
    CheckTiffBounds(t, path, format, alpha);

    uint32_t iccLength = 0;
    void* iccData = nullptr;
    std::span<const uint8_t> icc;
    // The profile points into libtiff's tag storage. It is valid only while t is open, and t stays
    // open until the function returns.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0)
        icc = {static_cast<const uint8_t*>(iccData), iccLength};
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED;

    TiffSampleLayout layout;
    layout.width = w, layout.height = h;
    layout.bitsPerSample = bps, layout.samplesPerPixel = spp, layout.sampleFormat = sampleFormat;
    layout.photometric = photometric, layout.planar = planar;
    layout.alpha = alpha, layout.premultiplied = premultiplied;

    Raster out;
    if (format == PixelFormat::ieNull && !TIFFIsTiled(tif) && TiffSamplesReadable(layout)) {
        // A CMYK profile is handed to the sample reader for its conversion. Other layouts pass an
        // empty span here.
        out = ReadTiffSamples(tif, path, layout, where, cmyk ? icc : std::span<const uint8_t>());
    } else if (format == PixelFormat::ieNull) {
        // extraCount > 0 asks for an alpha plane even when the extra sample is not alpha.
        out = ReadThroughRgba(t, w, h, where, extraCount > 0);
    } else {
        out = Raster(w, h, format, where);
        if (alpha) out.CreateAlpha();
        const tmsize_t scanline = TIFFScanlineSize(tif);
        // A non-positive scanline size means the header is unusable, so the read stops before the
        // buffer is sized.
        if (scanline <= 0) t.Fail("damaged TIFF file");
        std::vector<uint8_t> line(static_cast<size_t>(scanline));
        const int sample = bps / 8;
        const int colour = spp - (alpha ? 1 : 0);
        for (int y = 0; y < h; ++y) {
            // Stops are checked every 16 rows, and rows are read in order from 0, which compressed
            // strips need.
            if (y % 16 == 0) ThrowIfStopped(path);
            if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) t.Fail("damaged TIFF file");
            uint8_t* row = out.Row(y);
            // The raster stores 1 = white. A min-is-white file stores 0 = white, so its bytes are
            // inverted, padding bits included.
            if (format == PixelFormat::ie1g) {
                std::memcpy(row, line.data(), out.RowBytes());
                if (photometric == PHOTOMETRIC_MINISWHITE)
                    for (size_t i = 0; i < out.RowBytes(); ++i) row[i] = static_cast<uint8_t>(~row[i]);
                continue;
            }
            if (format == PixelFormat::ie8p) {
                for (int x = 0; x < w; ++x) {
                    // Unpacks MSB-first indices. With 4 bits, pixel 3 starts at bit 12: byte 1,
                    // shift 8−4−4 = 0, mask 15, so it is the low nibble. With 2 bits, pixel 1 is
                    // byte 0, shift 4, mask 3.
                    const int bit = x * bps;
                    row[x] = static_cast<uint8_t>((line[bit >> 3] >> (8 - bps - (bit & 7))) & ((1 << bps) - 1));
                }
                continue;
            }
            uint8_t* a = alpha ? out.AlphaRow(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                // Source pixels are spp samples wide, and destination pixels are colour samples
                // wide, because alpha goes to its own plane.
                const uint8_t* px = line.data() + static_cast<size_t>(x) * spp * sample;
                uint8_t* dst = row + static_cast<size_t>(x) * colour * sample;
                // The file holds R, G, B; the raster B, G, R.
                for (int c = 0; c < colour; ++c)
                    std::memcpy(dst + (colour == 3 ? 2 - c : c) * sample, px + c * sample, static_cast<size_t>(sample));
                if (a) {
                    // 16-bit alpha keeps its high byte, read as a host-order uint16 from the
                    // scanline.
                    if (sample == 2) {
                        uint16_t v;
                        std::memcpy(&v, px + colour * 2, 2);
                        a[x] = static_cast<uint8_t>(v >> 8);
                    } else {
                        a[x] = px[colour];
                    }
                }
            }
            // Min-is-white grey is inverted to min-is-black: 255 − v for 8-bit, 65535 − v for
            // 16-bit.
            if (photometric == PHOTOMETRIC_MINISWHITE) {
                if (sample == 1)
                    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
                else
                    for (int x = 0; x < w; ++x) {
                        uint16_t v;
                        std::memcpy(&v, row + 2 * x, 2);
                        v = static_cast<uint16_t>(65535 - v);
                        std::memcpy(row + 2 * x, &v, 2);
                    }
            }
            // Associated alpha is divided out with rounding and capped at 255, for 8-bit samples
            // only. For example, v = 64 and a = 128 give (16320 + 64) / 128 = 128. Pixels with
            // alpha 0 or 255 are left unchanged.
            if (premultiplied && sample == 1) {
                for (int x = 0; x < w; ++x)
                    if (a[x] != 0 && a[x] != 255)
                        for (int c = 0; c < colour; ++c) {
                            uint8_t& v = row[x * colour + c];
                            v = static_cast<uint8_t>(std::min(255, (v * 255 + a[x] / 2) / a[x]));
                        }
            }
        }
        if (alpha) out.UpdateAlphaOpaqueFlag();
        if (format == PixelFormat::ie8p) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) t.Fail("palette image without colour map");
            // The colour map has 1 << bps entries per channel. If every entry is at most 255, the
            // map is read as 8-bit values. Otherwise the high byte is kept, so 65535 becomes 255.
            // A 16-bit map whose entries all happen to be at most 255 is also taken as 8-bit.
            const int n = 1 << bps;
            // Some writers store 8-bit values in the 16-bit colour map.
            bool eightBit = true;
            for (int i = 0; i < n; ++i)
                if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
            const int shift = eightBit ? 0 : 8;
            out.palette.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                out.palette[i] = {static_cast<uint8_t>(r[i] >> shift), static_cast<uint8_t>(g[i] >> shift),
                                  static_cast<uint8_t>(b[i] >> shift)};
        }
    }
    // A CMYK profile was used in the conversion above; a profile of another
    // colour space than the pixels' does not describe them.
    if (!cmyk) ApplyOrKeepIccProfile(out, icc, params);
    // The caller's raster is replaced only after the whole read has succeeded.
    raster = std::move(out);
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    LoadTiff(path, where, raster, params);
}

// Opens the file only to read header tags. No pixel data is decoded.
void LoadParameters(const std::string& path, IOParams& params) {
    Tiff t(path, "r");
    HeaderParams(t.get(), params);
}

// Missing dimension tags leave 0 in width and height.
void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    Tiff t(path, "r");
    uint32_t w = 0, h = 0;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
    width = w;
    height = h;
}

// Deflate is always written with the Adobe deflate code. A value outside the enumerators falls
// through to LZW.
uint16_t CompressionTag(TiffCompression c) {
    switch (c) {
        case TiffCompression::None:
            return COMPRESSION_NONE;
        case TiffCompression::CCITT1D:
            return COMPRESSION_CCITTRLE;
        case TiffCompression::G3:
            return COMPRESSION_CCITTFAX3;
        case TiffCompression::G4:
            return COMPRESSION_CCITTFAX4;
        case TiffCompression::LZW:
            return COMPRESSION_LZW;
        case TiffCompression::JPEG:
            return COMPRESSION_JPEG;
        case TiffCompression::PackBits:
            return COMPRESSION_PACKBITS;
        case TiffCompression::Deflate:
            return COMPRESSION_ADOBE_DEFLATE;
    }
    return COMPRESSION_LZW;
}

// Chooses a layout, then writes one scanline per row in order, and finishes with Close so that
// flush and libtiff errors are reported.
void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    const int w = raster.Width(), h = raster.Height();
    const TiffCompression compression = params.tiffCompression;
    const bool ccitt = compression == TiffCompression::CCITT1D || compression == TiffCompression::G3 ||
                       compression == TiffCompression::G4;
    const bool jpeg = compression == TiffCompression::JPEG;
    const int bits = PaletteBits(params);

    // Decide the layout: bilevel, palette, grey or RGB, with or without alpha.
    Raster scratch;
    const Raster* pixels = &raster;
    PaletteImage palette;
    int bps = 8, spp = 1, depth = 0;
    uint16_t photometric = PHOTOMETRIC_RGB;
    bool withAlpha = false;
    // Two bits a sample ask for a four-entry palette, even for black and white.
    if (ccitt || (raster.Format() == PixelFormat::ie1g && !jpeg && (bits == 0 || bits == 1))) {
        if (raster.Format() != PixelFormat::ie1g) {
            scratch = raster;
            DitherToBlackAndWhite(scratch);
            pixels = &scratch;
        }
        bps = 1;
        // Fax readers expect 0 = white; the raster holds 1 = white.
        photometric = ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    } else if (!jpeg && (bits > 0 || raster.Format() == PixelFormat::ie8p)) {
        // Depth rounds up to a size TIFF allows: bits 3 gives 4, bits 5 gives 8. An ie8p source
        // with no requested bits keeps 8. The indices come from palette, not from pixels.
        depth = bits == 0 ? 8 : bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
        palette = PaletteFor(raster, 1 << depth);
        bps = depth;
        photometric = PHOTOMETRIC_PALETTE;
    } else {
        const PixelFormat f = raster.Format();
        const bool greySource =
            f == PixelFormat::ie1g || f == PixelFormat::ie8g || f == PixelFormat::ie16g || f == PixelFormat::ie32f;
        // 16-bit output is chosen for wide sources, except with JPEG, which always gets 8-bit
        // samples. InFormat either converts into scratch or returns the raster as it is.
        const bool wide = !jpeg && (f == PixelFormat::ie16g || f == PixelFormat::ie32f || f == PixelFormat::ie48RGB);
        const PixelFormat target = greySource ? (wide ? PixelFormat::ie16g : PixelFormat::ie8g)
                                              : (wide ? PixelFormat::ie48RGB : PixelFormat::ie24RGB);
        pixels = &InFormat(raster, target, scratch);
        bps = wide ? 16 : 8;
        spp = greySource ? 1 : 3;
        photometric = greySource ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
        withAlpha = !jpeg && !raster.AlphaFullyOpaque();
        if (withAlpha) ++spp;
    }

    // The file is created only after the layout is settled. Every tag is set before the first
    // scanline is written.
    Tiff t(path, "w");
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bps));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(spp));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff rejects a compression it was built without, and the save stops before any pixel is
    // written.
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionTag(compression))) t.Fail("compression not available");
    if (withAlpha) {
        // Marked as unassociated alpha because colour values are written straight, without
        // multiplying by alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (compression == TiffCompression::G3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    if (jpeg) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(params.tiffJpegQuality, 1, 100));
    // The horizontal predictor is used only with LZW or Deflate on 8- or 16-bit grey or RGB
    // samples, never on palette indices.
    if ((compression == TiffCompression::LZW || compression == TiffCompression::Deflate) && bps >= 8 &&
        photometric != PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (params.dpiX > 0 && params.dpiY > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(params.dpiX));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(params.dpiY));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint16_t> map[3];
    if (photometric == PHOTOMETRIC_PALETTE) {
        // The map always has 1 << depth entries, and any entries past the palette are zero. Values
        // are scaled by 257, so 255 becomes 65535 and 128 becomes 32896. The vectors stay alive
        // until the end of Save.
        for (auto& m : map) m.assign(static_cast<size_t>(1) << depth, 0);
        for (size_t i = 0; i < palette.palette.size() && i < map[0].size(); ++i) {
            map[0][i] = static_cast<uint16_t>(palette.palette[i].r * 257);
            map[1][i] = static_cast<uint16_t>(palette.palette[i].g * 257);
            map[2][i] = static_cast<uint16_t>(palette.palette[i].b * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const bool colour = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE;
    if (const auto profile = ProfileToWrite(params, colour); !profile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));

    // Row bytes are rounded up: 10 pixels at 1 bit give 2 bytes, and 10 pixels of 16-bit RGBA give
    // 80 bytes.
    const size_t stride = (static_cast<size_t>(w) * bps * spp + 7) / 8;
    std::vector<uint8_t> line(stride);
    const int sample = bps / 8;
    for (int y = 0; y < h; ++y) {
        if (y % 16 == 0) ThrowIfStopped();
        // Each line is cleared because the palette branch ORs its bits into the line.
        std::fill(line.begin(), line.end(), 0);
        if (bps == 1) {
            // Copies stride bytes from the 1-bit raster row. Fax output is inverted back to 0 =
            // white.
            std::memcpy(line.data(), pixels->Row(y), stride);
            if (photometric == PHOTOMETRIC_MINISWHITE)
                for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
        } else if (photometric == PHOTOMETRIC_PALETTE) {
            const uint8_t* idx = palette.indices.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const int bit = x * bps;
                // Packs MSB-first, the reverse of the loader: at 4 bits, pixel 3 fills the low
                // nibble of byte 1.
                line[bit >> 3] |= static_cast<uint8_t>(idx[x] << (8 - bps - (bit & 7)));
            }
        } else {
            const int colour = withAlpha ? spp - 1 : spp;
            const uint8_t* src = pixels->Row(y);
            // Alpha is read from the original raster, not from the converted copy. For 16-bit
            // output it is scaled by 257.
            const uint8_t* a = withAlpha ? raster.AlphaRow(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                uint8_t* px = line.data() + static_cast<size_t>(x) * spp * sample;
                const uint8_t* in = src + static_cast<size_t>(x) * colour * sample;
                for (int c = 0; c < colour; ++c)
                    std::memcpy(px + c * sample, in + (colour == 3 ? 2 - c : c) * sample, static_cast<size_t>(sample));
                if (a) {
                    if (sample == 2) {
                        const uint16_t v = static_cast<uint16_t>(a[x] * 257);
                        std::memcpy(px + colour * 2, &v, 2);
                    } else {
                        px[colour] = a[x];
                    }
                }
            }
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) t.Fail("cannot write TIFF");
    }
    // Close throws on a failed flush or a recorded libtiff error. Relying on the destructor alone
    // would close the file without reporting either.
    t.Close();
}

}  // namespace

const Codec& TiffCodec() {
    // Built once, on first use, and shared by every caller afterwards.
    static const Codec codec{FileFormat::TIFF, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
