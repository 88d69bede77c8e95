// JPEG through libjpeg-turbo. Fatal errors leave libjpeg's error_exit by a
// jump to the guarded call in progress (c_boundary.h). Warnings stay quiet,
// except those about missing or corrupt scan data, which make the file count
// as damaged: a cut file must not pass for a picture with a grey lower half.
// A stop request is seen between scanlines and, inside libjpeg's long passes,
// by its progress monitor.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/codecs/c_boundary.h"
#include "core/codecs/codec.h"
#include "core/codecs/color_management.h"
#include "core/codecs/image_io.h"
#include "core/codecs/metadata.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imageops/raster/dct_scale.h"

namespace mirovane::codecs {

namespace {

struct JpegError {
    std::string message;
};

struct ErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg sees only this part
    JumpTarget target;
};

ErrorManager& ManagerOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ManagerOf(cinfo).target.Fail(text);
}

bool CorruptData(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        if (CorruptData(cinfo->err->msg_code)) ErrorExit(cinfo);
        cinfo->err->num_warnings++;
    }
}

// Real progressive files have about ten scans; each scan is a pass over the
// whole coefficient buffer, so thousands of tiny scans cost minutes.
constexpr int kMaxScans = 500;

// How much of the file a read takes: a whole-picture decode reads large
// blocks (see FileSource), a look at the header small ones.
constexpr size_t kDecodeReadBuffer = 256 * 1024;
constexpr size_t kHeaderReadBuffer = 4 * 1024;

// Called by libjpeg throughout its long passes (the scans of a progressive
// file, the Huffman optimisation of an encode).
void Progress(j_common_ptr cinfo) {
    JumpTarget& target = ManagerOf(cinfo).target;
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        char text[64];
        std::snprintf(text, sizeof text, "more than %d scans", kMaxScans);
        target.Fail(text);
    }
    if (StopRequested()) target.Stop();
}

void OutputMessage(j_common_ptr) {}

void InstallErrors(ErrorManager& err, jpeg_progress_mgr& progress) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    progress.progress_monitor = Progress;
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    Decompressor() {
        cinfo.err = &err.pub;
        InstallErrors(err, progress);
        (*this)([&] { jpeg_create_decompress(&cinfo); });
        cinfo.progress = &progress;
        // libjpeg's own allocations stop at the budget too (it has no
        // backing store, so a larger request fails).
        cinfo.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(MemoryBudget(), LONG_MAX));
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    // Runs libjpeg calls on this object (see Guarded).
    template <typename Call>
    auto operator()(const Call& call) -> decltype(call()) {
        return Guarded<JpegError>(err.target, call);
    }
};

struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    Compressor() {
        cinfo.err = &err.pub;
        InstallErrors(err, progress);
        (*this)([&] { jpeg_create_compress(&cinfo); });
        cinfo.progress = &progress;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    // Runs libjpeg calls on this object (see Guarded).
    template <typename Call>
    auto operator()(const Call& call) -> decltype(call()) {
        return Guarded<JpegError>(err.target, call);
    }
};

// Compressed bytes into a vector we own. (libjpeg's own memory destination
// frees the buffer it handed out whenever it grows and names the new one
// only at the end, so an encode stopped half-way leaves a freed pointer.)
struct VectorDestination {
    jpeg_destination_mgr pub{};  // first, so libjpeg's pointer leads back here
    std::vector<uint8_t>* bytes = nullptr;

    static VectorDestination& Of(j_compress_ptr cinfo) { return *reinterpret_cast<VectorDestination*>(cinfo->dest); }
    // Makes room for `size` bytes in all, the ones written so far kept.
    static void Grow(j_compress_ptr cinfo, size_t size) {
        VectorDestination& d = Of(cinfo);
        const size_t used = d.bytes->size() - d.pub.free_in_buffer;
        bool grown = true;
        try {
            d.bytes->resize(size);
        } catch (const std::bad_alloc&) {
            grown = false;  // no exception may cross libjpeg: it leaves by its own error exit
        }
        if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        d.pub.next_output_byte = d.bytes->data() + used;
        d.pub.free_in_buffer = d.bytes->size() - used;
    }
    static void Init(j_compress_ptr cinfo) {
        Of(cinfo).bytes->clear();
        Grow(cinfo, 64 * 1024);
    }
    static boolean Empty(j_compress_ptr cinfo) {
        Grow(cinfo, 2 * Of(cinfo).bytes->size());
        return TRUE;
    }
    static void Term(j_compress_ptr cinfo) {
        VectorDestination& d = Of(cinfo);
        d.bytes->resize(d.bytes->size() - d.pub.free_in_buffer);
    }

