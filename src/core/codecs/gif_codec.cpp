// GIF through giflib: the first frame on its logical screen, the transparent
// index of its graphics control block as alpha. The palette rules of the
// output (bits per sample, quantiser, transparent index) are ours.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "core/codecs/codec.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

std::string GifErrorText(int code) {
    // GifErrorString may return null for an unknown code, so the bare number is used instead.
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

class GifReader {
public:
    // The constructor throws when giflib cannot open the file or read its header, so gif is never
    // null in a live reader.
    explicit GifReader(const std::string& path) {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif) Fail(path, "damaged GIF file (" + GifErrorText(error) + ")");
    }
    ~GifReader() { DGifCloseFile(gif, nullptr); }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;
    GifFileType* gif = nullptr;
};

bool Sniff(std::span<const uint8_t> h) {
    // Accepts either version's six-byte signature.
    return h.size() >= 6 && (std::memcmp(h.data(), "GIF87a", 6) == 0 || std::memcmp(h.data(), "GIF89a", 6) == 0);
}

void LoadGif(const std::string& path, Location where, Raster& raster, IOParams&) {
    GifReader r(path);
    GifFileType* gif = r.gif;
    auto fail = [&](const char* what) { Fail(path, std::string(what) + " (" + GifErrorText(gif->Error) + ")"); };
    int transparent = -1;
    GifRecordType type;
    // Records are read until the first image. A graphics control extension before it supplies the
    // transparent index; when several appear, the last one wins.
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) fail("damaged GIF file");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) fail("damaged GIF file");
            // ext[0] is the block length; a graphics control block needs 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be consumed before the next record can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) fail("damaged GIF file");
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) fail("damaged GIF file");
            const GifImageDesc& d = gif->Image;
            // The frame's own dimensions are checked before any buffer is sized from them.
            CheckImageSize(path, d.Width, d.Height, 0);
            // GIF's LZW gives at most 4096 pixels for one 12-bit code (1.5 bytes).
            CheckDataSize(path, FileSize(path), static_cast<uint64_t>(d.Width) * d.Height * 3 / 8192);
            // The canvas is the logical screen, grown to hold the frame when a
            // writer got the screen size wrong. Indices, and alpha when a
            // colour is transparent.
            const int64_t cw = std::max<int64_t>(gif->SWidth, int64_t{d.Left} + d.Width);
            const int64_t ch = std::max<int64_t>(gif->SHeight, int64_t{d.Top} + d.Height);
            // Two bytes a pixel when alpha will be added, one for the indices alone.
            CheckImageSize(path, cw, ch, transparent >= 0 ? 2 : 1);
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            // The frame's local colour table takes precedence over the global one.
            if (!map || map->ColorCount <= 0) Fail(path, "GIF frame without a colour table");

            Raster out(static_cast<int>(cw), static_cast<int>(ch), PixelFormat::ie8p, where);
            out.palette.resize(static_cast<size_t>(map->ColorCount));
            for (int i = 0; i < map->ColorCount; ++i)
                out.palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
            // The canvas differs from the frame only when the frame leaves part of it uncovered.
            // That part gets the transparent index, else the background index when it lies inside
            // the table, else 0.
            const bool partial = cw != d.Width || ch != d.Height;
            const int fill =
                transparent >= 0 ? transparent : (gif->SBackGroundColor < map->ColorCount ? gif->SBackGroundColor : 0);
            if (partial)
                for (int y = 0; y < out.Height(); ++y) std::memset(out.Row(y), fill, out.RowBytes());

            std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
            auto readRow = [&](int y) {
                if (y % 16 == 0) ThrowIfStopped(path);
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) fail("damaged GIF file");
                // The frame is placed at its offset. Because the canvas was grown to Left + Width
                // and Top + Height, the copy stays inside it.
                std::memcpy(out.Row(d.Top + y) + d.Left, line.data(), line.size());
            };
            if (d.Interlace) {
                // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4,
                // every 4th from 2, then every 2nd from 1.
                static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = start[pass]; y < d.Height; y += step[pass]) readRow(y);
            } else {
                for (int y = 0; y < d.Height; ++y) readRow(y);
            }
            if (transparent >= 0) {
                out.CreateAlpha();
                for (int y = 0; y < out.Height(); ++y) {
                    const uint8_t* idx = out.Row(y);
                    uint8_t* a = out.AlphaRow(y);
                    // Fill pixels carry the transparent index too, so they become fully
                    // transparent.
                    for (int x = 0; x < out.Width(); ++x) a[x] = idx[x] == transparent ? 0 : 255;
                }
                out.UpdateAlphaOpaqueFlag();
            }
            raster = std::move(out);
            return;  // first frame only
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // A GIF without any frame yields no pixels: the raster stays empty.
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    LoadGif(path, where, raster, params);
}

void LoadParameters(const std::string& path, IOParams&) {
    // Opening the file is the whole check: a damaged header throws, and no parameters are taken
    // from it.
    GifReader r(path);
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    GifReader r(path);
    // This is the logical screen size; LoadGif may grow the canvas beyond it when the frame
    // extends past it.
    width = r.gif->SWidth;
    height = r.gif->SHeight;
}

