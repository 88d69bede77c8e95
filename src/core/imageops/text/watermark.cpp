/*
 * Loads a watermark picture once per run through a cache and lays it over the working image as a
 * merged layer. The cache keeps one entry, keyed by path, byte size and modification time, and its
 * mutex covers both the comparison and the reload, so rows on several threads share one decode. A
 * failed load is remembered as null until the key changes. ApplyWatermark picks a placement,
 * fetches the cached picture, copies its raster into `borderpic`, widens it to 24-bit RGB, resizes
 * it, may add a shadow and shrinks it to fit the image. It then adds the raster as a layer at the
 * placement plus the offsets and merges.
 */
#include "core/imageops/text/watermark.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include "core/codecs/image_io.h"
#include "core/imageops/filters/shadow.h"
#include "core/imageops/geometry/resample.h"
#include "core/imageops/layers/layers.h"
#include "core/imageops/text/caption_layer.h"
#include "core/imageops/text/caption_placement.h"
#include "core/settings/settings.h"

namespace mirovane {

struct WatermarkCache::Impl {
    std::mutex mutex;
    std::string path;
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool filled = false;
    std::shared_ptr<const WorkImage> image;  // null when the file did not load
};

WatermarkCache::WatermarkCache() : impl_(std::make_unique<Impl>()) {}
WatermarkCache::~WatermarkCache() = default;

std::shared_ptr<const WorkImage> WatermarkCache::Get(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The file checks run before the lock and leave the cache untouched, so a missing or blank
    // path returns null without evicting the cached entry.
    if (path.empty() || !fs::is_regular_file(path, error)) return nullptr;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return nullptr;
    const fs::file_time_type modified = fs::last_write_time(path, error);
    if (error) return nullptr;
    Impl& c = *impl_;
    std::lock_guard lock(c.mutex);
    // A hit needs all three parts of the key to match; a change to any one of them reloads the
    // file.
    if (c.filled && c.path == path && c.size == size && c.modified == modified) return c.image;

    // The key is stored before loading, so a file that fails to load is not retried on every row
    // while it stays unchanged.
    c.filled = true;
    c.path = path;
    c.size = size;
    c.modified = modified;
    auto image = std::make_shared<WorkImage>();
    try {
        LoadImage(path, *image);
        // A decode that yields an empty image is cached as null, the same as a throwing one.
        c.image = image->Empty() ? nullptr : std::move(image);
    } catch (const std::exception&) {
        // A watermark that does not load is left out, not an error of the row.
        c.image.reset();
    }
    // Callers hold their own shared pointer, so a later reload that replaces `c.image` leaves
    // their copy alive.
    return c.image;
}

namespace {

std::pair<long long, long long> WatermarkPosition(const std::string& a, long long W, long long H, long long w,
                                                  long long h) {
    // Integer division rounds down for the centred positions: with W=101 and w=50, middle is 25.
    const long long middle = (W - w) / 2, centre = (H - h) / 2;
    if (a == "Top Left") return {0, 0};
    if (a == "Top Middle") return {middle, 0};
    if (a == "Top Right") return {W - w, 0};
    if (a == "Center Left") return {0, centre};
    if (a == "Center Middle") return {middle, centre};
    if (a == "Center Right") return {W - w, centre};
    if (a == "Bottom Left") return {0, H - h};
    if (a == "Bottom Middle") return {middle, H - h};
    if (a == "Bottom Right") return {W - w, H - h};
    // An unrecognised placement name falls back to the top left corner.
    return {0, 0};
}

int ClampToInt(long long v) {
    // The offsets are added in long long and then saturated here, so extreme settings pin to the
    // int limits instead of wrapping.
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void ApplyWatermark(WorkImage& image, WorkImage& borderpic, const Settings& settings, WatermarkCache& cache,
                    std::optional<std::uint64_t> seed) {
    const std::string a = ChoosePlacement(settings.SettingText("watermarkalignment"), seed);
    if (a == "None" || image.Empty()) return;

    const std::shared_ptr<const WorkImage> watermark = cache.Get(settings.SettingText("watermarkimage"));
    if (!watermark) return;

    // Every number is read before anything changes.
    const int ww = settings.SettingInteger("watermarkwidth");
    const int wh = settings.SettingInteger("watermarkheight");
    const int xOffset = settings.SettingInteger("watermarkxaxisoffset");
    const int yOffset = settings.SettingInteger("watermarkyaxisoffset");
    const int p = settings.SettingInteger("watermarktransparency");
    const std::string useAlpha = settings.SettingText("usealphachannel");

    borderpic.Clear();
    borderpic.location = settings.SettingText("memoryusage") == "On Disk" ? Location::ieFile : Location::ieMemory;
    Raster& mark = borderpic.raster();
    mark = watermark->raster();
    // The merge works on 24-bit colour; grey, palette and 1-bit files are
    // widened here, where the shadow and the resampler see them too.
    if (mark.Format() != PixelFormat::ie24RGB) ConvertToFormat(mark, PixelFormat::ie24RGB);
    mark.MoveTo(borderpic.location);

    // Only "true" turns the flag on and only "false" strips the alpha. Any other value keeps the
    // raster's alpha but leaves the flag off.
    borderpic.enableAlphaChannel = useAlpha == "true";
    if (useAlpha == "false") mark.RemoveAlpha();

    // A zero dimension is passed as -1 so that only the other one is given: ww=200 and wh=0 call
    // Resample(200, -1).
    if (ww > 0 || wh > 0) Resample(mark, ww == 0 ? -1 : ww, wh == 0 ? -1 : wh, TResampleFilter::rfLanczos3, true);

    // The alpha flag is forced on only while the shadow is drawn, then set back to what
    // `usealphachannel` asks.
    if (settings.SettingChecked("watermarkdropshadow")) {
        borderpic.enableAlphaChannel = true;
        AddSoftShadow(mark, 5.0, 4, 4, true, kBlack, 100, 128);
        borderpic.enableAlphaChannel = useAlpha == "true";
    }

    const int W = image.Width(), H = image.Height();
    // A mark larger than the image in either dimension is resampled to the image's size after the
    // shadow is added, so the placement arithmetic never sees w > W.
    if (mark.Width() > W || mark.Height() > H) Resample(mark, W, H, TResampleFilter::rfLanczos3, true);

    mark.MoveTo(borderpic.location);  // resampling makes new rasters

    const auto [x, y] = WatermarkPosition(a, W, H, mark.Width(), mark.Height());
    image.currentLayer = 0;
    Layer& layer = image.layers[LayersAddImage(image, mark, ClampToInt(x + xOffset), ClampToInt(y + yOffset))];
    // Transparency is a percentage turned into opacity: p=30 gives 0.7. A value of zero or below
    // keeps the layer's default.
    if (p > 0) layer.opacity = 1.0 - p / 100.0;
    MergeOnWhite(image);
}

}  // namespace mirovane