    explicit VectorDestination(std::vector<uint8_t>& out) : bytes(&out) {
        pub.init_destination = Init;
        pub.empty_output_buffer = Empty;
        pub.term_destination = Term;
    }
};
static_assert(std::is_standard_layout_v<VectorDestination>);

// Compressed bytes from a file, read in blocks of our size. libjpeg-turbo's
// fast Huffman decoder runs only while a few kilobytes are buffered; with
// the 4 KB blocks of libjpeg's own file source, most of a photo went
// through the slow one.
struct FileSource {
    jpeg_source_mgr pub{};  // first, so libjpeg's pointer leads back here
    FILE* file;
    std::vector<JOCTET> buffer;
    bool startOfFile = true;

    static FileSource& Of(j_decompress_ptr cinfo) { return *reinterpret_cast<FileSource*>(cinfo->src); }
    static void Init(j_decompress_ptr cinfo) { Of(cinfo).startOfFile = true; }
    static boolean Fill(j_decompress_ptr cinfo) {
        FileSource& s = Of(cinfo);
        size_t n = std::fread(s.buffer.data(), 1, s.buffer.size(), s.file);
        if (n == 0) {
            if (s.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
            WARNMS(cinfo, JWRN_JPEG_EOF);  // a cut file: damaged (EmitMessage)
            s.buffer[0] = 0xFF;
            s.buffer[1] = JPEG_EOI;
            n = 2;
        }
        s.pub.next_input_byte = s.buffer.data();
        s.pub.bytes_in_buffer = n;
        s.startOfFile = false;
        return TRUE;
    }
    static void Skip(j_decompress_ptr cinfo, long count) {
        if (count <= 0) return;
        FileSource& s = Of(cinfo);
        while (static_cast<size_t>(count) > s.pub.bytes_in_buffer) {
            count -= static_cast<long>(s.pub.bytes_in_buffer);
            Fill(cinfo);
        }
        s.pub.next_input_byte += count;
        s.pub.bytes_in_buffer -= static_cast<size_t>(count);
    }
    static void Term(j_decompress_ptr) {}

    FileSource(FILE* f, size_t bufferSize) : file(f), buffer(bufferSize) {
        pub.init_source = Init;
        pub.fill_input_buffer = Fill;
        pub.skip_input_data = Skip;
        pub.resync_to_restart = jpeg_resync_to_restart;
        pub.term_source = Term;
    }
};
static_assert(std::is_standard_layout_v<FileSource>);

JpegColorSpace ColorSpaceOf(J_COLOR_SPACE cs) {
    switch (cs) {
        case JCS_GRAYSCALE:
            return JpegColorSpace::Gray;
        case JCS_RGB:
            return JpegColorSpace::RGB;
        case JCS_CMYK:
            return JpegColorSpace::CMYK;
        case JCS_YCCK:
            return JpegColorSpace::YCbCrK;
        default:
            return JpegColorSpace::YCbCr;
    }
}

// libjpeg keeps every APP1 (EXIF) and APP2 (ICC) segment it is asked to
// keep, each up to 64 kB, however many a file holds. Before the header is
// read, the segments up to the first scan are counted: together they must fit
// the metadata bound. Leaves `f` at its start.
void CheckKeptSegments(const std::string& path, FILE* f) {
    uint64_t kept = 0;
    int c = std::getc(f);
    if (c == 0xFF && std::getc(f) == 0xD8) {
        for (;;) {
            while ((c = std::getc(f)) != EOF && c != 0xFF) {
            }
            while (c == 0xFF) c = std::getc(f);
            if (c == EOF || c == 0xDA || c == 0xD9) break;
            if ((c >= 0xD0 && c <= 0xD7) || c == 0x01) continue;
            const int high = std::getc(f), low = std::getc(f);
            if (low == EOF) break;
            const int length = (high << 8) | low;
            if (c == JPEG_APP0 + 1 || c == JPEG_APP0 + 2) kept += length;
            if (length < 2 || std::fseek(f, length - 2, SEEK_CUR) != 0) break;
        }
    }
    std::rewind(f);
    CheckMetadataSize(path, "EXIF and ICC segments", kept);
}

// Reads from `source` once its file's kept segments are known to be bounded.
void AttachFile(Decompressor& d, const std::string& path, FileSource& source) {
    CheckKeptSegments(path, source.file);
    d.cinfo.src = &source.pub;
}

// Asks libjpeg to keep the APP1 segments, where EXIF lives, and reads the
// header. Segments after the first scan are not kept: nothing reads them.
void ReadHeader(Decompressor& d, bool keepExif) {
    d([&] {
        if (keepExif) jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&d.cinfo, TRUE);
        jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0);
    });
}

