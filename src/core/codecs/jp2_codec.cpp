// JPEG 2000 through OpenJPEG: .jp2 files (and raw codestreams when sniffed),
// grey or colour. The "rate" r, the target size as a fraction of the
// uncompressed size, is handed over as the compression ratio 1 / r.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

// The first 12 bytes of a .jp2 file.
const uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
// The first 4 bytes of a raw codestream.
const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};

bool IsJp2(std::span<const uint8_t> h) {
    // Buffers shorter than the signature fail the check instead of being read past their end.
    return h.size() >= 12 && std::memcmp(h.data(), kJp2Signature, 12) == 0;
}
bool IsCodestream(std::span<const uint8_t> h) {
    return h.size() >= 4 && std::memcmp(h.data(), kCodestream, 4) == 0;
}
bool Sniff(std::span<const uint8_t> h) {
    return IsJp2(h) || IsCodestream(h);
}

// Keeps only the library's first error message, with trailing newlines and spaces stripped. Later
// messages and null messages are ignored.
void KeepMessage(const char* msg, void* user) {
    auto* text = static_cast<std::string*>(user);
    if (text->empty() && msg) {
        *text = msg;
        while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    }
}
// Warnings and info messages are discarded.
void Quiet(const char*, void*) {}

// Codec, stream and image, released in the right order.
struct Session {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    std::string error;
    // Each pointer is released only if it was set, so a session that failed halfway is still
    // cleaned up.
    ~Session() {
        if (image) opj_image_destroy(image);
        if (stream) opj_stream_destroy(stream);
        if (codec) opj_destroy_codec(codec);
    }
    // Must run after the codec is created; from then on the library's error text lands in `error`.
    void Handlers() {
        opj_set_error_handler(codec, KeepMessage, &error);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_info_handler(codec, Quiet, nullptr);
    }
    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        // The library's first message is added in parentheses: "damaged JPEG 2000 file (...)".
        codecs::Fail(path, error.empty() ? what : what + " (" + error + ")");
    }
};

void OpenForReading(const std::string& path, Session& s) {
    uint8_t head[12] = {};
    {
        File f(path, "rb");
        // A file shorter than 12 bytes leaves the rest of `head` zero-filled, which fails the
        // sniff below.
        std::fread(head, 1, sizeof head, f.get());
    }
    const std::span<const uint8_t> h(head, sizeof head);
    if (!Sniff(h)) Fail(path, "not a JPEG 2000 file");
    // A JP2 container or a raw codestream, chosen by which signature matched.
    s.codec = opj_create_decompress(IsJp2(h) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    s.Handlers();
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(s.codec, &parameters)) s.Fail(path, "cannot set up the JPEG 2000 decoder");
    // Decodes on one thread.
    opj_codec_set_threads(s.codec, 1);
    // OPJ_TRUE opens the stream for input.
    s.stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    if (!s.stream) Fail(path, "cannot open");
    // Fills s.image with the geometry and component layout only, no samples yet; the Session then
    // owns it.
    if (!opj_read_header(s.stream, s.codec, &s.image) || !s.image) s.Fail(path, "damaged JPEG 2000 file");
}

void HeaderParams(const opj_image_t* image, IOParams& params) {
    // Grey for a grey colour space or for at most two components; sYCC gives YCbCr; anything else,
    // CMYK included, counts as RGB.
    if (image->color_space == OPJ_CLRSPC_GRAY || image->numcomps <= 2)
        params.jp2ColorSpace = Jp2ColorSpace::Gray;
    else if (image->color_space == OPJ_CLRSPC_SYCC)
        params.jp2ColorSpace = Jp2ColorSpace::YCbCr;
    else
        params.jp2ColorSpace = Jp2ColorSpace::RGB;
}

// One component's sample at image position (x, y), scaled to 8 bits.
struct Component {
    const opj_image_comp_t* c;
    // Bits above eight are shifted away: 12-bit samples give a shift of 4, 16-bit samples a shift
    // of 8.
    int shift;
    // Signed samples are lifted by half their range: signed 8-bit -128..127 becomes 0..255.
    int64_t offset;
    explicit Component(const opj_image_comp_t* comp)
        : c(comp), shift(static_cast<int>(comp->prec) - 8), offset(comp->sgnd ? int64_t{1} << (comp->prec - 1) : 0) {}
    int At(int x, int y) const {
        // A subsampled component is read at x / dx: with dx = 2, x = 5 reads column 2. Indexes are
        // clamped to the last column and row.
        const uint32_t cx = std::min<uint32_t>(static_cast<uint32_t>(x) / c->dx, c->w - 1);
        const uint32_t cy = std::min<uint32_t>(static_cast<uint32_t>(y) / c->dy, c->h - 1);
        const int64_t v = int64_t{c->data[static_cast<size_t>(cy) * c->w + cx]} + offset;
        // A 12-bit 4095 shifted by 4 gives 255.
        if (shift >= 0) return static_cast<int>(std::clamp<int64_t>(v >> shift, 0, 255));
        // Fewer than 8 bits: stretch so that the top value is white.
        return static_cast<int>(std::clamp<int64_t>(v * 255 / ((int64_t{1} << c->prec) - 1), 0, 255));
    }
};

