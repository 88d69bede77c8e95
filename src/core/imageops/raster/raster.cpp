/*
 * Manages the memory behind image pixels. PixelStore owns one buffer of bytes, which comes from
 * one of three sources: a mapped temporary file for ieFile, an anonymous mapping rounded to 2 MiB
 * for memory requests of 4 MiB or more, and calloc for smaller ones. Release hands each buffer
 * back the way it came: munmap, the KeepMapping pool, or free. Raster sets its width, height,
 * format and row size through Shape, which validates them before any allocation. It holds a pixel
 * store and an optional one-byte-per-pixel alpha store, and copying it clones both stores into
 * their current locations.
 */
#include "core/imageops/raster/raster.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "core/common/color.h"
#include "core/common/errors.h"
#include "core/imageops/raster/limits.h"
#include "core/imageops/raster/mapping_pool.h"

namespace mirovane {

// Rows are unpadded. ie1g packs eight pixels per byte, rounded up, so width 10 gives 2 bytes. The
// final return covers values outside the enumeration.
size_t RowBytesFor(PixelFormat format, int width) {
    const size_t w = static_cast<size_t>(width);
    switch (format) {
        case PixelFormat::ie1g:
            return (w + 7) / 8;
        case PixelFormat::ie8p:
        case PixelFormat::ie8g:
            return w;
        case PixelFormat::ie16g:
            return w * 2;
        case PixelFormat::ie24RGB:
            return w * 3;
        case PixelFormat::ie32f:
        case PixelFormat::ieCMYK:
        case PixelFormat::ie32RGB:
            return w * 4;
        case PixelFormat::ie48RGB:
            return w * 6;
        case PixelFormat::ieCIELab:
            return w * 3;
        case PixelFormat::ieNull:
            return 0;
    }
    return 0;
}

namespace {

// An unlinked temporary file, sized and mapped. The name never outlives the
// open() call, so nothing is left behind after a crash.
uint8_t* MapTemporaryFile(size_t bytes) {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: create, then unlink at once.
        std::string tmpl = folder + "/mirovane-XXXXXX";
        fd = mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd >= 0) unlink(tmpl.c_str());
    }
    if (fd < 0) throw ImageError("Cannot create a temporary file for image pixels in " + folder);
    // The blocks are reserved now, so that a full disk is this error rather
    // than a SIGBUS when a pixel is first written.
    if (const int error = posix_fallocate(fd, 0, static_cast<off_t>(bytes)); error != 0) {
        close(fd);
        throw ImageError("Cannot reserve a temporary file for image pixels: " + std::string(std::strerror(error)),
                         folder, std::error_code(error, std::generic_category()));
    }
    // With MAP_SHARED the pages are backed by the file itself, so under memory pressure the kernel
    // can write them back there.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping keeps the unlinked file alive until munmap, so the descriptor is not needed past
    // this point.
    close(fd);
    if (p == MAP_FAILED) throw ImageError("Cannot map a temporary file for image pixels");
    return static_cast<uint8_t*>(p);
}

// Large rasters come straight from the kernel, asking for huge pages: a
// camera image then costs a few hundred page faults instead of tens of
// thousands, which is most of the difference on a fresh allocation.
constexpr size_t kDirectMapBytes = 4u << 20;

// The kernel places a mapping on huge-page boundaries only when its length
// is a whole number of huge pages; otherwise part of it (half of a web-sized
// output) falls back to small pages.
constexpr size_t kHugePageBytes = 2u << 20;

// Rounds up to whole huge pages: 5 MiB becomes 6 MiB, and exactly 4 MiB stays 4 MiB.
size_t AnonymousMapLength(size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

Mapping MapAnonymous(size_t bytes) {
    const size_t length = AnonymousMapLength(bytes);
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Failure is returned as an empty Mapping; the constructor turns it into an out-of-memory
    // ImageError.
    if (p == MAP_FAILED) return {};
    // The result of madvise is ignored, because the advice is only a hint and the mapping is
    // usable either way.
    madvise(p, length, MADV_HUGEPAGE);
    return {static_cast<uint8_t*>(p), length};
}

[[noreturn]] void ThrowOutOfMemory(size_t bytes) {
    throw ImageError("Not enough memory for an image of " + std::to_string(bytes) + " bytes");
}

}  // namespace

