/*
 * Holds the process-wide pixel-count and memory limits in atomics, so they can be set and read
 * from different threads without a lock. It turns a proposed width, height and bytes per pixel
 * into a readable reason when either limit is broken; CheckCanvasSize throws that reason and
 * otherwise returns quietly.
 */
#include "core/imageops/raster/limits.h"

#include <atomic>
#include <limits>

#include "core/common/errors.h"

namespace mirovane {

namespace {

std::atomic<uint64_t> gMaxImagePixels{250'000'000};
std::atomic<uint64_t> gMemoryBudget{uint64_t{1} << 30};

std::string Megabytes(double bytes) {
    // Rounds to the nearest mebibyte: 1.5 * 2^20 bytes gives "2 MB".
    return std::to_string(static_cast<uint64_t>(bytes / (1 << 20) + 0.5)) + " MB";
}

}  // namespace

void SetMaxImagePixels(uint64_t pixels) {
    gMaxImagePixels = pixels;
}

uint64_t MaxImagePixels() {
    return gMaxImagePixels;
}

void SetMemoryBudget(uint64_t bytes) {
    gMemoryBudget = bytes;
}

uint64_t MemoryBudget() {
    return gMemoryBudget;
}

std::string CanvasSizeProblem(int64_t width, int64_t height, double bytesPerPixel) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // The checks run in order: non-positive sides first, then the pixel count, then memory.
    if (width <= 0 || height <= 0) return "invalid image size " + size;
    // Both sides are already known to be positive, and they are capped at int range before the
    // product is taken. The unsigned 64-bit product therefore stays below 2^62 and cannot wrap.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max() ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MaxImagePixels())
        return "image of " + size + " pixels is larger than the limit of " + std::to_string(MaxImagePixels()) +
               " pixels";
    // Working in double keeps a large bytesPerPixel from overflowing; 10000 x 10000 at 4 bytes is
    // 400 000 000 bytes, under the default 1 GiB.
    const double bytes = static_cast<double>(width) * static_cast<double>(height) * bytesPerPixel;
    if (bytes > static_cast<double>(MemoryBudget()))
        return "image of " + size + " pixels would need " + Megabytes(bytes) + " of memory, more than the budget of " +
               Megabytes(static_cast<double>(MemoryBudget()));
    return {};
}

void CheckCanvasSize(int64_t width, int64_t height, double bytesPerPixel) {
    const std::string problem = CanvasSizeProblem(width, height, bytesPerPixel);
    if (!problem.empty()) throw ImageError(problem);
}

}  // namespace mirovane