uint8_t Clamp8(double v) {
    // Rounds to the nearest value, then clamps to 0..255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// OpenJPEG holds every component as 32-bit samples, once in the image and
// once more in the tile being decoded; then comes our raster with alpha.
double DecodeBytesPerPixel(const opj_image_t* image) {
    double perPixel = 4;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        // Each component adds two 32-bit copies divided by its subsampling, with 0 treated as 1.
        // Three full components give 4 + 24 = 28 bytes; two of them halved both ways give 4 + 8 +
        // 2 + 2 = 16.
        perPixel += 2.0 * sizeof(OPJ_INT32) / (std::max<OPJ_UINT32>(c.dx, 1) * std::max<OPJ_UINT32>(c.dy, 1));
    }
    return perPixel;
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    Session s;
    OpenForReading(path, s);
    opj_image_t* image = s.image;
    // The subtraction is done in int64_t, so an origin beyond the far edge gives a negative size
    // instead of wrapping.
    const int64_t width = static_cast<int64_t>(image->x1) - image->x0,
                  height = static_cast<int64_t>(image->y1) - image->y0;
    // The size is checked before the component list is used; the second check counts the decoder's
    // own memory per pixel.
    CheckImageSize(path, width, height, 0);
    if (image->numcomps == 0) Fail(path, "JPEG 2000 file without components");
    CheckImageSize(path, width, height, DecodeBytesPerPixel(image));
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Cancellation is checked around opj_decode, which cannot be interrupted.
    ThrowIfStopped(path);
    if (!opj_decode(s.codec, s.stream, image) || !opj_end_decompress(s.codec, s.stream))
        s.Fail(path, "damaged JPEG 2000 file");
    ThrowIfStopped(path);
    HeaderParams(image, params);
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        // Checked after decoding because At divides by dx and dy and shifts by prec; each of these
        // has to be non-zero, and prec has to be at most 31.
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
            Fail(path, "damaged JPEG 2000 file: bad component");
    }
    // One component is grey; two are grey and alpha; three are colour; four or more are colour and
    // alpha, except for CMYK, where the fourth component is black.
    const bool grey = image->numcomps <= 2;
    const bool alpha = image->numcomps == 2 || image->numcomps >= 4;
    const bool ycc = image->color_space == OPJ_CLRSPC_SYCC && !grey;
    const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && image->numcomps >= 4;
    Raster out(w, h, grey ? PixelFormat::ie8g : PixelFormat::ie24RGB, where);
    if (alpha && !cmyk) out.CreateAlpha();
    std::vector<Component> comps;
    // At most four components are read; any others are ignored.
    for (uint32_t i = 0; i < std::min<uint32_t>(image->numcomps, 4); ++i) comps.emplace_back(&image->comps[i]);
    const CmykConverter cmykToRgb({}, false);
    for (int y = 0; y < h; ++y) {
        // Cancellation is checked every 64 rows.
        if (y % 64 == 0) ThrowIfStopped(path);
        uint8_t* row = out.Row(y);
        uint8_t* a = out.HasAlpha() ? out.AlphaRow(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            if (grey) {
                row[x] = static_cast<uint8_t>(comps[0].At(x, y));
                if (a) a[x] = static_cast<uint8_t>(comps[1].At(x, y));
                continue;
            }
            // Components 0 to 2 are taken as R, G and B, or as Y, Cb and Cr in sYCC.
            int r = comps[0].At(x, y), g = comps[1].At(x, y), b = comps[2].At(x, y);
            if (cmyk) {
                const uint8_t px[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                                       static_cast<uint8_t>(comps[3].At(x, y))};
                cmykToRgb.Convert(px, row + 3 * x, 1);
                continue;
            }
            if (ycc) {
                // Full-range YCbCr to RGB: Y = 128 with Cb = Cr = 128 gives mid grey 128, 128,
                // 128.
                const double yy = r, cb = g - 128.0, cr = b - 128.0;
                r = Clamp8(yy + 1.402 * cr);
                g = Clamp8(yy - 0.344136 * cb - 0.714136 * cr);
                b = Clamp8(yy + 1.772 * cb);
            }
            // The raster stores colour pixels in B, G, R order.
            row[3 * x] = static_cast<uint8_t>(b), row[3 * x + 1] = static_cast<uint8_t>(g),
                    row[3 * x + 2] = static_cast<uint8_t>(r);
            if (a) a[x] = static_cast<uint8_t>(comps[3].At(x, y));
        }
    }
    // The opaque flag is updated only once every alpha row is filled.
    if (out.HasAlpha()) out.UpdateAlphaOpaqueFlag();
    if (image->icc_profile_buf && image->icc_profile_len > 0)
        ApplyOrKeepIccProfile(out, {image->icc_profile_buf, image->icc_profile_len}, params);
    raster = std::move(out);
}

