/*
 * Shared codec helpers: size checks that throw ImageError naming the file, file sizes from stat,
 * an owning FILE wrapper whose Close reports write errors, conversions between resolution units,
 * and conversions of a raster to another pixel format or to palette indices. Every failure here
 * goes through Fail, so each check produces the same kind of error with the path attached.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/codecs/codec.h"
#include "core/codecs/image_io.h"
#include "core/common/errors.h"
#include "core/common/numbers.h"

namespace mirovane::codecs {

void Fail(const std::string& path, const std::string& what) {
    throw ImageError(what, path);
}

void CheckImageSize(const std::string& path, int64_t width, int64_t height, double bytesPerPixel) {
    // An empty text from CanvasSizeProblem means the size is acceptable; any other text becomes
    // the error message as it stands.
    const std::string problem = CanvasSizeProblem(width, height, bytesPerPixel);
    if (!problem.empty()) Fail(path, problem);
}

void CheckDataSize(const std::string& path, uint64_t dataBytes, uint64_t minimumBytes) {
    if (dataBytes < minimumBytes)
        Fail(path, "its " + std::to_string(dataBytes) + " bytes of image data cannot hold the picture its header " +
                       "declares (at least " + std::to_string(minimumBytes) + " bytes)");
}

namespace {

// A regular file's size from its status; no bound for anything else.
uint64_t SizeOf(int statResult, const struct stat& st) {
    // UINT64_MAX stands for "no bound": a caller that takes the minimum with it, as ReadFilePrefix
    // does, keeps its own limit for pipes, devices or a failed stat.
    if (statResult != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return UINT64_MAX;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace

uint64_t FileSize(FILE* f) {
    struct stat st {};
    return SizeOf(fstat(fileno(f), &st), st);
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return SizeOf(stat(path.c_str(), &st), st);
}

File::File(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {
    // A File that was constructed always holds an open stream, so get() never returns null before
    // Close.
    if (!f_) Fail(path, std::string("cannot open: ") + std::strerror(errno));
}

File::~File() {
    if (f_) std::fclose(f_);
}

void File::Close(const std::string& path) {
    // f_ is cleared before anything can throw, so the destructor never closes the stream a second
    // time.
    FILE* f = f_;
    f_ = nullptr;
    // The system's reason: a write that failed earlier, or the flush now.
    int error = std::ferror(f) ? EIO : 0;
    if (std::fflush(f) != 0) error = errno;
    if (std::fclose(f) != 0 && !error) error = errno;
    if (error) Fail(path, std::string("cannot write the file: ") + std::strerror(error));
}

std::vector<uint8_t> ReadFilePrefix(const std::string& path, uint64_t maxBytes) {
    File f(path, "rb");
    // The buffer takes the smaller of maxBytes and the file size. For example, maxBytes 16 and a
    // 10-byte file give 10 bytes. For a non-regular file the size is UINT64_MAX, so maxBytes alone
    // decides.
    std::vector<uint8_t> data(static_cast<size_t>(std::min(maxBytes, FileSize(f.get()))));
    // Shrinks to the bytes actually read, in case the file is shorter than its stat size.
    data.resize(std::fread(data.data(), 1, data.size(), f.get()));
    if (std::ferror(f.get())) Fail(path, "read error");
    return data;
}

uint64_t MetadataLimit() {
    // An eighth of the memory budget, capped at 64 MiB (64 << 20 = 67,108,864 bytes); a 256 MiB
    // budget gives 32 MiB.
    return std::min<uint64_t>(MemoryBudget() / 8, uint64_t{64} << 20);
}

void CheckMetadataSize(const std::string& path, const std::string& what, uint64_t bytes) {
    if (bytes > MetadataLimit())
        Fail(path, "its " + what + " of " + std::to_string(bytes) + " bytes is larger than the limit of " +
                       std::to_string(MetadataLimit()) + " bytes");
}

int DpiFromPixelsPerMetre(double ppm) {
    // One inch is 0.0254 m, so 3780 ppm gives 96.012 and rounds to 96. The negated test also
    // rejects NaN, and the 1e9 cap keeps the result well inside int.
    if (!(ppm > 0) || ppm > 1e9) return 0;
    return static_cast<int>(std::lround(ppm * 0.0254));
}

uint32_t PixelsPerMetreFromDpi(int dpi) {
    if (dpi <= 0) return 0;
    // 96 dpi gives 96 / 2.54 * 100 = 3779.53 before rounding. Zero and negative dpi give 0.
    return static_cast<uint32_t>(Round(dpi / 2.54 * 100));
}

Raster ConvertedCopy(const Raster& raster, PixelFormat format) {
    Raster copy = raster;
    ConvertToFormat(copy, format);
    return copy;
}

const Raster& InFormat(const Raster& raster, PixelFormat format, Raster& scratch) {
    // No copy is made when the format already matches. The returned reference is either raster or
    // scratch, so both must outlive it.
    if (raster.Format() == format) return raster;
    scratch = ConvertedCopy(raster, format);
    return scratch;
}

PaletteImage PaletteFor(const Raster& raster, int colors) {
    const int w = raster.Width(), h = raster.Height();
    PaletteImage out;
    // One bit a pixel, packed most significant bit first: pixel 10 is byte 1, shifted right by 7 -
    // 2 = 5.
    if (raster.Format() == PixelFormat::ie1g) {
        out.palette = {{0, 0, 0}, {255, 255, 255}};
        out.indices.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = raster.Row(y);
            for (int x = 0; x < w; ++x)
                out.indices[static_cast<size_t>(y) * w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return out;
    }
    if (raster.Format() == PixelFormat::ie8p && raster.palette.size() <= static_cast<size_t>(colors) &&
        !raster.palette.empty()) {
        out.palette = raster.palette;
        out.indices.resize(static_cast<size_t>(w) * h);
        // Indices beyond the palette are clamped to its last entry; with 4 entries a stored 9
        // becomes 3. Every output index therefore points into out.palette.
        const uint8_t last = static_cast<uint8_t>(raster.palette.size() - 1);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = raster.Row(y);
            for (int x = 0; x < w; ++x) out.indices[static_cast<size_t>(y) * w + x] = std::min(row[x], last);
        }
        return out;
    }
    // 24- and 32-bit RGB are quantised directly. Any other format, including a palette too large
    // for `colors`, is first copied to 24-bit RGB.
    if (raster.Format() == PixelFormat::ie24RGB || raster.Format() == PixelFormat::ie32RGB)
        return QuantizeColors(raster, colors);
    return QuantizeColors(ConvertedCopy(raster, PixelFormat::ie24RGB), colors);
}

int PaletteBits(const IOParams& params) {
    // A single sample of 1 to 8 bits yields that depth. Any other layout yields 0, meaning no
    // palette depth was asked for.
    if (params.samplesPerPixel == 1 && params.bitsPerSample >= 1 && params.bitsPerSample <= 8)
        return params.bitsPerSample;
    return 0;
}

}  // namespace mirovane::codecs