// True for a progressive (or otherwise multi-scan) file; call after the header.
bool MultiScan(Decompressor& d) {
    return d([&] { return jpeg_has_multiple_scans(&d.cinfo) != 0; });
}

// The resolution of the first EXIF APP1 segment kept by KeepExifSegments.
bool ExifDensity(const jpeg_decompress_struct& cinfo, IOParams& params) {
    static const uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length <= sizeof kExifHeader ||
            std::memcmp(m->data, kExifHeader, sizeof kExifHeader) != 0)
            continue;
        return ExifResolution(
            std::span<const uint8_t>(m->data + sizeof kExifHeader, m->data_length - sizeof kExifHeader), params.dpiX,
            params.dpiY);
    }
    return false;
}

bool JfifDensity(const jpeg_decompress_struct& cinfo, IOParams& params) {
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0) return false;
    if (cinfo.density_unit == 1) {
        params.dpiX = cinfo.X_density;
        params.dpiY = cinfo.Y_density;
        return true;
    }
    if (cinfo.density_unit == 2) {
        params.dpiX = static_cast<int>(std::lround(cinfo.X_density * 2.54));
        params.dpiY = static_cast<int>(std::lround(cinfo.Y_density * 2.54));
        return true;
    }
    return false;  // unit 0: an aspect ratio only
}

// The JFIF density wins; files without one (Adobe RGB and CMYK files, camera
// files whose JFIF states only an aspect ratio) may state it in EXIF.
void HeaderParams(Decompressor& d, IOParams& params) {
    params.jpegColorSpace = ColorSpaceOf(d.cinfo.jpeg_color_space);
    params.jpegProgressive = MultiScan(d);
    if (!JfifDensity(d.cinfo, params)) ExifDensity(d.cinfo, params);
}

// Before any pixel memory: every block of every component needs at least one
// bit of Huffman-coded data, and the decode (output raster, plus the whole
// coefficient buffer of a multi-scan file) must fit the memory budget.
void CheckJpegBounds(const jpeg_decompress_struct& cinfo, bool multiScan, const std::string& path, uint64_t dataBytes,
                     int outBytes) {
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += static_cast<uint64_t>(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    if (!cinfo.arith_code) CheckDataSize(path, dataBytes, blocks / 8);
    const double pixels = static_cast<double>(cinfo.image_width) * cinfo.image_height;
    const double coefficients = multiScan ? blocks * sizeof(JBLOCK) : 0.0;
    const double output = static_cast<double>(cinfo.output_width) * cinfo.output_height * outBytes;
    CheckImageSize(path, cinfo.image_width, cinfo.image_height, (output + coefficients) / pixels);
}

// A progressive file whose scans never gave a component its DC values
// decodes as flat grey: its scan data is missing.
void RequireScanData(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.coef_bits[c][0] < 0) throw JpegError{"scan data missing"};
}

