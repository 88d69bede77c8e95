// HEIF (HEVC) and AVIF (AV1) through libheif. The decoder applies the
// file's rotation and mirroring, so the pixels come out upright and the EXIF
// orientation is read as "normal". EXIF and XMP travel in libheif's metadata
// blocks, written here since exiv2 does not write these files.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/codecs/heif_layout.h"
#include "core/codecs/metadata.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

// Deleters that let std::unique_ptr release each libheif object through its own free or release
// call when the owner leaves scope, including when a later step fails.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;
using Encoder = std::unique_ptr<heif_encoder, EncoderFree>;

// Turns any libheif result other than heif_error_Ok into a failure for `path`, using libheif's
// message, or a generic one when the message pointer is null.
void Check(const std::string& path, heif_error error) {
    if (error.code != heif_error_Ok) Fail(path, error.message ? error.message : "HEIF error");
}

// The brand of the "ftyp" box tells HEIF from AVIF.
bool IsAvifBrand(std::span<const uint8_t> h) {
    // Needs 12 bytes: four size bytes, "ftyp", then the major brand at bytes 8 to 11. Only the
    // major brand is compared, so a compatible brand listed later does not make a file AVIF.
    return h.size() >= 12 && std::memcmp(h.data() + 4, "ftyp", 4) == 0 &&
           (std::memcmp(h.data() + 8, "avif", 4) == 0 || std::memcmp(h.data() + 8, "avis", 4) == 0);
}

bool SniffAny(std::span<const uint8_t> h) {
    // The "ftyp" test runs before libheif's own check, and a "maybe" answer from libheif is
    // accepted along with a supported one.
    if (h.size() < 12 || std::memcmp(h.data() + 4, "ftyp", 4) != 0) return false;
    const heif_filetype_result result = heif_check_filetype(h.data(), static_cast<int>(h.size()));
    return result == heif_filetype_yes_supported || result == heif_filetype_maybe;
}

bool SniffHeif(std::span<const uint8_t> h) {
    // HEIF and AVIF split the same sniff by brand, so a file that passes SniffAny matches exactly
    // one of the two codecs.
    return SniffAny(h) && !IsAvifBrand(h);
}
bool SniffAvif(std::span<const uint8_t> h) {
    return SniffAny(h) && IsAvifBrand(h);
}

// Owns the context and the primary image's handle. The handle is declared after the context, so it
// is destroyed first.
struct Opened {
    Context context;
    Handle handle;
    int64_t width = 0, height = 0;  // of the decoded picture
};

// Decoded planes of up to 16 bits a sample, the interleaved RGBA copy and
// the raster.
constexpr double kBytesPerPixel = 14;

// libheif checks each image's "ispe" against its own size limit; the sizes
// the decode really allocates (a grid's canvas, each tile or coded image at
// its bitstream's size) are checked here first, and the tiles' pixels
// together must stay within the pixel limit too, or a few bytes could ask
// for thousands of tile decodes.
void CheckDecodeSize(const std::string& path, Opened& o) {
    const HeifDecodeSize size = ReadHeifDecodeSize(path);
    // Each side is the larger of what the file layout and libheif's handle state. Example: a
    // handle of 4000 x 3000 with a bitstream of 4032 x 3024 gives 4032 x 3024.
    o.width = std::max<int64_t>(size.width, heif_image_handle_get_width(o.handle.get()));
    o.height = std::max<int64_t>(size.height, heif_image_handle_get_height(o.handle.get()));
    CheckImageSize(path, o.width, o.height, kBytesPerPixel);
    // With no coded tiles counted there is no tile size to check.
    if (size.tiles == 0) return;
    CheckImageSize(path, size.tileWidth, size.tileHeight, kBytesPerPixel);
    // Computed in double so that width x height x count cannot overflow. Example: 64 tiles of 512
    // x 512 make 16,777,216 pixels, compared against MaxImagePixels().
    const double tilePixels = static_cast<double>(size.tileWidth) * size.tileHeight * size.tiles;
    if (tilePixels > static_cast<double>(MaxImagePixels()))
        Fail(path, "its " + std::to_string(size.tiles) + " tiles of " + std::to_string(size.tileWidth) + " x " +
                       std::to_string(size.tileHeight) + " pixels are larger than the limit of " +
                       std::to_string(MaxImagePixels()) + " pixels");
}