struct GifWriter {
    GifFileType* gif = nullptr;
    // Closes the file when Save throws partway through.
    ~GifWriter() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
};

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    const int w = raster.Width(), h = raster.Height();
    if (w > 65535 || h > 65535) Fail(path, "too large for a GIF file (at most 65535 x 65535)");
    // At most 8 bits a pixel; true colour is written with 256 entries.
    int bits = params.bitsPerSample;
    // Example: 16 bits a sample or three samples a pixel fall back to 8 bits, 256 colours.
    if (bits <= 0 || bits > 8 || params.samplesPerPixel > 1) bits = 8;

    PaletteImage pi;
    int transparentIndex = -1;
    if (bits == 1) {
        Raster bw = raster;
        // A 1-bit output is dithered to black and white unless already 1-bit, giving a two-entry
        // palette.
        if (bw.Format() != PixelFormat::ie1g) DitherToBlackAndWhite(bw);
        pi = PaletteFor(bw, 2);
    } else {
        const int colors = 1 << bits;
        const bool transparentPixels = !raster.AlphaFullyOpaque();
        // A palette image keeps its own palette and indices while they fit,
        // with one more entry for its transparent pixels when it has any.
        const size_t room = static_cast<size_t>(transparentPixels ? colors - 1 : colors);
        if (raster.Format() == PixelFormat::ie8p && !raster.palette.empty() && raster.palette.size() <= room) {
            pi = PaletteFor(raster, colors);
            if (transparentPixels) {
                // The transparent entry is appended after the palette's own entries.
                transparentIndex = static_cast<int>(pi.palette.size());
                pi.palette.push_back(RGB{});
            } else if (params.gifTransparent) {
                const TColor c = params.gifTransparentColor;
                for (size_t i = 0; i < pi.palette.size(); ++i)
                    if (pi.palette[i] == RGB{ColorRed(c), ColorGreen(c), ColorBlue(c)}) {
                        transparentIndex = static_cast<int>(i);
                        break;
                    }
            }
        } else if (raster.HasAlpha()) {
            // The last index is kept for the pixels that are not fully opaque.
            Raster scratch;
            const Raster& rgb = InFormat(raster, PixelFormat::ie24RGB, scratch);
            // Quantises to one colour fewer and pads the palette so that index colors - 1 exists.
            pi = QuantizeColors(rgb, colors - 1);
            transparentIndex = colors - 1;
            if (pi.palette.size() < static_cast<size_t>(colors)) pi.palette.resize(static_cast<size_t>(colors));
        } else {
            pi = PaletteFor(raster, colors);
        }
        // Any alpha below 255 becomes the transparent index, so partly transparent pixels end up
        // fully transparent.
        if (raster.HasAlpha() && transparentIndex >= 0) {
            for (int y = 0; y < h; ++y) {
                const uint8_t* a = raster.AlphaRow(y);
                for (int x = 0; x < w; ++x)
                    if (a[x] != 255)
                        pi.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(transparentIndex);
            }
            // The transparent entry shows the chosen transparent colour to
            // readers that ignore transparency.
            if (params.gifTransparent) {
                const TColor c = params.gifTransparentColor;
                pi.palette[transparentIndex] = {ColorRed(c), ColorGreen(c), ColorBlue(c)};
            }
        }
    }
    // giflib wants a colour table of a power-of-two size; it has the entries
    // the bits per sample ask for, even when fewer colours are used.
    int tableBits = PaletteBits(params) > 0 ? bits : 1;
    while ((1 << tableBits) < static_cast<int>(pi.palette.size())) ++tableBits;
    std::vector<GifColorType> colours(static_cast<size_t>(1) << tableBits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < pi.palette.size(); ++i) colours[i] = {pi.palette[i].r, pi.palette[i].g, pi.palette[i].b};

    {
        GifWriter wr;
        int error = 0;
        wr.gif = EGifOpenFileName(path.c_str(), false, &error);
        if (!wr.gif) Fail(path, "cannot write GIF (" + GifErrorText(error) + ")");
        GifFileType* gif = wr.gif;
        auto fail = [&] { Fail(path, "cannot write GIF (" + GifErrorText(gif->Error) + ")"); };
        ColorMapObject* map = GifMakeMapObject(1 << tableBits, colours.data());
        if (!map) Fail(path, "out of memory");
        // Asks for the GIF89a signature, the version that carries graphics control extensions.
        EGifSetGifVersion(gif, true);
        const int screen = EGifPutScreenDesc(gif, w, h, tableBits, 0, map);
        // The map is freed before the result is checked, so it is not leaked when fail throws.
        GifFreeMapObject(map);
        if (screen == GIF_ERROR) fail();
        if (transparentIndex >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = 0;
            gcb.TransparentColor = transparentIndex;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_ERROR) fail();
        }
        // One frame covering the whole screen at 0,0, not interlaced, with no local colour table.
        if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) fail();
        for (int y = 0; y < h; ++y) {
            if (y % 16 == 0) ThrowIfStopped();
            if (EGifPutLine(gif, pi.indices.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR) fail();
        }
        GifFileType* done = wr.gif;
        // wr.gif is cleared before closing, so the destructor does not close the file again. Close
        // errors come through the error out-parameter.
        wr.gif = nullptr;
        if (EGifCloseFile(done, &error) == GIF_ERROR) Fail(path, "cannot write GIF (" + GifErrorText(error) + ")");
    }
}

}  // namespace

const Codec& GifCodec() {
    // Built once on first use, tying the GIF format to its sniffer, loaders and writer.
    static const Codec codec{FileFormat::GIF, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
