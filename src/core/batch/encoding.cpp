// The two encoding stages of a run: the encoder parameters a processed image
// carries to Save, and the conversion to the chosen colour depth.

#include "core/batch/encoding.h"

#include <algorithm>

#include "core/codecs/image_io.h"
#include "core/common/color.h"
#include "core/common/numbers.h"
#include "core/imageops/raster/quantize.h"
#include "core/settings/settings.h"

namespace mirovane {

namespace {

TiffCompression TiffCompressionFrom(const std::string& text) {
    if (text == "Uncompressed") return TiffCompression::None;
    if (text == "Packbits") return TiffCompression::PackBits;
    if (text == "G3") return TiffCompression::G3;
    if (text == "G4") return TiffCompression::G4;
    if (text == "Huffman") return TiffCompression::CCITT1D;
    if (text == "JPEG") return TiffCompression::JPEG;
    if (text == "Deflate") return TiffCompression::Deflate;
    return TiffCompression::LZW;
}

// Alpha 0 for every pixel whose colour is exactly `color`; the plane is only
// created when some pixel matches, so an image without that colour keeps
// writing as fully opaque.
void MakeColorTransparent(Raster& raster, TColor color) {
    if (raster.Empty()) return;
    const RGB target{ColorRed(color), ColorGreen(color), ColorBlue(color)};
    const PixelFormat format = raster.Format();
    const int bpp = format == PixelFormat::ie24RGB ? 3 : format == PixelFormat::ie32RGB ? 4 : 0;
    bool any = false;
    for (int y = 0; y < raster.Height(); ++y) {
        const uint8_t* p = raster.Row(y);
        for (int x = 0; x < raster.Width(); ++x) {
            const bool match =
                bpp ? (p[x * bpp] == target.b && p[x * bpp + 1] == target.g && p[x * bpp + 2] == target.r)
                    : raster.PixelRGB(x, y) == target;
            if (!match) continue;
            if (!raster.HasAlpha()) raster.CreateAlpha(255);
            raster.AlphaRow(y)[x] = 0;
            any = true;
        }
    }
    if (any) raster.SetAlphaFullyOpaque(false);
}

void ReduceColors(Raster& raster, int colors) {
    if (raster.Format() != PixelFormat::ie24RGB) ConvertToFormat(raster, PixelFormat::ie24RGB);
    const PaletteImage reduced = QuantizeColors(raster, colors);
    const int width = raster.Width();
    for (int y = 0; y < raster.Height(); ++y) {
        uint8_t* p = raster.Row(y);
        const uint8_t* index = reduced.indices.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, p += 3) {
            const RGB& c = reduced.palette[index[x]];
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    }
}

// Grey (the effect or "Gray Level") wins; the other named spaces pick the
// JPEG colour space, and the JPEG 2000 one where it has a match. "As Is" and
// any other text keep what the file was loaded with.
void SetColorSpaces(IOParams& params, const Settings& settings) {
    const std::string space = settings.SettingText("ColorSpace");
    if (settings.SettingChecked("grayscale") || space == "Gray Level") {
        params.jpegColorSpace = JpegColorSpace::Gray;
        params.jp2ColorSpace = Jp2ColorSpace::Gray;
    } else if (space == "RGB") {
        params.jpegColorSpace = JpegColorSpace::RGB;
        params.jp2ColorSpace = Jp2ColorSpace::RGB;
    } else if (space == "YCbCr") {
        params.jpegColorSpace = JpegColorSpace::YCbCr;
        params.jp2ColorSpace = Jp2ColorSpace::YCbCr;
    } else if (space == "CMYK") {
        params.jpegColorSpace = JpegColorSpace::CMYK;
    } else if (space == "YCbCrK") {
        params.jpegColorSpace = JpegColorSpace::YCbCrK;
    }
}

}  // namespace

void ApplyImageProperties(WorkImage& image, const Settings& settings, int sourceQuality) {
    IOParams& params = image.params;

    SetColorSpaces(params, settings);

    const int quality = settings.SettingInteger("jpgquality");
    params.jpegQuality = quality == 100 ? sourceQuality : quality;

    params.jpegProgressive = settings.SettingChecked("jpegprogressive");
    params.jpegOptimalHuffman = settings.SettingChecked("jpeghuffman");
    params.jpegSmoothing = settings.SettingInteger("jpegsmoothing");

    params.jp2Rate = quality / 100.0;
    params.lossyQuality = quality;

    params.pngInterlaced = true;
    // Quality in tenths, halves to even, one lower; zlib knows -1..9 only.
    params.pngCompression = std::clamp(static_cast<int>(Round(quality / 10.0)) - 1, -1, 9);

    params.tiffCompression = TiffCompressionFrom(settings.SettingText("tiffcompression"));
    params.tiffJpegQuality = quality;

    if (settings.SettingChecked("backgroundcoloruse")) {
        const TColor color = HexToColor(settings.SettingText("backgroundcolor"));
        params.gifTransparent = true;
        params.gifTransparentColor = color;
        params.pngBackground = color;
        MakeColorTransparent(image.raster(), color);
    } else {
        params.gifTransparent = false;
    }

    params.bmpCompression = BmpCompression::RLE;
}

void ApplyColorDepth(WorkImage& image, const Settings& settings) {
    const std::string depth = settings.SettingText("colordepth");
    Raster& raster = image.raster();
    IOParams& params = image.params;
    if (depth == "1 Bit" || depth == "2 Bits") {
        DitherToBlackAndWhite(raster);
        params.bitsPerSample = depth == "1 Bit" ? 1 : 2;
        params.samplesPerPixel = 1;
    } else if (depth == "4 Bits" || depth == "8 Bits") {
        // The raster keeps 24-bit pixels holding only palette colours; the
        // encoder builds its palette at the bits per sample set here.
        ReduceColors(raster, depth == "4 Bits" ? 16 : 256);
        params.bitsPerSample = depth == "4 Bits" ? 4 : 8;
        params.samplesPerPixel = 1;
    } else {
        if (raster.Format() != PixelFormat::ie24RGB) ConvertToFormat(raster, PixelFormat::ie24RGB);
        params.bitsPerSample = 8;
        params.samplesPerPixel = 3;
    }
}

FileFormat OutputFormatFor(const std::string& outputName, const WorkImage& image) {
    const FileFormat byName = FormatFromExtension(outputName);
    if (byName != FileFormat::Unknown) return byName;
    if (image.params.fileFormat != FileFormat::Unknown) return image.params.fileFormat;
    return FileFormat::JPEG;
}

}  // namespace mirovane