// Decodes from a source already attached to `d`, holding `dataBytes` bytes.
// With `minimumSize`, the decode is reduced by DCT scaling (1/8, 1/4 or 1/2)
// as far as it stays no smaller than the size that function asks for the
// picture's full size.
Raster Decode(Decompressor& d, const std::string& path, uint64_t dataBytes, Location where, IOParams* params,
              const MinimumSize& minimumSize = {}) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    d([&] { jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF); });  // ICC profile
    ReadHeader(d, params != nullptr);
    CheckImageSize(path, cinfo.image_width, cinfo.image_height, 0);
    if (params) HeaderParams(d, *params);

    const auto [minW, minH] =
        minimumSize ? minimumSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height))
                    : std::pair<int, int>{0, 0};
    if (minW > 0 && minH > 0) {
        const int n =
            DctScaleFor(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), minW, minH);
        cinfo.scale_num = static_cast<unsigned>(n);
        cinfo.scale_denom = kDctScaleDenominator;
    }
    cinfo.dct_method = JDCT_ISLOW;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    d([&] { jpeg_calc_output_dimensions(&cinfo); });
    CheckJpegBounds(cinfo, MultiScan(d), path, dataBytes, grey ? 1 : 3);

    std::vector<uint8_t> icc;
    {
        JOCTET* iccData = nullptr;
        unsigned int iccSize = 0;
        const bool found = d([&] {
            const bool read = jpeg_read_icc_profile(&cinfo, &iccData, &iccSize) != 0;
            jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0);
            return read;
        });
        const std::unique_ptr<JOCTET, decltype(&std::free)> owned(iccData, &std::free);
        if (found && iccData) icc.assign(iccData, iccData + iccSize);
    }

    d([&] { jpeg_start_decompress(&cinfo); });
    RequireScanData(cinfo);
    if (params && cinfo.scale_num < cinfo.scale_denom) {
        params->shrunkFromWidth = static_cast<int>(cinfo.image_width);
        params->shrunkFromHeight = static_cast<int>(cinfo.image_height);
    }
    // Every row is read whole before the raster is returned.
    Raster raster = Raster::ForOverwrite(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                         grey ? PixelFormat::ie8g : PixelFormat::ie24RGB, where);
    if (cmyk) {
        // Adobe writes CMYK inverted (and says so with its APP14 marker).
        CmykConverter converter(icc, cinfo.saw_Adobe_marker);
        std::vector<uint8_t> line(static_cast<size_t>(cinfo.output_width) * 4);
        JSAMPROW rows[1] = {line.data()};
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            if (y % 16 == 0) ThrowIfStopped(path);
            d([&] { jpeg_read_scanlines(&cinfo, rows, 1); });
            converter.Convert(line.data(), raster.Row(y), raster.Width());
        }
    } else {
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            const int n = std::min<int>(16, raster.Height() - y);
            for (int i = 0; i < n; ++i) rows[i] = raster.Row(y + i);
            ThrowIfStopped(path);
            d([&] { jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)); });
        }
        if (params)
            ApplyOrKeepIccProfile(raster, icc, *params);
        else
            ApplyIccProfile(raster, icc);
    }
    d([&] { jpeg_finish_decompress(&cinfo); });
    return raster;
}

bool Sniff(std::span<const uint8_t> h) {
    return h.size() >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF;
}

void Load(const std::string& path, Location where, Raster& raster, IOParams& params) {
    LoadJpegReduced(path, where, raster, params, {});
}

void LoadParameters(const std::string& path, IOParams& params) {
    File f(path, "rb");
    FileSource source(f.get(), kHeaderReadBuffer);
    Decompressor d;
    try {
        AttachFile(d, path, source);
        ReadHeader(d, true);
        HeaderParams(d, params);
    } catch (const JpegError& e) {
        Fail(path, "damaged JPEG file (" + e.message + ")");
    }
}

