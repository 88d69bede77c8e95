// WebP through libwebp: lossy output at the lossy quality, alpha kept; an
// embedded ICC profile is applied on reading, or kept and written back where
// it was not applied. EXIF and XMP go through exiv2.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/codecs/dropped_part.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

bool Sniff(std::span<const uint8_t> h) {
    return h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0;
}

// Enough of the file for the RIFF header and the first chunks, which hold
// the canvas size and the flags.
constexpr uint64_t kHeaderBytes = 4096;

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

WebPBitstreamFeatures Features(const std::string& path, const std::vector<uint8_t>& head) {
    WebPBitstreamFeatures features;
    if (!Sniff(head) || WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK)
        Fail(path, "not a WebP file");
    return features;
}

// The whole WebP data (the RIFF chunk, no trailing bytes) once its header
// has been checked: the raster and libwebp's own planes (with alpha also a
// BGRA buffer) and the file's bytes must fit the budget together, so a huge
// file is refused before it is read.
// The same check serves the header-only read, so a file that cannot load
// is not handed to the metadata reader either, which walks all its chunks.
uint64_t CheckedSize(const std::string& path, WebPBitstreamFeatures& features) {
    const std::vector<uint8_t> head = ReadFilePrefix(path, kHeaderBytes);
    features = Features(path, head);
    const uint64_t bytes = std::min<uint64_t>(FileSize(path), uint64_t{U32(head.data() + 4)} + 8);
    const double pixels = static_cast<double>(features.width) * features.height;
    CheckImageSize(path, features.width, features.height,
                   (features.has_alpha ? 10 : 6) + (pixels > 0 ? static_cast<double>(bytes) / pixels : 0));
    return bytes;
}

// The file libwebp's mux assembled, freed on every way out.
struct OwnedData {
    explicit OwnedData(WebPData d) : data(d) {}
    ~OwnedData() { WebPDataClear(&data); }
    OwnedData(const OwnedData&) = delete;
    OwnedData& operator=(const OwnedData&) = delete;
    WebPData data;
};

// The ICCP chunk's bytes, empty when there is none.
std::vector<uint8_t> IccProfile(const std::string& path, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> profile;
    const WebPData webp = {data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (!demux) return profile;
    WebPChunkIterator chunk;
    uint64_t size = 0;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        size = chunk.chunk.size;
        if (size <= MetadataLimit()) profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    CheckMetadataSize(path, "colour profile", size);
    return profile;
}

// Decodes `data` into `pixels` (rows of `stride` bytes in `mode`). The
// incremental decoder is handed the file a slice at a time, so a stop is
// seen between slices; the pixels are those of a decode in one call.
void DecodeInto(const std::string& path, const std::vector<uint8_t>& data, WEBP_CSP_MODE mode, uint8_t* pixels,
                size_t size, int stride) {
    constexpr size_t kSlice = 256 * 1024;
    const std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)> decoder(WebPINewRGB(mode, pixels, size, stride),
                                                                        &WebPIDelete);
    if (!decoder) Fail(path, "out of memory");
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < data.size();) {
        ThrowIfStopped(path);
        fed = std::min(data.size(), fed + kSlice);
        status = WebPIUpdate(decoder.get(), data.data(), fed);
    }
    if (status != VP8_STATUS_OK) Fail(path, "damaged WebP data");
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    WebPBitstreamFeatures features;
    const std::vector<uint8_t> data = ReadFilePrefix(path, CheckedSize(path, features));
    if (features.has_animation) Fail(path, "animated WebP files are not read");
    const int w = features.width, h = features.height;
    Raster out(w, h, PixelFormat::ie24RGB, where);
    if (!features.has_alpha) {
        DecodeInto(path, data, MODE_BGR, out.Data(), out.RowBytes() * static_cast<size_t>(h),
                   static_cast<int>(out.RowBytes()));
    } else {
        std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
        DecodeInto(path, data, MODE_BGRA, bgra.data(), bgra.size(), w * 4);
        out.CreateAlpha();
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = bgra.data() + static_cast<size_t>(y) * w * 4;
            uint8_t* dst = out.Row(y);
            uint8_t* a = out.AlphaRow(y);
            for (int x = 0; x < w; ++x) {
                std::memcpy(dst + 3 * x, src + 4 * x, 3);
                a[x] = src[4 * x + 3];
            }
        }
        out.UpdateAlphaOpaqueFlag();
    }
    ApplyOrKeepIccProfile(out, IccProfile(path, data), params);
    raster = std::move(out);
}