Opened Open(const std::string& path) {
    // The handle starts empty and is set only once libheif hands one back.
    Opened o{Context(heif_context_alloc()), nullptr, 0, 0};
    if (!o.context) Fail(path, "out of memory");
    // libheif's limit takes an int, so the pixel limit is clamped to the largest int. It is set
    // before the file is read.
    heif_context_set_maximum_image_size_limit(
        o.context.get(), static_cast<int>(std::min<uint64_t>(MaxImagePixels(), std::numeric_limits<int>::max())));
    Check(path, heif_context_read_from_file(o.context.get(), path.c_str(), nullptr));
    heif_image_handle* handle = nullptr;
    Check(path, heif_context_get_primary_image_handle(o.context.get(), &handle));
    o.handle.reset(handle);
    // The sizes are checked here, before any pixels are decoded, so LoadParameters and LoadSize
    // refuse the same files Load does.
    CheckDecodeSize(path, o);
    return o;
}

// The bytes of the first metadata block of `type` (and content type, when
// given), empty when there is none.
std::vector<uint8_t> MetadataBlock(const std::string& path, heif_image_handle* handle, const char* type,
                                   const char* contentType) {
    // A negative count is treated as zero blocks, and the ID list is sized to match.
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (heif_item_id id : ids) {
        // With a content type given, blocks of any other type are skipped. A block whose bytes
        // cannot be read is also skipped, and the next one is tried.
        if (contentType && std::strcmp(heif_image_handle_get_metadata_content_type(handle, id), contentType) != 0)
            continue;
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        // The size is checked before the buffer is allocated.
        CheckMetadataSize(path, std::string(type) + " block", size);
        std::vector<uint8_t> data(size);
        if (heif_image_handle_get_metadata(handle, id, data.data()).code == heif_error_Ok) return data;
    }
    return {};
}

void ReadParameters(const std::string& path, heif_image_handle* handle, IOParams& params) {
    // An EXIF block starts with the offset of its TIFF header.
    const std::vector<uint8_t> exif = MetadataBlock(path, handle, "Exif", nullptr);
    if (exif.size() > 4) {
        // The first four bytes are a big-endian offset, counted from just after them, to the TIFF
        // header. Example: an offset of 6 puts the header at byte 10.
        const uint32_t offset = (uint32_t{exif[0]} << 24) | (uint32_t{exif[1]} << 16) | (exif[2] << 8) | exif[3];
        // The offset must leave at least one byte of TIFF data; otherwise no EXIF fields are read.
        if (offset < exif.size() - 4) {
            ReadExifBlock({exif.data() + 4 + offset, exif.size() - 4 - offset}, params.exif);
            // Any stated orientation becomes 1 because the pixels Load returns are already turned.
            // A zero orientation is left as it is.
            if (params.exif.orientation > 0) params.exif.orientation = 1;
        }
    }
    const std::vector<uint8_t> xmp = MetadataBlock(path, handle, "mime", "application/rdf+xml");
    // Assigned even when no block was found, so any earlier XMP in params is replaced by an empty
    // one.
    params.xmp.assign(xmp.begin(), xmp.end());
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    const Opened o = Open(path);
    heif_image_handle* handle = o.handle.get();
    // Alpha decides the chroma requested: RGBA with 4 bytes a pixel, or RGB with 3.
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // libheif decodes in one call: the stop is seen before it.
    ThrowIfStopped(path);
    heif_image* decoded = nullptr;
    // Interleaved 8-bit RGB(A) is requested, so each sample in the plane below is one byte.
    Check(path, heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr));
    // Owned from here, so the decoded image is released on every exit path.
    const Image image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0) Fail(path, "damaged HEIF image");
    // The decoded size is checked again, because it is the size the raster is allocated from.
    CheckImageSize(path, w, h, 0);
    Raster out(w, h, PixelFormat::ie24RGB, where);
    if (alpha) out.CreateAlpha();
    const int step = alpha ? 4 : 3;
    // Each pixel's three colour bytes are written to the raster in reverse order, and alpha goes
    // to the raster's separate alpha row. Rows are addressed through the stride because libheif's
    // rows may be longer than w x step.
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = plane + static_cast<size_t>(y) * stride;
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = src[step * x + 2];
            dst[3 * x + 1] = src[step * x + 1];
            dst[3 * x + 2] = src[step * x];
        }
        if (alpha) {
            uint8_t* a = out.AlphaRow(y);
            for (int x = 0; x < w; ++x) a[x] = src[4 * x + 3];
        }
    }
    // Called after every alpha row is filled, so the flag reflects the whole mask.
    if (alpha) out.UpdateAlphaOpaqueFlag();
    const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle);
    // Only ICC profiles ("prof" and "rICC") are read. Any other colour description leaves the
    // pixels and params as decoded.
    if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        CheckMetadataSize(path, "colour profile", size);
        std::vector<uint8_t> profile(size);
        // An empty profile, or one that cannot be read, is skipped.
        if (!profile.empty() && heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
            ApplyOrKeepIccProfile(out, profile, params);
    }
    ReadParameters(path, handle, params);
    // The caller's raster is replaced only here, once the pixels, profile and metadata have all
    // been read.
    raster = std::move(out);
}