// A zero-byte store keeps data_ null. Each allocating path yields memory that reads as zeros.
PixelStore::PixelStore(size_t bytes, Location location) : size_(bytes), location_(location) {
    if (bytes == 0) return;
    if (location == Location::ieFile) {
        // File stores leave mapped_ at 0; Release unmaps them with size_, the exact length mapped
        // here.
        data_ = MapTemporaryFile(bytes);  // a fresh file reads as zeros
    } else if (bytes >= kDirectMapBytes) {
        const Mapping fresh = MapAnonymous(bytes);  // a fresh mapping reads as zeros
        if (!fresh.data) {
            size_ = 0;
            ThrowOutOfMemory(bytes);
        }
        data_ = fresh.data;
        // mapped_ records the rounded length, which Release hands to the pool instead of size_.
        mapped_ = fresh.length;
    } else {
        data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!data_) {
            size_ = 0;
            ThrowOutOfMemory(bytes);
        }
    }
}

PixelStore PixelStore::ForOverwrite(size_t bytes, Location location) {
    // File and small memory requests fall back to the zeroing constructor.
    if (location != Location::ieMemory || bytes < kDirectMapBytes) return PixelStore(bytes, location);
    // The pool is looked up by rounded length, the same value KeepMapping receives from Release.
    // No zeroing is done on this path.
    const Mapping kept = TakeKeptMapping(AnonymousMapLength(bytes));
    if (!kept.data) return PixelStore(bytes, location);
    PixelStore store;
    store.data_ = kept.data;
    store.size_ = bytes;
    store.mapped_ = kept.length;
    return store;
}

// The source is left empty, so its own Release returns at once; its location_ is left unchanged.
PixelStore::PixelStore(PixelStore&& other) noexcept
    : data_(other.data_), size_(other.size_), mapped_(other.mapped_), location_(other.location_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
}

PixelStore& PixelStore::operator=(PixelStore&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = other.data_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        location_ = other.location_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.mapped_ = 0;
    }
    return *this;
}

PixelStore::~PixelStore() {
    Release();
}

// Location is tested first, so file mappings are always unmapped rather than pooled. Memory
// mappings go back to the pool through KeepMapping, not munmap.
void PixelStore::Release() {
    if (!data_) return;
    if (location_ == Location::ieFile)
        munmap(data_, size_);
    else if (mapped_)
        KeepMapping({data_, mapped_});
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

PixelStore PixelStore::Clone() const {
    return Clone(location_);
}

// Pooled memory without zeroing is acceptable here because memcpy overwrites every byte of the
// copy.
PixelStore PixelStore::Clone(Location location) const {
    PixelStore copy = ForOverwrite(size_, location);
    if (size_) std::memcpy(copy.data_, data_, size_);
    return copy;
}

// Shape runs first, so an invalid or oversized canvas throws before any memory is reserved.
Raster::Raster(int width, int height, PixelFormat format, Location location) {
    Shape(width, height, format);
    pixels_ = PixelStore(rowBytes_ * static_cast<size_t>(height), location);
}

void Raster::Shape(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || format == PixelFormat::ieNull)
        throw ImageError("Invalid image size " + std::to_string(width) + " x " + std::to_string(height));
    // Every canvas any stage makes passes here: the last guard before memory.
    CheckCanvasSize(width, height, static_cast<double>(RowBytesFor(format, width)) / width);
    width_ = width;
    height_ = height;
    format_ = format;
    rowBytes_ = RowBytesFor(format, width);
}

Raster Raster::ForOverwrite(int width, int height, PixelFormat format, Location location) {
    Raster raster;
    raster.Shape(width, height, format);
    raster.pixels_ = PixelStore::ForOverwrite(raster.rowBytes_ * static_cast<size_t>(height), location);
    return raster;
}

// Both stores keep the source's locations through Clone(). An empty alpha store clones to an empty
// one.
Raster::Raster(const Raster& other)
    : palette(other.palette),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      rowBytes_(other.rowBytes_),
      pixels_(other.pixels_.Clone()),
      alpha_(other.alpha_.Clone()),
      alphaOpaque_(other.alphaOpaque_) {}

