// PNG through libpng. Errors leave libpng's error callback by a jump to the
// guarded call in progress (c_boundary.h); warnings are ignored. A stop
// request is seen between rows.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/codecs/c_boundary.h"
#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/codecs/dropped_part.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/text.h"

namespace mirovane::codecs {

namespace {

// Thrown by the code in this file and carried out of guarded libpng calls. Load and Save catch it
// and report the path with "damaged PNG file" or "cannot write PNG" plus this message.
struct PngError {
    std::string message;
};

// libpng's error callback. The error pointer is the handle's JumpTarget, registered when the
// structure is created, and Fail takes the message. It is declared noreturn because libpng must
// not continue after an error.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp message) {
    static_cast<JumpTarget*>(png_get_error_ptr(png))->Fail(message);
}
// Warnings go to the same JumpTarget. SavePng later reads target.warning to name the reason libpng
// refused a colour profile.
void WarningFn(png_structp png, png_const_charp message) {
    static_cast<JumpTarget*>(png_get_error_ptr(png))->Warn(message);
}

// More text, palette suggestion and unknown chunks than any real file holds.
constexpr png_uint_32 kMaxAncillaryChunks = 1000;

// A libpng read or write structure with its info structure; calls through
// operator() run guarded.
template <bool Read>
struct PngHandle {
    // Null until the constructor creates them. Destroy passes their addresses so libpng can
    // release and clear them.
    png_structp png = nullptr;
    png_infop info = nullptr;
    // libpng keeps this target's address as its error pointer, so the handle is not copyable.
    // Deleting the copy constructor also removes the implicit move.
    JumpTarget target{};
    // Creation runs inside a guarded call, so an error raised by libpng while allocating comes
    // back through the jump and not past this frame.
    PngHandle() {
        (*this)([&] {
            // Read is a compile-time constant. Reader and Writer each get one create call with the
            // same error and warning callbacks.
            png = Read ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &target, ErrorFn, WarningFn)
                       : png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, ErrorFn, WarningFn);
            // An info structure is only made once the main structure exists; otherwise info stays
            // null and the check below catches it.
            if (png) info = png_create_info_struct(png);
        });
        // Either pointer missing counts as out of memory. Destroy releases whichever part was made
        // before the PngError is raised.
        if (!png || !info) {
            Destroy();
            throw PngError{"out of memory"};
        }
        if (Read) {
            // libpng's own bounds: no side past the pixel limit, no profile
            // or unknown chunk past the metadata bound. libpng reads a text,
            // palette-suggestion or EXIF chunk whole at the length it
            // declares, whatever the file holds; nothing here uses them (the
            // comment and the metadata are read apart), so they are skipped.
            const auto side = static_cast<png_uint_32>(std::min<uint64_t>(MaxImagePixels(), PNG_UINT_31_MAX));
            // The same bound applies to width and height separately: MaxImagePixels() capped at
            // PNG's largest 31-bit value.
            png_set_user_limits(png, side, side);
            // Caps libpng's allocation for any single ancillary chunk, such as an iCCP profile or
            // an unknown chunk, at the metadata limit.
            png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(MetadataLimit()));
            // Caps how many ancillary chunks libpng stores, so a file full of small chunks cannot
            // grow the info structure without end.
            png_set_chunk_cache_max(png, kMaxAncillaryChunks);
            // Five four-letter chunk names, each ended by a nul. The count passed next must stay
            // equal to the number of names in this string.
            static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf";
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);
        }
    }
    // Frees both structures, also after a failed read or write.
    ~PngHandle() { Destroy(); }
    // Copying would make two handles free the same libpng structures and share one error target.
    PngHandle(const PngHandle&) = delete;
    PngHandle& operator=(const PngHandle&) = delete;
    template <typename Call>
    auto operator()(const Call& call) -> decltype(call()) {
        // Runs `call` with `target` as the jump point for libpng errors, with PngError as the type
        // given to Guarded. The result of `call` is passed through, so guarded calls can return
        // pass counts or flags.
        return Guarded<PngError>(target, call);
    }