void LoadSize(const std::string& path, int64_t& width, int64_t& height) {
    File f(path, "rb");
    FileSource source(f.get(), kHeaderReadBuffer);
    Decompressor d;
    try {
        AttachFile(d, path, source);
        ReadHeader(d, false);
    } catch (const JpegError& e) {
        Fail(path, "damaged JPEG file (" + e.message + ")");
    }
    width = d.cinfo.image_width;
    height = d.cinfo.image_height;
}

// One row of blue, green, red pixels to CMYK as Adobe stores it: every value
// is the paper left uncovered (255 - ink), which is what Decode expects of a
// file with an Adobe marker. Black comes from the brightest channel
// (K = 255 - max), the coloured inks from what remains; stored inverted this
// leaves K' = max and C' = R * 255 / max, so reading multiplies back exactly.
void BgrToAdobeCmyk(const uint8_t* bgr, uint8_t* cmyk, int width) {
    for (int x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
        const int b = bgr[0], g = bgr[1], r = bgr[2];
        const int top = std::max({r, g, b});
        if (top == 0) {
            cmyk[0] = cmyk[1] = cmyk[2] = 255, cmyk[3] = 0;  // black ink only
            continue;
        }
        cmyk[0] = static_cast<uint8_t>((r * 255 + top / 2) / top);
        cmyk[1] = static_cast<uint8_t>((g * 255 + top / 2) / top);
        cmyk[2] = static_cast<uint8_t>((b * 255 + top / 2) / top);
        cmyk[3] = static_cast<uint8_t>(top);
    }
}

// Sets up and writes the whole raster in the JPEG colour space the parameters
// ask for; the destination is already attached.
void Encode(Compressor& c, const Raster& raster, const IOParams& params) {
    jpeg_compress_struct& cinfo = c.cinfo;
    const JpegColorSpace space = params.jpegColorSpace;
    const bool grey = space == JpegColorSpace::Gray;
    const bool cmyk = space == JpegColorSpace::CMYK || space == JpegColorSpace::YCbCrK;
    Raster scratch;
    const Raster& pixels = InFormat(raster, grey ? PixelFormat::ie8g : PixelFormat::ie24RGB, scratch);
    cinfo.image_width = static_cast<JDIMENSION>(pixels.Width());
    cinfo.image_height = static_cast<JDIMENSION>(pixels.Height());
    cinfo.input_components = grey ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    c([&] {
        jpeg_set_defaults(&cinfo);
        // RGB, CMYK and YCCK carry an Adobe marker (its transform flag tells
        // readers which) instead of the JFIF header, which means YCbCr or grey.
        if (space == JpegColorSpace::RGB) jpeg_set_colorspace(&cinfo, JCS_RGB);
        if (space == JpegColorSpace::YCbCrK) jpeg_set_colorspace(&cinfo, JCS_YCCK);
        jpeg_set_quality(&cinfo, std::clamp(params.jpegQuality, 1, 100), TRUE);
    });
    cinfo.dct_method = JDCT_ISLOW;
    if (cinfo.jpeg_color_space == JCS_YCbCr) {
        cinfo.comp_info[0].h_samp_factor = 2, cinfo.comp_info[0].v_samp_factor = 2;
        cinfo.comp_info[1].h_samp_factor = 1, cinfo.comp_info[1].v_samp_factor = 1;
        cinfo.comp_info[2].h_samp_factor = 1, cinfo.comp_info[2].v_samp_factor = 1;
    }
    cinfo.optimize_coding = params.jpegOptimalHuffman ? TRUE : FALSE;
    cinfo.smoothing_factor = std::clamp(params.jpegSmoothing, 0, 100);
    if (params.jpegProgressive) c([&] { jpeg_simple_progression(&cinfo); });
    if (params.dpiX > 0 && params.dpiY > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(std::min(params.dpiX, 65535));
        cinfo.Y_density = static_cast<UINT16>(std::min(params.dpiY, 65535));
    }
    c([&] {
        jpeg_start_compress(&cinfo, TRUE);
        // CMYK samples come from the formula, not from the profile's colour space.
        if (const auto profile = ProfileToWrite(params, !grey); !cmyk && !profile.empty())
            jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned int>(profile.size()));
    });
    if (cmyk) {
        std::vector<uint8_t> line(static_cast<size_t>(pixels.Width()) * 4);
        JSAMPROW rows[1] = {line.data()};
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = static_cast<int>(cinfo.next_scanline);
            if (y % 16 == 0) ThrowIfStopped();
            BgrToAdobeCmyk(pixels.Row(y), line.data(), pixels.Width());
            c([&] { jpeg_write_scanlines(&cinfo, rows, 1); });
        }
    } else {
        JSAMPROW rows[16];
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = static_cast<int>(cinfo.next_scanline);
            const int n = std::min<int>(16, pixels.Height() - y);
            for (int i = 0; i < n; ++i) rows[i] = const_cast<uint8_t*>(pixels.Row(y + i));
            ThrowIfStopped();
            c([&] { jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)); });
        }
    }
    c([&] { jpeg_finish_compress(&cinfo); });
}