// Header only; no samples are decoded.
void LoadParameters(const std::string& path, IOParams& params) {
    Session s;
    OpenForReading(path, s);
    HeaderParams(s.image, params);
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    Session s;
    OpenForReading(path, s);
    width = static_cast<int64_t>(s.image->x1) - s.image->x0;
    height = static_cast<int64_t>(s.image->y1) - s.image->y0;
}

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    const int w = raster.Width(), h = raster.Height();
    const PixelFormat f = raster.Format();
    // Grey output when it is asked for or the source raster is a grey or float format.
    const bool grey = params.jp2ColorSpace == Jp2ColorSpace::Gray || f == PixelFormat::ie8g || f == PixelFormat::ie1g ||
                      f == PixelFormat::ie16g || f == PixelFormat::ie32f;
    Raster scratch;
    // Converts into `scratch` when the raster is not already 8-bit grey or 24-bit colour.
    const Raster& pixels = InFormat(raster, grey ? PixelFormat::ie8g : PixelFormat::ie24RGB, scratch);
    const int numComps = grey ? 1 : 3;

    opj_image_cmptparm_t comp[3];
    std::memset(comp, 0, sizeof comp);
    for (int i = 0; i < numComps; ++i) {
        comp[i].dx = comp[i].dy = 1;
        comp[i].w = static_cast<OPJ_UINT32>(w);
        comp[i].h = static_cast<OPJ_UINT32>(h);
        comp[i].prec = 8;
        comp[i].sgnd = 0;
    }
    Session s;
    // The Session owns the image from here on.
    s.image = opj_image_create(static_cast<OPJ_UINT32>(numComps), comp, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!s.image) Fail(path, "out of memory");
    // No embedded profile: OpenJPEG's encoder takes one in the image but
    // never hands it to its colour box writer, which then aborts.
    s.image->x0 = s.image->y0 = 0;
    // The image spans exactly w x h from origin 0, matching each component's size.
    s.image->x1 = static_cast<OPJ_UINT32>(w);
    s.image->y1 = static_cast<OPJ_UINT32>(h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels.Row(y);
        const size_t base = static_cast<size_t>(y) * w;
        if (grey) {
            for (int x = 0; x < w; ++x) s.image->comps[0].data[base + x] = row[x];
        } else {
            for (int x = 0; x < w; ++x) {
                // B, G, R raster bytes become components R, G, B; each sample sits at y * w + x.
                s.image->comps[0].data[base + x] = row[3 * x + 2];
                s.image->comps[1].data[base + x] = row[3 * x + 1];
                s.image->comps[2].data[base + x] = row[3 * x];
            }
        }
    }

    // The last cancellation point before the uninterruptible encode.
    ThrowIfStopped();
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer, with its size set by the rate.
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // A rate of 1 or more asks for everything: lossless (reversible wavelet).
    const double rate = params.jp2Rate;
    if (rate >= 1.0) {
        // A ratio of 0 with the reversible wavelet stores every bit.
        parameters.tcp_rates[0] = 0;
        parameters.irreversible = 0;
    } else {
        // The rate is floored at 0.001, so the ratio is at most 1000. A rate of 0.1 gives ratio
        // 10, and a rate of 0 or below gives 1000.
        parameters.tcp_rates[0] = static_cast<float>(1.0 / std::max(rate, 0.001));
        parameters.irreversible = 1;
    }
    // The multi-component transform applies only to three-component colour.
    parameters.tcp_mct = grey ? 0 : 1;
    // Each resolution level halves the image; small images get fewer.
    int levels = 1;
    while (levels < 6 && (std::min(w, h) >> levels) > 0) ++levels;
    // At most six levels, one more for each halving that still leaves a pixel on the short side: 8
    // x 8 gives 4, 1 x 1 gives 1.
    parameters.numresolution = levels;

    // Always written as a .jp2 container, never a raw codestream.
    s.codec = opj_create_compress(OPJ_CODEC_JP2);
    s.Handlers();
    if (!opj_setup_encoder(s.codec, &parameters, s.image)) s.Fail(path, "cannot set up the JPEG 2000 encoder");
    // OPJ_FALSE opens the stream for output.
    s.stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    if (!s.stream) Fail(path, "cannot create the file");
    if (!opj_start_compress(s.codec, s.image, s.stream) || !opj_encode(s.codec, s.stream) ||
        !opj_end_compress(s.codec, s.stream))
        s.Fail(path, "cannot write JPEG 2000");
    opj_stream_destroy(s.stream);  // flushes and closes the file
    // Cleared so the destructor does not destroy the stream a second time.
    s.stream = nullptr;
}

}  // namespace

const Codec& Jp2Codec() {
    // Built once; the order is sniff, load, header, size, save.
    static const Codec codec{FileFormat::JP2, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