void LoadParameters(const std::string& path, IOParams&) {
    WebPBitstreamFeatures features;
    CheckedSize(path, features);
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    const WebPBitstreamFeatures features = Features(path, ReadFilePrefix(path, kHeaderBytes));
    width = features.width;
    height = features.height;
}

// A picture being encoded into memory, freed on every path.
struct Encoding {
    WebPPicture picture;
    WebPMemoryWriter writer;
    Encoding() {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
    }
    ~Encoding() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;
};

// libwebp asks between its steps whether to go on.
int KeepEncoding(int, const WebPPicture* picture) {
    return !static_cast<const std::stop_token*>(picture->user_data)->stop_requested();
}

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    Raster scratch;
    const Raster& pixels = InFormat(raster, PixelFormat::ie24RGB, scratch);
    const int w = pixels.Width(), h = pixels.Height();
    // What WebPEncodeBGR(A) does, with a progress hook that sees a stop.
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(std::clamp(params.lossyQuality, 0, 100))))
        Fail(path, "cannot set up the WebP encoder");
    Encoding e;
    e.picture.width = w;
    e.picture.height = h;
    std::stop_token stop = CurrentStopToken();
    e.picture.progress_hook = KeepEncoding;
    e.picture.user_data = &stop;
    bool imported;
    if (pixels.AlphaFullyOpaque()) {
        imported = WebPPictureImportBGR(&e.picture, pixels.Data(), static_cast<int>(pixels.RowBytes()));
    } else {
        std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = pixels.Row(y);
            const uint8_t* a = pixels.AlphaRow(y);
            uint8_t* dst = bgra.data() + static_cast<size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                std::memcpy(dst + 4 * x, src + 3 * x, 3);
                dst[4 * x + 3] = a[x];
            }
        }
        imported = WebPPictureImportBGRA(&e.picture, bgra.data(), w * 4);
    }
    if (!imported || !WebPEncode(&config, &e.picture) || e.writer.size == 0) {
        if (e.picture.error_code == VP8_ENC_ERROR_USER_ABORT) throw CancelledError();
        Fail(path, "cannot encode WebP (the largest side WebP takes is 16383 pixels)");
    }
    const WebPData bitstream = {e.writer.mem, e.writer.size};
    OwnedData withProfile({nullptr, 0});
    if (const auto profile = ProfileToWrite(params, true); !profile.empty()) {
        WebPMux* mux = WebPMuxNew();
        const WebPData icc = {profile.data(), profile.size()};
        const bool assembled = mux && WebPMuxSetImage(mux, &bitstream, 0) == WEBP_MUX_OK &&
                               WebPMuxSetChunk(mux, "ICCP", &icc, 0) == WEBP_MUX_OK &&
                               WebPMuxAssemble(mux, &withProfile.data) == WEBP_MUX_OK;
        WebPMuxDelete(mux);
        if (!assembled) throw ProfileRefused("libwebpmux: the ICCP chunk could not be added");
    }
    const WebPData& file = withProfile.data.bytes ? withProfile.data : bitstream;
    File f(path, "wb");
    if (std::fwrite(file.bytes, 1, file.size, f.get()) != file.size)
        Fail(path, std::string("cannot write the file: ") + std::strerror(errno));
    f.Close(path);
}

}  // namespace

const Codec& WebpCodec() {
    static const Codec codec{FileFormat::WEBP, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

}  // namespace mirovane::codecs
