// Writes the fuzzers' seed corpora: small valid files of every format and
// option the writers know, the hostile shapes the readers must refuse, and a
// profile. Usage: make_fuzz_seeds <folder>; one subfolder per fuzzer.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/batch/zip_originals.h"
#include "core/codecs/image_io.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "support/hostile_files.h"
#include "support/temp_folder.h"

using namespace mirovane;
using namespace mirovane::testing;
namespace fs = std::filesystem;

namespace {

// Channel values come from x*16, y*16 and x^y; at the 16 x 12 size Save uses, the largest, 15*16,
// is 240 and fits a byte. With alpha, every pixel is opaque except the top-left one, and the
// raster is flagged as not fully opaque.
WorkImage Picture(int w, int h, bool alpha) {
    WorkImage image;
    Raster r(w, h, PixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetPixelRGB(x, y,
                          {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), static_cast<uint8_t>(x ^ y)});
    if (alpha) {
        r.CreateAlpha(255);
        r.AlphaRow(0)[0] = 0;
        r.SetAlphaFullyOpaque(false);
    }
    image.raster() = std::move(r);
    return image;
}

// The optional callback edits the IOParams before writing, so one helper covers each writer
// option; FileFormat::Unknown is passed on every call.
void Save(const fs::path& file, const std::function<void(IOParams&)>& set = nullptr, bool alpha = false) {
    WorkImage image = Picture(16, 12, alpha);
    if (set) set(image.params);
    SaveImage(file.string(), image, FileFormat::Unknown);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the seed folder, is accepted; anything else prints usage and exits
    // with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // Every subfolder is created before any file is written into it, one per fuzzer.
    for (const char* name :
         {"jpeg", "png", "tiff", "gif", "bmp", "jp2", "webp", "heif", "avif", "metadata", "profile", "zip"})
        fs::create_directories(root / name);

    Save(root / "jpeg/baseline.jpg");
    Save(root / "jpeg/progressive.jpg", [](IOParams& p) { p.jpegProgressive = true; });
    WriteBytes(root / "jpeg/grey.jpg", SmallJpeg(16, 16, true, false));
    WriteBytes(root / "jpeg/scans.jpg", JpegWithScans(8, 8, 40));
    // A JPEG claiming 5000 x 5000, 25,000,000 pixels, is past the 16,000,000-pixel cap the fuzz
    // harnesses set, so its reader must refuse it.
    WriteBytes(root / "jpeg/claim.jpg", JpegClaiming(5000, 5000, true));

    Save(root / "png/plain.png");
    Save(
        root / "png/interlaced.png", [](IOParams& p) { p.pngInterlaced = true; }, true);
    WriteBytes(root / "png/deep.png", ZeroPng(8, 8, 16, 6));
    WriteBytes(root / "png/claim.png", PngClaiming(5000, 3000, 50));

    Save(
        root / "tiff/lzw.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::LZW; }, true);
    Save(root / "tiff/g4.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::G4; });
    Save(root / "tiff/packbits.tif", [](IOParams& p) { p.tiffCompression = TiffCompression::PackBits; });
    WriteBytes(root / "tiff/alias.tif", TiffWithAliasedStrips(64, 40));

    Save(root / "gif/plain.gif", nullptr, true);
    WriteBytes(root / "gif/screen.gif", GifWithHugeScreen(300, 200));

    Save(root / "bmp/plain.bmp");
    // The comma operator sets three fields in one statement: 8 bits, 1 sample per pixel and RLE
    // compression.
    Save(root / "bmp/rle.bmp",
         [](IOParams& p) { p.bitsPerSample = 8, p.samplesPerPixel = 1, p.bmpCompression = BmpCompression::RLE; });
    WriteBytes(root / "bmp/end.bmp", RleBmpEndingAtOnce(40, 30));

    Save(root / "jp2/plain.jp2", [](IOParams& p) { p.jp2Rate = 0.5; });

    Save(root / "webp/plain.webp");
    Save(root / "webp/alpha.webp", nullptr, true);
    Save(root / "heif/plain.heic");
    WriteBytes(root / "heif/grid.heic", HeifGrid(SmallHeif(16, 16, false), 16, 16, 2, 2, 32, 32));
    Save(root / "avif/plain.avif");
    WriteBytes(root / "avif/grid.avif", HeifGrid(SmallHeif(16, 16, true), 16, 16, 2, 2, 32, 32));

    // An archive Zip Originals made, to be added to.
    {
        const fs::path photo = root / "zip/photo.jpg";
        // The photo exists only to be zipped and is removed afterwards, so the folder keeps the
        // archive alone.
        Save(photo);
        ZipFiles({photo.string()}, (root / "zip/originals.zip").string());
        fs::remove(photo);
    }

    // EXIF as a JPEG's APP1 body (after the byte that names APP1): write
    // one, then cut the segment out. Blocks taken from real photographs
    // (EXIF, IPTC, XMP, ICC) are kept in fuzz/seeds/metadata.
    {
        WorkImage image = Picture(16, 12, false);
        image.params.dpiX = image.params.dpiY = 300;
        const fs::path tmp = root / "metadata/with-exif.jpg";
        SaveImage(tmp.string(), image, FileFormat::JPEG);
        const auto bytes = ReadBytes<Bytes>(tmp);
        fs::remove(tmp);
        // The scan starts past the two-byte JPEG start marker and stops at the first APP1 marker;
        // i + 4 < size keeps the two length bytes in range.
        for (size_t i = 2; i + 4 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xE1) {
                // The big-endian length counts its own two bytes but not the marker, so the body
                // runs from i+4 to i+2+length; a length of 16 gives 14 body bytes.
                const size_t length = static_cast<size_t>(bytes[i + 2] << 8 | bytes[i + 3]);
                Bytes segment = {1};
                segment.insert(segment.end(), bytes.begin() + static_cast<long>(i + 4),
                               bytes.begin() + static_cast<long>(i + 2 + length));
                WriteBytes(root / "metadata/exif.bin", segment);
                break;
            }
        // A bare little-endian TIFF header, II, 42 and a first-IFD offset of 8, with nothing after
        // it, under the same one-byte prefix as exif.bin.
        WriteBytes(root / "metadata/tiff-header.bin", Bytes{1, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0});
    }

    // The profile seed is the text of a default-constructed Settings.
    WriteBytes(root / "profile/defaults.xml", ProfileText(Settings()));
    return 0;
}