private:
    // Read and write structures need different destroy functions; the branch is fixed at compile
    // time per instantiation.
    void Destroy() {
        if (Read)
            png_destroy_read_struct(&png, &info, nullptr);
        else
            png_destroy_write_struct(&png, &info);
    }
};
using Reader = PngHandle<true>;
using Writer = PngHandle<false>;

// Compares the fixed 8-byte PNG signature. A header shorter than 8 bytes is never taken as PNG.
bool Sniff(std::span<const uint8_t> h) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return h.size() >= 8 && std::memcmp(h.data(), sig, 8) == 0;
}

// The text of the first "Comment" chunk (tEXt, zTXt or iTXt; writers differ
// in the keyword's letter case and put it before or after the image data),
// found by walking the chunks without decoding the image. Empty when none.
std::string PngComment(const std::string& path) {
    // Upper bound on the comment kept. Text chunks longer than four times this are skipped without
    // being read.
    constexpr size_t kMaxComment = 64 * 1024;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string comment;
    // Reused for the signature and then for each chunk header. The signature itself is read but
    // not compared.
    uint8_t head[8];
    if (std::fread(head, 1, 8, f) == 8) {
        // Each chunk starts with a 4-byte big-endian length and a 4-byte type. The loop stops when
        // fewer than 8 bytes remain.
        while (std::fread(head, 1, 8, f) == 8) {
            // Big-endian length. For example, bytes 00 00 01 2C give 256 + 44 = 300.
            const uint32_t length = static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
            const std::string type(reinterpret_cast<const char*>(head + 4), 4);
            // Stops at IEND, or at a declared length above 1 GiB, which no chunk this walk would
            // read can need.
            if (type == "IEND" || length > (1u << 30)) break;
            const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
            // Other chunks and oversized text are skipped by seeking over their data plus the
            // 4-byte CRC.
            if (!text || length > 4 * kMaxComment) {
                if (std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
                continue;
            }
            std::string data(length, '\0');
            // The CRC is skipped, not checked. A short read or failed seek ends the walk with no
            // comment.
            if (std::fread(data.data(), 1, length, f) != length || std::fseek(f, 4, SEEK_CUR) != 0) break;
            // The keyword ends at the first nul. A chunk without one is passed over, and the
            // keyword is compared case-insensitively with "comment".
            const size_t nul = data.find('\0');
            if (nul == std::string::npos || AsciiLower(data.substr(0, nul)) != "comment") continue;
            std::string value;
            // zTXt text is always compressed. For iTXt the flag byte decides, below.
            bool compressed = type == "zTXt";
            size_t at = nul + 1;
            // After a zTXt keyword comes one compression-method byte, which is skipped without
            // being checked.
            if (type == "zTXt") {
                ++at;  // compression method
            } else if (type == "iTXt") {
                if (at + 2 > data.size()) break;
                compressed = data[at] != 0;
                at += 2;
                // A missing nul moves `at` one past the end. The check below then treats the chunk
                // as malformed.
                for (int skip = 0; skip < 2 && at <= data.size(); ++skip) {  // language tag, translated keyword
                    const size_t end = data.find('\0', at);
                    at = end == std::string::npos ? data.size() + 1 : end + 1;
                }
            }
            // A malformed Comment chunk ends the whole search rather than moving on to a later
            // chunk.
            if (at > data.size()) break;
            // Decompresses into at most kMaxComment bytes. Z_BUF_ERROR (the text did not fit, or
            // the stream ended early) is still accepted, and the value is cut to the size zlib
            // reports.
            if (compressed) {
                value.resize(kMaxComment);
                uLongf size = kMaxComment;
                const int z = uncompress(reinterpret_cast<Bytef*>(value.data()), &size,
                                         reinterpret_cast<const Bytef*>(data.data() + at), data.size() - at);
                if (z != Z_OK && z != Z_BUF_ERROR) break;
                value.resize(size);
            } else {
                value = data.substr(at);
            }
            // The first Comment chunk found wins, even if a later one exists.
            comment = std::move(value);
            break;
        }
    }
    std::fclose(f);
    return comment;
}

// Resolution is taken only when pHYs is in metres. Otherwise params.dpiX and dpiY keep whatever
// they held.
void HeaderParams(png_structp png, png_infop info, IOParams& params) {
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
        params.dpiX = DpiFromPixelsPerMetre(xres);
        params.dpiY = DpiFromPixelsPerMetre(yres);
    }
    // Records Adam7 so that a later save can keep the same interlacing.
    params.pngInterlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_color_16p bkgd = nullptr;
    if (png_get_bKGD(png, info, &bkgd) && bkgd) {
        const int depth = png_get_bit_depth(png, info);
        const int type = png_get_color_type(png, info);
        // Brings a bKGD sample to 0..255. At 16 bits the high byte is kept; otherwise the value is
        // stretched, e.g. depth 4, value 10 gives 10*255/15 = 170.
        auto scale = [depth](int v) {
            return static_cast<uint8_t>(depth == 16 ? v >> 8 : v * 255 / ((1 << depth) - 1));
        };
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_colorp pal = nullptr;
            int n = 0;
            // A bKGD palette index past the palette's size is ignored, and pngBackground stays
            // unset.
            if (png_get_PLTE(png, info, &pal, &n) && bkgd->index < n)
                params.pngBackground = RGBToColor(pal[bkgd->index].red, pal[bkgd->index].green, pal[bkgd->index].blue);
        } else if (type & PNG_COLOR_MASK_COLOR) {
            params.pngBackground = RGBToColor(scale(bkgd->red), scale(bkgd->green), scale(bkgd->blue));
        } else {
            // Grey, with or without alpha, stores one grey sample that is spread over all three
            // colour components.
            const uint8_t g = scale(bkgd->gray);
            params.pngBackground = RGBToColor(g, g, g);
        }
    }
}

