#pragma once
// Raster: a width x height block of pixels in one pixel format, with an
// optional 8-bit alpha plane. Pixels live in memory or in an unlinked
// temporary file mapped into memory (Location); the choice never changes a
// pixel value. Rows are packed without padding:
//   ie1g    1 bit per pixel, most significant bit first, 1 = white, 0 = black
//   ie8p    1 byte palette index (palette holds up to 256 RGB entries)
//   ie8g    1 byte grey
//   ie16g   1 uint16_t grey (native byte order)
//   ie24RGB 3 bytes: blue, green, red
//   ie32f   1 float grey 0..1
//   ie48RGB 3 uint16_t: blue, green, red
//   ie32RGB 4 bytes: blue, green, red, spare (left alone by the operations)
// Alpha: 0 transparent, 255 opaque; AlphaFullyOpaque() caches "all 255".

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mirovane {

// The numbering is part of the conversion rule (highest accepted format wins).
enum class PixelFormat : int {
    ieNull = 0,
    ie1g = 1,
    ie8p = 2,
    ie8g = 3,
    ie16g = 4,
    ie24RGB = 5,
    ie32f = 6,
    ieCMYK = 7,
    ie48RGB = 8,
    ieCIELab = 9,
    ie32RGB = 10,
};

enum class Location { ieMemory, ieFile };

struct RGB {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RGB&) const = default;
};

// Bytes needed for one row of `width` pixels in `format`.
size_t RowBytesFor(PixelFormat format, int width);

// Contiguous pixel bytes on the heap or in a mapped temporary file. The file
// is unlinked as soon as it is created, so it disappears with the process,
// however the process ends. Move-only; Clone() makes a deep copy.
class PixelStore {
public:
    PixelStore() = default;
    PixelStore(size_t bytes, Location location);  // zero-filled
    // Contents undefined: for a caller that writes every byte before it reads any.
    static PixelStore ForOverwrite(size_t bytes, Location location);
    PixelStore(PixelStore&& other) noexcept;
    PixelStore& operator=(PixelStore&& other) noexcept;
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;
    ~PixelStore();

    PixelStore Clone() const;
    PixelStore Clone(Location location) const;

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    Location Where() const { return location_; }

private:
    void Release();
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // length of the anonymous mapping holding the bytes, if any
    Location location_ = Location::ieMemory;
};

class Raster {
public:
    Raster() = default;
    // A zero-filled raster (black, or palette index 0). Throws ImageError when
    // the size is not positive or the pixels cannot be stored.
    Raster(int width, int height, PixelFormat format, Location location = Location::ieMemory);
    // Pixels undefined (no alpha): for a decoder or filter that writes every
    // row whole before anything reads it. Saves clearing a large picture.
    static Raster ForOverwrite(int width, int height, PixelFormat format, Location location = Location::ieMemory);
    Raster(const Raster& other);  // deep copy, same location
    Raster& operator=(const Raster& other);
    Raster(Raster&&) noexcept = default;
    Raster& operator=(Raster&&) noexcept = default;

    bool Empty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    Location Where() const { return pixels_.Where(); }
    size_t RowBytes() const { return rowBytes_; }

    uint8_t* Row(int y) { return pixels_.Data() + static_cast<size_t>(y) * rowBytes_; }
    const uint8_t* Row(int y) const { return pixels_.Data() + static_cast<size_t>(y) * rowBytes_; }
    uint8_t* Data() { return pixels_.Data(); }
    const uint8_t* Data() const { return pixels_.Data(); }

    // Moves the pixels (and alpha) to the other storage; values stay the same.
    void MoveTo(Location location);

    // Palette of an ie8p raster (other formats ignore it).
    std::vector<RGB> palette;

    // Alpha plane.
    bool HasAlpha() const { return alpha_.Size() != 0; }
    uint8_t* AlphaRow(int y) { return alpha_.Data() + static_cast<size_t>(y) * width_; }
    const uint8_t* AlphaRow(int y) const { return alpha_.Data() + static_cast<size_t>(y) * width_; }
    void CreateAlpha(uint8_t fill = 255);  // replaces any existing plane
    void RemoveAlpha();
    // True without a plane, or when the plane is flagged fully opaque.
    bool AlphaFullyOpaque() const { return !HasAlpha() || alphaOpaque_; }
    void SetAlphaFullyOpaque(bool opaque) { alphaOpaque_ = opaque; }
    // Recomputes the flag from the plane's values.
    void UpdateAlphaOpaqueFlag();

    // Single-pixel access for tests and slow paths; any format, as RGB.
    RGB PixelRGB(int x, int y) const;
    void SetPixelRGB(int x, int y, RGB c);  // ie24RGB, ie32RGB, ie8g, ie1g only

private:
    // Checks and takes the size and format; the pixels are the caller's.
    void Shape(int width, int height, PixelFormat format);

    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormat::ieNull;
    size_t rowBytes_ = 0;
    PixelStore pixels_;
    PixelStore alpha_;
    bool alphaOpaque_ = true;
};

// Converts the raster to `target` (among ie1g, ie8p, ie8g, ie16g, ie24RGB,
// ie48RGB, ie32RGB, ie32f). Alpha is kept. Grey from colour uses GreyLevel;
// 1-bit from anything uses a threshold at 128 (the colour-depth stage has its
// own dither); 8p from colour builds an exact palette when the colours fit in
// 256, else quantises.
void ConvertToFormat(Raster& raster, PixelFormat target);

// The rule every operation applies first: when the raster's format is not in
// `accepted`, convert it to the first accepted format of its preference list,
// else to the accepted format with the highest number.
void EnsureFormat(Raster& raster, std::initializer_list<PixelFormat> accepted);

// Only a 1-bit raster is touched: it becomes ie24RGB black and white.
void ConvertTo24Bit(Raster& raster);

}  // namespace mirovane