Raster& Raster::operator=(const Raster& other) {
    // Builds the copy first and then moves it in, so if cloning throws, *this is left as it was.
    if (this != &other) *this = Raster(other);
    return *this;
}

// Alpha is moved only when present, since an empty store has nothing to copy.
void Raster::MoveTo(Location location) {
    if (pixels_.Where() != location) pixels_ = pixels_.Clone(location);
    if (alpha_.Size() && alpha_.Where() != location) alpha_ = alpha_.Clone(location);
}

void Raster::CreateAlpha(uint8_t fill) {
    // The new store reads as zeros, so a fill of 0 skips the memset. Alpha always follows the
    // pixels' location.
    alpha_ = PixelStore(static_cast<size_t>(width_) * height_, pixels_.Where());
    if (fill) std::memset(alpha_.Data(), fill, alpha_.Size());
    // Only a fill of 255 marks the alpha as fully opaque.
    alphaOpaque_ = fill == 255;
}

void Raster::RemoveAlpha() {
    alpha_ = PixelStore();
    alphaOpaque_ = true;
}

void Raster::UpdateAlphaOpaqueFlag() {
    if (!HasAlpha()) {
        alphaOpaque_ = true;
        return;
    }
    const uint8_t* a = alpha_.Data();
    const size_t n = alpha_.Size();
    // Stops at the first byte that is not 255. Only a fully opaque plane reaches the true at the
    // end.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != 255) {
            alphaOpaque_ = false;
            return;
        }
    alphaOpaque_ = true;
}

RGB Raster::PixelRGB(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (format_) {
        case PixelFormat::ie1g: {
            // Bit 7 of each byte holds the leftmost of its eight pixels.
            const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            return {v, v, v};
        }
        case PixelFormat::ie8p: {
            const uint8_t i = row[x];
            // An index beyond the palette yields a default-constructed RGB instead of reading out
            // of range.
            return i < palette.size() ? palette[i] : RGB{};
        }
        case PixelFormat::ie8g:
            return {row[x], row[x], row[x]};
        // The sample is read in host byte order and only its high byte is kept: 0x12AB gives 0x12.
        case PixelFormat::ie16g: {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            const uint8_t b = static_cast<uint8_t>(v >> 8);
            return {b, b, b};
        }
        case PixelFormat::ie24RGB:
            // Bytes are stored blue, green, red; the fourth byte of ie32RGB is ignored here.
            return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        case PixelFormat::ie32RGB:
            return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
        case PixelFormat::ie48RGB: {
            uint16_t v[3];
            std::memcpy(v, row + 6 * x, 6);
            return {static_cast<uint8_t>(v[2] >> 8), static_cast<uint8_t>(v[1] >> 8), static_cast<uint8_t>(v[0] >> 8)};
        }
        case PixelFormat::ie32f: {
            float f;
            std::memcpy(&f, row + 4 * x, 4);
            // The value is clamped to 0..1 and rounded: 0.5 gives 0.5 * 255 + 0.5 = 128.
            const float c = f < 0 ? 0 : (f > 1 ? 1 : f);
            const uint8_t b = static_cast<uint8_t>(c * 255 + 0.5f);
            return {b, b, b};
        }
        default:
            return {};
    }
}

void Raster::SetPixelRGB(int x, int y, RGB c) {
    uint8_t* row = Row(y);
    switch (format_) {
        case PixelFormat::ie24RGB:
            row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
            break;
        case PixelFormat::ie32RGB:
            row[4 * x] = c.b, row[4 * x + 1] = c.g, row[4 * x + 2] = c.r;
            break;
        case PixelFormat::ie8g:
            row[x] = static_cast<uint8_t>(GreyLevel(c.r, c.g, c.b));
            break;
        case PixelFormat::ie1g:
            // Grey levels of 128 and above set the bit. The other pixels sharing the byte are left
            // untouched.
            if (GreyLevel(c.r, c.g, c.b) >= 128)
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            else
                row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            break;
        default:
            // Palette, 16-bit, float, 48-bit, CMYK and Lab rasters cannot be written through this
            // call.
            throw ImageError("SetPixelRGB: unsupported pixel format");
    }
}

}  // namespace mirovane