// Interleaved colour and alpha samples into the raster's row and its alpha
// row; sizes fixed at compile time, as this runs once for every pixel.
template <int Colour, int Sample>
void SplitAlphaRow(const uint8_t* src, uint8_t* dst, uint8_t* alpha, size_t width) {
    // Source pixels are Colour+1 samples wide and destination pixels Colour samples. For example,
    // 16-bit RGBA moves src by 8 bytes and dst by 6 bytes per pixel.
    for (size_t x = 0; x < width; ++x, src += (Colour + 1) * Sample, dst += Colour * Sample) {
        std::memcpy(dst, src, Colour * Sample);
        // Little-endian 16-bit: the high byte comes second.
        alpha[x] = src[Colour * Sample + Sample - 1];
    }
}

// Reads the header, checks the size limits, sets libpng transforms so rows match a raster format,
// reads the rows (splitting alpha where needed), then adds palette transparency and the ICC
// profile.
void LoadPng(const std::string& path, Location where, Raster& raster, IOParams& params) {
    // The file stays open for all of LoadPng, because libpng reads through its FILE pointer.
    File f(path, "rb");
    Reader r;
    png_structp png = r.png;
    png_infop info = r.info;
    // The header and all chunks before the image data are read under guard, so a damaged header
    // becomes PngError.
    r([&] {
        png_init_io(png, f.get());
        png_read_info(png, info);
    });
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    // Reads the untransformed header. Its depth and type decide the transforms set below.
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    // The first size check, with no bytes per pixel yet, comes before any allocation.
    CheckImageSize(path, width, height, 0);
    // Deflate turns one byte into at most 1032: a file far below its declared
    // rows (one filter byte each) is refused before anything is allocated.
    CheckDataSize(path, FileSize(f.get()), static_cast<uint64_t>(height) * (png_get_rowbytes(png, info) + 1) / 1032);
    // Resolution, interlace flag and background colour come from chunks already read.
    HeaderParams(png, info, params);
    // The comment comes from a separate file walk, because this reader skips text chunks.
    params.comment = PngComment(path);

    const bool palette = type == PNG_COLOR_TYPE_PALETTE;
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palette images keep their indices, and packing widens 1, 2 or 4-bit indices to one byte
    // each. Otherwise tRNS becomes an alpha channel, low-depth grey is widened except plain 1-bit
    // grey, colour is put in BGR order and 16-bit samples are byte-swapped to little-endian.
    const int passes = r([&] {
        if (palette) {
            png_set_packing(png);
        } else {
            if (hasTrns) png_set_tRNS_to_alpha(png);
            if (type == PNG_COLOR_TYPE_GRAY && depth < 8 && (depth > 1 || hasTrns)) png_set_expand_gray_1_2_4_to_8(png);
            if (type & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
            if (depth == 16) png_set_swap(png);
        }
        // Returns 7 for Adam7 and 1 otherwise. This is the number of times every row must be read.
        const int n = png_set_interlace_handling(png);
        // After this update, channels, bit depth and row bytes below describe the transformed
        // rows.
        png_read_update_info(png, info);
        return n;
    });
    // These values describe the rows as libpng will deliver them after the transforms.
    const int channels = png_get_channels(png, info);
    const int outDepth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);

    // For example, 8-bit grey with tRNS arrives as 2 channels of 8 bits and gives ie8g plus an
    // alpha plane. Plain 1-bit grey stays ie1g.
    PixelFormat format;
    if (palette)
        format = PixelFormat::ie8p;
    else if (channels <= 2)
        format = outDepth == 1 ? PixelFormat::ie1g : outDepth == 16 ? PixelFormat::ie16g : PixelFormat::ie8g;
    else
        format = outDepth == 16 ? PixelFormat::ie48RGB : PixelFormat::ie24RGB;
    // Only colour types with a real alpha channel count here. Palette transparency is handled
    // after reading.
    const bool alphaChannel = channels == 2 || channels == 4;
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    // The raster, its alpha plane and, for an interlaced file with alpha, the
    // whole interleaved image libpng fills pass by pass.
    CheckImageSize(path, width, height,
                   static_cast<double>(RowBytesFor(format, 8)) / 8 + (alphaChannel || (palette && hasTrns) ? 1 : 0) +
                       (alphaChannel && interlaced ? static_cast<double>(rowBytes) / width : 0));

    // Allocated only after both size checks have passed.
    Raster out(static_cast<int>(width), static_cast<int>(height), format, where);
    // Without alpha, libpng writes straight into the raster, so its row size must equal the
    // raster's.
    if (!alphaChannel && rowBytes != out.RowBytes()) throw PngError{"unexpected row layout"};
    // Interleaved rows are split into pixels and alpha as they come; only an
    // interlaced file needs them all at once.
    PixelStore buffer(alphaChannel ? rowBytes * (interlaced ? height : 1) : 0, Location::ieMemory);
    // An interlaced file gets one buffer row per image row. Otherwise one row is reused for every
    // y.
    auto source = [&](png_uint_32 y) { return buffer.Data() + (interlaced ? y * rowBytes : 0); };
    // The alpha plane must exist before splitAlpha writes into it.
    if (alphaChannel) out.CreateAlpha();
    // For example, 16-bit RGBA gives channels 4, sample 2 and colour 3.
    const int sample = outDepth == 16 ? 2 : 1;
    const int colour = channels - 1;
    // Picks one of four compile-time layouts, by colour count (1 or 3) and sample size (1 or 2
    // bytes).
    auto splitAlpha = [&](png_uint_32 y) {
        const uint8_t* src = source(y);
        uint8_t* dst = out.Row(static_cast<int>(y));
        uint8_t* a = out.AlphaRow(static_cast<int>(y));
        if (colour == 3 && sample == 1)
            SplitAlphaRow<3, 1>(src, dst, a, width);
        else if (colour == 3)
            SplitAlphaRow<3, 2>(src, dst, a, width);
        else if (sample == 1)
            SplitAlphaRow<1, 1>(src, dst, a, width);
        else
            SplitAlphaRow<1, 2>(src, dst, a, width);
    };
    // Every pass reads every row (libpng skips those a pass does not touch).
    auto readRows = [&](auto rowAt) {
        // Checks for a stop request every 16 rows of each pass.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                if (y % 16 == 0) ThrowIfStopped(path);
                png_bytep row = rowAt(y);
                r([&] { png_read_row(png, row, nullptr); });
            }
    };
    // Without alpha, libpng fills the raster rows directly, pass by pass.
    if (!alphaChannel) {
        readRows([&](png_uint_32 y) { return out.Row(static_cast<int>(y)); });
    } else if (interlaced) {
        readRows(source);
        for (png_uint_32 y = 0; y < height; ++y) splitAlpha(y);
    } else {
        // Non-interlaced alpha reads each row into the single buffer row and splits it at once.
        for (png_uint_32 y = 0; y < height; ++y) {
            if (y % 16 == 0) ThrowIfStopped(path);
            r([&] { png_read_row(png, source(y), nullptr); });
            splitAlpha(y);
        }
    }
    // Reads the chunks after the image data, including any iCCP placed there.
    r([&] { png_read_end(png, nullptr); });
    // Recomputes the opaque flag from the alpha just written.
    if (alphaChannel) out.UpdateAlphaOpaqueFlag();
    // The palette is copied as is. tRNS entries become an alpha plane built from the indices.
    if (palette) {
        png_colorp pal = nullptr;
        int n = 0;
        // A palette image without a PLTE chunk is treated as damaged.
        if (!png_get_PLTE(png, info, &pal, &n)) throw PngError{"palette image without palette"};
        out.palette.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out.palette[i] = {pal[i].red, pal[i].green, pal[i].blue};
        png_bytep trans = nullptr;
        int numTrans = 0;
        if (hasTrns && png_get_tRNS(png, info, &trans, &numTrans, nullptr) && trans && numTrans > 0) {
            out.CreateAlpha();
            for (int y = 0; y < out.Height(); ++y) {
                const uint8_t* idx = out.Row(y);
                uint8_t* a = out.AlphaRow(y);
                // Indices past the tRNS entries are opaque. For example, with numTrans 3, index 5
                // gets alpha 255.
                for (int x = 0; x < out.Width(); ++x) a[x] = idx[x] < numTrans ? trans[idx[x]] : 255;
            }
            out.UpdateAlphaOpaqueFlag();
        }
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    // The profile is handed to ApplyOrKeepIccProfile, which receives both the raster and params.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
        ApplyOrKeepIccProfile(out, {profile, profileLength}, params);
    // The caller's raster is replaced only here, so any earlier failure leaves it unchanged.
    raster = std::move(out);
}

