#pragma once
// WorkImage: the image a run or a preview works on (held by `workpic`), and
// the auxiliary canvas (`borderpic`). Both are image holders: a stack of
// layers whose layer 0 is the image itself, a background colour, the alpha
// flag of merges, and the parameters read with the file and written with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/color.h"
#include "core/imageops/raster/raster.h"

namespace mirovane {

enum class FileFormat { Unknown, JPEG, PNG, TIFF, GIF, BMP, JP2, WEBP, HEIF, AVIF };

enum class JpegColorSpace { RGB, Gray, YCbCr, CMYK, YCbCrK };
enum class Jp2ColorSpace { Gray, RGB, YCbCr };
enum class TiffCompression { None, CCITT1D, G3, G4, LZW, JPEG, PackBits, Deflate };
enum class BmpCompression { None, RLE };

// One IPTC dataset (record:dataset and its raw value bytes).
struct IptcRecord {
    uint8_t record = 2;
    uint8_t dataset = 0;
    std::string value;
    bool operator==(const IptcRecord&) const = default;
};

// A rational as an EXIF tag stores it.
struct ExifRational {
    int64_t numerator = 0, denominator = 0;
};

// The EXIF values a caption can show, as read. A missing tag, or one of the
// wrong type or count, leaves its field empty; the caption decides what a
// value that is there means.
struct ExifCaptionTags {
    std::optional<ExifRational> fNumber, focalLength, exposureTime;
    std::optional<int> exposureProgram;
    // Signed decimal degrees (south and west negative), when the position and
    // its parts are readable.
    std::optional<double> latitude, longitude;
    std::string userComment;  // raw bytes: the 8-byte character code, then the text
    std::string xpComment;    // raw bytes: UTF-16 little-endian
};

// The EXIF block as read from the file. `blob` is the TIFF-structured EXIF
// payload (what follows "Exif\0\0" in a JPEG APP1 segment); the other fields
// are the parts the program reads or changes. A writer starts from `blob`,
// then applies `orientation` (when > 0) and replaces the embedded thumbnail
// by `thumbnail` (JPEG bytes; empty removes it).
struct ExifInfo {
    bool present = false;
    std::vector<uint8_t> blob;
    int orientation = 0;             // 0: no tag
    std::string dateTimeOriginal;    // as stored, "YYYY:MM:DD HH:MM:SS" normally
    std::vector<uint8_t> thumbnail;  // JPEG bytes of the embedded thumbnail
    ExifCaptionTags captionTags;     // read only; the writer uses the blob
};

// Input/output parameters: filled by Load, changed by the encoding stages and
// the run driver, read by Save.
struct IOParams {
    FileFormat fileFormat = FileFormat::Unknown;  // format the image was loaded from
    int dpiX = 0, dpiY = 0;                       // 0 when the file states none
    // The picture's size in the file when the loader decoded a reduced copy
    // (shrink-on-load); 0 x 0 when the raster is the file's full size.
    int shrunkFromWidth = 0, shrunkFromHeight = 0;

    ExifInfo exif;
    std::vector<IptcRecord> iptc;
    std::string comment;  // a JPEG's comment segment or a PNG's "Comment" text, as read
    std::string xmp;      // the XMP packet as stored (keywords, ratings, captions)
    // The embedded colour profile, kept only where loading left the pixels in
    // its colour space (an sRGB profile, or one that could not be applied);
    // pixels converted to sRGB carry none.
    std::vector<uint8_t> iccProfile;

    // JPEG
    int jpegQuality = 75;
    bool jpegProgressive = false;
    bool jpegOptimalHuffman = false;
    int jpegSmoothing = 0;
    JpegColorSpace jpegColorSpace = JpegColorSpace::YCbCr;
    // JPEG 2000
    double jp2Rate = 1.0;  // target size as a fraction of the uncompressed size
    Jp2ColorSpace jp2ColorSpace = Jp2ColorSpace::RGB;
    // PNG
    bool pngInterlaced = false;
    int pngCompression = -1;  // zlib level, -1 = zlib's default
    std::optional<TColor> pngBackground;
    // GIF
    bool gifTransparent = false;
    TColor gifTransparentColor = kBlack;
    // TIFF
    TiffCompression tiffCompression = TiffCompression::PackBits;
    int tiffJpegQuality = 75;
    // WebP, HEIF and AVIF
    int lossyQuality = 75;
    // BMP
    BmpCompression bmpCompression = BmpCompression::None;
    // Pixel layout to write: 1, 2, 4 or 8 bits x 1 sample (palette or
    // black/white), or 8 bits x 3 samples (true colour). 0 = as the raster is.
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
};

// TIEImageLayer: one layer of a holder.
struct Layer {
    Raster bitmap;
    int posX = 0, posY = 0;
    double opacity = 1.0;
    int transparency = 255;
    double rotate = 0.0;
    double rotateCenterX = 0.5, rotateCenterY = 0.5;
    bool visible = true;
};

class WorkImage {
public:
    WorkImage() : layers(1) {}

    // The image itself: layer 0's raster.
    Raster& raster() { return layers[0].bitmap; }
    const Raster& raster() const { return layers[0].bitmap; }
    bool Empty() const { return layers[0].bitmap.Empty(); }
    int Width() const { return raster().Width(); }
    int Height() const { return raster().Height(); }

    // The raster of the current layer (what raster operations act on).
    Raster& current() { return layers[currentLayer].bitmap; }

    // Back to a single empty layer with default parameters; the holder's
    // Background, EnableAlphaChannel and storage choice are kept.
    void Clear();
    // Clear(), and the merge state back to a new holder's (EnableAlphaChannel
    // set): what one row's stages left on a holder never reaches the next.
    void Reset();

    std::vector<Layer> layers;
    int currentLayer = 0;
    TColor background = kWhite;
    bool enableAlphaChannel = true;
    Location location = Location::ieMemory;  // where new rasters are stored
    IOParams params;
};

}  // namespace mirovane
