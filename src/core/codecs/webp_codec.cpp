// WebP through libwebp: lossy output at the lossy quality, alpha kept; an
// embedded ICC profile is applied on reading, or kept and written back where
// it was not applied. EXIF and XMP go through exiv2.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>

#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

bool Sniff(std::span<const uint8_t> h) {
    return h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0;
}

WebPBitstreamFeatures Features(const std::string& path, const std::vector<uint8_t>& data) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) Fail(path, "not a WebP file");
    // The raster, plus libwebp's own planes; with alpha also a BGRA buffer.
    CheckImageSize(path, features.width, features.height, features.has_alpha ? 10 : 6);
    return features;
}

// Bytes libwebp allocated, freed on every way out.
struct OwnedData {
    explicit OwnedData(WebPData d) : data(d) {}
    ~OwnedData() { WebPDataClear(&data); }
    OwnedData(const OwnedData&) = delete;
    OwnedData& operator=(const OwnedData&) = delete;
    WebPData data;
};

// The ICCP chunk's bytes, empty when there is none.
std::vector<uint8_t> IccProfile(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> profile;
    const WebPData webp = {data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (!demux) return profile;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return profile;
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    const std::vector<uint8_t> data = ReadWholeFile(path);
    const WebPBitstreamFeatures features = Features(path, data);
    if (features.has_animation) Fail(path, "animated WebP files are not read");
    // libwebp's simple decoder runs in one call: the stop is seen before it.
    ThrowIfStopped(path);
    const int w = features.width, h = features.height;
    Raster out(w, h, PixelFormat::ie24RGB, where);
    if (!features.has_alpha) {
        if (!WebPDecodeBGRInto(data.data(), data.size(), out.Data(), out.RowBytes() * static_cast<size_t>(h),
                               static_cast<int>(out.RowBytes())))
            Fail(path, "damaged WebP data");
    } else {
        std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
        if (!WebPDecodeBGRAInto(data.data(), data.size(), bgra.data(), bgra.size(), w * 4))
            Fail(path, "damaged WebP data");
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
    ApplyOrKeepIccProfile(out, IccProfile(data), params);
    raster = std::move(out);
}

void LoadParameters(const std::string& path, IOParams&) {
    Features(path, ReadWholeFile(path));
}

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    Raster scratch;
    const Raster& pixels = InFormat(raster, PixelFormat::ie24RGB, scratch);
    const int w = pixels.Width(), h = pixels.Height();
    const float quality = static_cast<float>(std::clamp(params.lossyQuality, 0, 100));
    uint8_t* encoded = nullptr;
    size_t size = 0;
    ThrowIfStopped();
    if (pixels.AlphaFullyOpaque()) {
        size = WebPEncodeBGR(pixels.Data(), w, h, static_cast<int>(pixels.RowBytes()), quality, &encoded);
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
        size = WebPEncodeBGRA(bgra.data(), w, h, w * 4, quality, &encoded);
    }
    if (size == 0 || !encoded) {
        WebPFree(encoded);
        Fail(path, "cannot encode WebP (the largest side WebP takes is 16383 pixels)");
    }
    const OwnedData bitstream({encoded, size});
    OwnedData withProfile({nullptr, 0});
    if (const auto profile = ProfileToWrite(params, true); !profile.empty()) {
        WebPMux* mux = WebPMuxNew();
        const WebPData icc = {profile.data(), profile.size()};
        const bool assembled = mux && WebPMuxSetImage(mux, &bitstream.data, 0) == WEBP_MUX_OK &&
                               WebPMuxSetChunk(mux, "ICCP", &icc, 0) == WEBP_MUX_OK &&
                               WebPMuxAssemble(mux, &withProfile.data) == WEBP_MUX_OK;
        WebPMuxDelete(mux);
        if (!assembled) Fail(path, "cannot add the colour profile to the WebP file");
    }
    const WebPData& file = withProfile.data.bytes ? withProfile.data : bitstream.data;
    File f(path, "wb");
    if (std::fwrite(file.bytes, 1, file.size, f.get()) != file.size) Fail(path, "cannot write the file (disk full?)");
    f.Close(path);
}

}  // namespace

const Codec& WebpCodec() {
    static const Codec codec{FileFormat::WEBP, Sniff, Load, LoadParameters, Save};
    return codec;
}

}  // namespace mirovane::codecs