// Turns a PngError from loading into the common failure for this path.
void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    try {
        LoadPng(path, where, raster, params);
    } catch (const PngError& e) {
        Fail(path, "damaged PNG file (" + e.message + ")");
    }
}

// Reads the chunks up to the image data and hands them to `use`.
template <typename Use>
void ReadInfo(const std::string& path, const Use& use) {
    // Opens the file and reads only up to the image data, so no pixels are decoded.
    try {
        File f(path, "rb");
        Reader r;
        r([&] {
            png_init_io(r.png, f.get());
            png_read_info(r.png, r.info);
        });
        // Called outside the guard, so `use` must not call libpng functions that can raise errors.
        use(r.png, r.info);
    } catch (const PngError& e) {
        Fail(path, "damaged PNG file (" + e.message + ")");
    }
}

// The same header fields LoadPng fills, without reading pixels.
void LoadParameters(const std::string& path, IOParams& params) {
    ReadInfo(path, [&](png_structp png, png_infop info) {
        HeaderParams(png, info, params);
        params.comment = PngComment(path);
    });
}

// Reports the declared size without the size checks that LoadPng makes.
void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    ReadInfo(path, [&](png_structp png, png_infop info) {
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
    });
}

// The nearest entry by squared RGB distance. On a tie the lower index wins, and an empty palette
// gives 0.
int NearestIndex(const std::vector<RGB>& palette, TColor c) {
    int best = 0;
    // -1 marks that no entry has been measured yet.
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const long dr = palette[i].r - ColorRed(c), dg = palette[i].g - ColorGreen(c), db = palette[i].b - ColorBlue(c);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
    }
    return best;
}