void Save(const std::string& path, const Raster& raster, const IOParams& params) {
    File f(path, "wb");
    {
        Compressor c;
        try {
            c([&] { jpeg_stdio_dest(&c.cinfo, f.get()); });
            Encode(c, raster, params);
        } catch (const JpegError& e) {
            Fail(path, "cannot write JPEG (" + e.message + ")");
        }
    }
    f.Close(path);
}

}  // namespace

const Codec& JpegCodec() {
    static const Codec codec{FileFormat::JPEG, Sniff, Load, LoadParameters, LoadSize, Save};
    return codec;
}

Raster DecodeJpegFromMemory(std::span<const uint8_t> data, const std::string& what, int minWidth, int minHeight) {
    Decompressor d;
    try {
        d([&] { jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size())); });
        return Decode(d, what, data.size(), Location::ieMemory, nullptr, [&](int, int) {
            return std::pair<int, int>{minWidth, minHeight};
        });
    } catch (const JpegError& e) {
        Fail(what, "damaged JPEG data (" + e.message + ")");
    }
}

Raster LoadJpegScaled(const std::string& path, int maxWidth, int maxHeight) {
    File f(path, "rb");
    FileSource source(f.get(), kDecodeReadBuffer);
    Decompressor d;
    try {
        AttachFile(d, path, source);
        return Decode(d, path, FileSize(f.get()), Location::ieMemory, nullptr, [&](int, int) {
            return std::pair<int, int>{maxWidth, maxHeight};
        });
    } catch (const JpegError& e) {
        Fail(path, "damaged JPEG file (" + e.message + ")");
    }
}

void LoadJpegReduced(const std::string& path, Location where, Raster& raster, IOParams& params,
                     const MinimumSize& minimumSize) {
    File f(path, "rb");
    FileSource source(f.get(), kDecodeReadBuffer);
    Decompressor d;
    try {
        AttachFile(d, path, source);
        raster = Decode(d, path, FileSize(f.get()), where, &params, minimumSize);
    } catch (const JpegError& e) {
        Fail(path, "damaged JPEG file (" + e.message + ")");
    }
}

}  // namespace mirovane::codecs

namespace mirovane {

std::vector<uint8_t> EncodeJpegToMemory(const Raster& raster, int quality) {
    if (raster.Empty()) throw ImageError("No image to encode as JPEG");
    IOParams params;
    params.jpegQuality = quality;
    const bool grey = raster.Format() == PixelFormat::ie8g || raster.Format() == PixelFormat::ie16g ||
                      raster.Format() == PixelFormat::ie1g || raster.Format() == PixelFormat::ie32f;
    params.jpegColorSpace = grey ? JpegColorSpace::Gray : JpegColorSpace::YCbCr;
    std::vector<uint8_t> bytes;
    codecs::VectorDestination destination(bytes);
    codecs::Compressor c;
    c.cinfo.dest = &destination.pub;
    try {
        codecs::Encode(c, raster, params);
    } catch (const codecs::JpegError& e) {
        throw ImageError("Cannot encode JPEG (" + e.message + ")");
    }
    return bytes;
}

}  // namespace mirovane
