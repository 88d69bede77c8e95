#pragma once
// The bounds every new picture is held to, whether a decoder reads it from a
// header or a stage grows a canvas: a pixel count and a memory budget. Both
// are checked before any pixel memory is taken, so a hostile file or setting
// gets a clear ImageError instead of gigabytes of allocation.

#include <cstdint>
#include <string>

namespace mirovane {

// Largest width x height accepted (default 250 000 000 pixels).
void SetMaxImagePixels(uint64_t pixels);
uint64_t MaxImagePixels();

// Most bytes one picture may need while it is made (default 1 GiB).
void SetMemoryBudget(uint64_t bytes);
uint64_t MemoryBudget();

// Empty when a width x height picture needing `bytesPerPixel` bytes per
// pixel (everything held at once: pixels, alpha, working buffers) fits both
// limits; otherwise the reason it does not.
std::string CanvasSizeProblem(int64_t width, int64_t height, double bytesPerPixel);

// Raises ImageError with that reason.
void CheckCanvasSize(int64_t width, int64_t height, double bytesPerPixel);

}  // namespace mirovane