// Builds either packed palette rows or truecolour/grey rows, with alpha interleaved when needed.
// It then sets the background, profile and resolution and writes every row for each interlace
// pass.
void SavePng(const std::string& path, const Raster& raster, const IOParams& params) {
    File f(path, "wb");
    {
        Writer w;
        png_structp png = w.png;
        png_infop info = w.info;
        w([&] {
            png_init_io(png, f.get());
            // A negative setting means zlib's default, and values above 9 are clamped to 9.
            png_set_compression_level(
                png, params.pngCompression < 0 ? Z_DEFAULT_COMPRESSION : std::min(params.pngCompression, 9));
        });
        const int width = raster.Width(), height = raster.Height();
        const int interlace = params.pngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
        // Alpha is written only when some pixel is not fully opaque.
        const bool alpha = !raster.AlphaFullyOpaque();
        const int bits = PaletteBits(params);

        std::vector<uint8_t> buffer;  // packed rows when the raster's own cannot be used
        size_t stride = 0;
        // Points at rows that can be handed to libpng unchanged. It is null when `buffer` holds
        // the rows.
        const Raster* direct = nullptr;
        Raster converted;
        bool bgr = false, swap16 = false;

        // The palette path is used when palette bits are asked for or when the raster already
        // holds indices.
        if (bits > 0 || raster.Format() == PixelFormat::ie8p) {
            // Rounds the asked bits up to a depth PNG allows. For example, 3 bits gives 4, and 0
            // (a palette raster) gives 8.
            int depth = bits == 0 ? 8 : bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
            const int colors = 1 << depth;
            // With transparency the last entry is kept for the transparent pixels.
            PaletteImage pi = PaletteFor(raster, alpha ? std::max(colors - 1, 1) : colors);
            // Black and white plus a transparent entry does not fit in one bit.
            while ((size_t{1} << depth) < pi.palette.size() + (alpha ? 1 : 0) && depth < 8) depth *= 2;
            // Stays -1 when there is no alpha, so no tRNS chunk is written.
            int transparentIndex = -1;
            if (alpha) {
                // The transparent entry is appended as black after the image's colours.
                transparentIndex = static_cast<int>(pi.palette.size());
                pi.palette.push_back(RGB{});
                // Alpha below 128 maps to the transparent index; partial transparency is reduced
                // to on or off.
                for (int y = 0; y < height; ++y) {
                    const uint8_t* a = raster.AlphaRow(y);
                    for (int x = 0; x < width; ++x)
                        if (a[x] < 128)
                            pi.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(transparentIndex);
                }
            }
            // Asked-for bits get a palette of all their entries, as in TIFF and GIF.
            if (bits > 0) pi.palette.resize(size_t{1} << depth);
            // Copies the palette into libpng's colour layout.
            std::vector<png_color> pal(pi.palette.size());
            for (size_t i = 0; i < pal.size(); ++i) pal[i] = {pi.palette[i].r, pi.palette[i].g, pi.palette[i].b};
            // Entries before the transparent one are opaque (255) and the transparent one is 0.
            // Entries after it are left out of tRNS.
            std::vector<png_byte> trans;
            if (transparentIndex >= 0) {
                trans.assign(static_cast<size_t>(transparentIndex) + 1, 255);
                trans[transparentIndex] = 0;
            }
            png_color_16 bk{};
            // The background colour is written as the nearest palette entry's index.
            if (params.pngBackground) bk.index = static_cast<png_byte>(NearestIndex(pi.palette, *params.pngBackground));
            // The header, palette, tRNS and bKGD are set under guard, since libpng checks them.
            w([&] {
                png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_PALETTE, interlace,
                             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
                png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
                if (!trans.empty()) png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
                if (params.pngBackground) png_set_bKGD(png, info, &bk);
            });
            // Bytes per packed row, for example width 10 at depth 4 gives (40+7)/8 = 5.
            stride = (static_cast<size_t>(width) * depth + 7) / 8;
            buffer.assign(stride * height, 0);
            for (int y = 0; y < height; ++y) {
                uint8_t* row = buffer.data() + stride * y;
                const uint8_t* idx = pi.indices.data() + static_cast<size_t>(y) * width;
                for (int x = 0; x < width; ++x) {
                    const int bitPos = x * depth;
                    // The leftmost pixel goes in the highest bits. For example, at depth 2, x=5
                    // gives bitPos 10, byte 1 and shift 8-2-2 = 4.
                    row[bitPos >> 3] |= static_cast<uint8_t>(idx[x] << (8 - depth - (bitPos & 7)));
                }
            }
        } else {
            PixelFormat format;
            int type;
            // PNG has no 1-bit grey with alpha, so ie1g with alpha becomes 8-bit grey. ie32f is
            // written as 16-bit grey, and any other format not listed as 24-bit RGB.
            switch (raster.Format()) {
                case PixelFormat::ie1g:
                    format = alpha ? PixelFormat::ie8g : PixelFormat::ie1g;
                    type = PNG_COLOR_TYPE_GRAY;
                    break;
                case PixelFormat::ie8g:
                    format = PixelFormat::ie8g, type = PNG_COLOR_TYPE_GRAY;
                    break;
                case PixelFormat::ie16g:
                case PixelFormat::ie32f:
                    format = PixelFormat::ie16g, type = PNG_COLOR_TYPE_GRAY;
                    break;
                case PixelFormat::ie48RGB:
                    format = PixelFormat::ie48RGB, type = PNG_COLOR_TYPE_RGB;
                    break;
                default:
                    format = PixelFormat::ie24RGB, type = PNG_COLOR_TYPE_RGB;
            }
            const int depth = format == PixelFormat::ie1g                                        ? 1
                              : (format == PixelFormat::ie16g || format == PixelFormat::ie48RGB) ? 16
                                                                                                 : 8;
            // InFormat gives the raster's pixels in `format`, with `converted` available as
            // storage when a conversion is needed.
            direct = &InFormat(raster, format, converted);
            // These transforms are set after png_write_info below: BGR order for colour, and
            // little-endian samples for 16-bit.
            bgr = type == PNG_COLOR_TYPE_RGB;
            swap16 = depth == 16;
            // Interleaves colour and alpha per pixel. For example, 16-bit RGB gives 4 channels of
            // 2 bytes, so the stride is width*8.
            if (alpha) {
                type |= PNG_COLOR_MASK_ALPHA;
                const int sample = depth / 8;
                const int colour = type & PNG_COLOR_MASK_COLOR ? 3 : 1;
                const int channels = colour + 1;
                stride = static_cast<size_t>(width) * channels * sample;
                buffer.resize(stride * height);
                for (int y = 0; y < height; ++y) {
                    const uint8_t* src = direct->Row(y);
                    const uint8_t* a = raster.AlphaRow(y);
                    uint8_t* dst = buffer.data() + stride * y;
                    for (int x = 0; x < width; ++x) {
                        uint8_t* px = dst + static_cast<size_t>(x) * channels * sample;
                        std::memcpy(px, src + static_cast<size_t>(x) * colour * sample,
                                    static_cast<size_t>(colour) * sample);
                        // The 8-bit alpha fills both bytes, so 0xAB becomes 0xABAB, i.e. a*257.
                        if (sample == 2)
                            px[colour * 2] = a[x], px[colour * 2 + 1] = a[x];
                        else
                            px[colour] = a[x];
                    }
                }
                // Rows now come from `buffer`.
                direct = nullptr;
            }
            w([&] {
                png_set_IHDR(png, info, width, height, depth, type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                             PNG_FILTER_TYPE_DEFAULT);
            });
            if (params.pngBackground) {
                png_color_16 bk{};
                const TColor c = *params.pngBackground;
                // 8-bit components are scaled to 16 bits by 257, so 255 becomes 65535.
                const int scale = depth == 16 ? 257 : 1;
                if (type & PNG_COLOR_MASK_COLOR) {
                    bk.red = static_cast<png_uint_16>(ColorRed(c) * scale);
                    bk.green = static_cast<png_uint_16>(ColorGreen(c) * scale);
                    bk.blue = static_cast<png_uint_16>(ColorBlue(c) * scale);
                } else {
                    const int g = GreyLevel(ColorRed(c), ColorGreen(c), ColorBlue(c));
                    // At depth 1, grey levels of 128 and above give 1.
                    bk.gray = static_cast<png_uint_16>(depth == 1 ? (g >= 128 ? 1 : 0) : g * scale);
                }
                w([&] { png_set_bKGD(png, info, &bk); });
            }
        }
        // Converted from the stated DPI. pHYs is written only when both values are above 0.
        const uint32_t ppmX = PixelsPerMetreFromDpi(params.dpiX), ppmY = PixelsPerMetreFromDpi(params.dpiY);
        // Told whether the chosen colour type has colour, which is read back from the header just
        // set.
        const auto profile = ProfileToWrite(params, (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0);
        if (!profile.empty()) {
            // libpng's checks of a profile are benign errors here: the common
            // HP sRGB profile it calls "known incorrect" is written as the file
            // had it, and one it refuses is left out and named.
            const bool set = w([&] {
                // With benign errors on, libpng warns and carries on instead of jumping. A refused
                // profile then shows up as iCCP not being valid.
                png_set_benign_errors(png, 1);
                png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                             static_cast<png_uint_32>(profile.size()));
                return png_get_valid(png, info, PNG_INFO_iCCP) != 0;
            });
            // Names libpng's last warning, or a fixed text when none was recorded.
            if (!set)
                throw ProfileRefused(std::string("libpng png_set_iCCP: ") +
                                     (w.target.warning[0] ? w.target.warning : "profile refused"));
        }
        // The byte-order transforms are set after png_write_info, and the call returns the pass
        // count for the row loop.
        const int passes = w([&] {
            if (ppmX > 0 && ppmY > 0) png_set_pHYs(png, info, ppmX, ppmY, PNG_RESOLUTION_METER);
            png_write_info(png, info);
            if (bgr) png_set_bgr(png);
            if (swap16) png_set_swap(png);
            return png_set_interlace_handling(png);
        });
        // Every pass is handed every row; libpng takes those the pass needs.
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) {
                // Checks for a stop request every 16 rows of each pass.
                if (y % 16 == 0) ThrowIfStopped();
                // libpng's row pointer is not const. For the direct case the rows are only read
                // from here.
                png_bytep row = direct ? const_cast<uint8_t*>(direct->Row(y)) : buffer.data() + stride * y;
                w([&] { png_write_row(png, row); });
            }
        // Writes the chunks that follow the image data.
        w([&] { png_write_end(png, info); });
    }
    // Runs after the Writer has been destroyed, so the file is complete before it is closed.
    f.Close(path);
}

// Turns a PngError from saving into the common failure for this path.
void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    try {
        SavePng(path, raster, params);
    } catch (const PngError& e) {
        Fail(path, "cannot write PNG (" + e.message + ")");
    }
}

}  // namespace

// Built once, on first call, as a function-local static, and returned by reference.
const Codec& PngCodec() {
    static const Codec codec{FileFormat::PNG, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