void LoadParameters(const std::string& path, IOParams& params) {
    // Opening runs the size checks but decodes no pixels.
    const Opened o = Open(path);
    ReadParameters(path, o.handle.get(), params);
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    const Opened o = Open(path);
    // Reports the sizes CheckDecodeSize derived, which can exceed the handle's own size.
    width = o.width;
    height = o.height;
}

void Save(const std::string& path, const Raster& raster, const IOParams& params, heif_compression_format format) {
    Raster scratch;
    // InFormat yields ie24RGB pixels, using `scratch` for a converted copy when one is needed.
    // `pixels` may refer to either one, so `scratch` must outlive it.
    const Raster& pixels = InFormat(raster, PixelFormat::ie24RGB, scratch);
    const int w = pixels.Width(), h = pixels.Height();
    // Alpha is written only when some pixel is not fully opaque; an all-opaque mask is dropped.
    const bool alpha = !pixels.AlphaFullyOpaque();
    const Context context(heif_context_alloc());
    if (!context) Fail(path, "out of memory");
    heif_encoder* encoder = nullptr;
    Check(path, heif_context_get_encoder_for_format(context.get(), format, &encoder));
    const Encoder encoderOwner(encoder);
    // Quality is clamped to the range 0 to 100 before libheif sees it.
    Check(path, heif_encoder_set_lossy_quality(encoder, std::clamp(params.lossyQuality, 0, 100)));

    heif_image* created = nullptr;
    Check(path, heif_image_create(w, h, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &created));
    const Image image(created);
    // A single interleaved plane of 8 bits a sample, matching the chroma chosen above.
    Check(path, heif_image_add_plane(created, heif_channel_interleaved, w, h, 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(created, heif_channel_interleaved, &stride);
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = pixels.Row(y);
        uint8_t* dst = plane + static_cast<size_t>(y) * stride;
        // This is the reverse of Load's copy: the raster's three colour bytes go out in reverse
        // order, and alpha becomes the fourth byte when it is written.
        for (int x = 0; x < w; ++x) {
            dst[step * x] = src[3 * x + 2];
            dst[step * x + 1] = src[3 * x + 1];
            dst[step * x + 2] = src[3 * x];
        }
        if (alpha) {
            const uint8_t* a = pixels.AlphaRow(y);
            for (int x = 0; x < w; ++x) dst[4 * x + 3] = a[x];
        }
    }
    // Any profile is attached as an ICC ("prof") profile. When ProfileToWrite returns nothing,
    // none is attached.
    if (const auto profile = ProfileToWrite(params, true); !profile.empty())
        Check(path, heif_image_set_raw_color_profile(created, "prof", profile.data(), profile.size()));
    // Encoding is a single call, so the stop request is checked before it.
    ThrowIfStopped();
    heif_image_handle* written = nullptr;
    Check(path, heif_context_encode_image(context.get(), created, encoder, nullptr, &written));
    const Handle handle(written);
    if (params.exif.present) {
        // The EXIF is composed with the size actually encoded.
        const std::vector<uint8_t> exif = ComposeExif(params, w, h);
        Check(path, heif_context_add_exif_metadata(context.get(), written, exif.data(), static_cast<int>(exif.size())));
    }
    if (!params.xmp.empty())
        Check(path, heif_context_add_XMP_metadata(context.get(), written, params.xmp.data(),
                                                  static_cast<int>(params.xmp.size())));
    // The file is written only here, after the image and all metadata are in the context.
    Check(path, heif_context_write_to_file(context.get(), path.c_str()));
}

void SaveHeif(const std::string& path, const Raster& raster, const IOParams& params) {
    Save(path, raster, params, heif_compression_HEVC);
}
void SaveAvif(const std::string& path, const Raster& raster, const IOParams& params) {
    Save(path, raster, params, heif_compression_AV1);
}

}  // namespace

const Codec& HeifCodec() {
    // Built once, on the first call. HEIF and AVIF share the loaders and differ only in sniffing
    // and in the compression format used to save.
    static const Codec codec{FileFormat::HEIF, SniffHeif, Load, LoadParameters, LoadSize, SaveHeif};
    return codec;
}

const Codec& AvifCodec() {
    static const Codec codec{FileFormat::AVIF, SniffAvif, Load, LoadParameters, LoadSize, SaveAvif};
    return codec;
}

}  // namespace mirovane::codecs
