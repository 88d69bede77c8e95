// The quality a JPEG was saved with, read back from its quantisation tables
// by comparing them with the IJG standard tables that libjpeg scales.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/batch/encoding.h"
#include "core/common/errors.h"
#include "core/common/numbers.h"

namespace mirovane {

namespace {

// Position in the 8 x 8 block of each zig-zag entry.
constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The IJG standard tables in block order (luminance for table 0, chrominance for table 1).
constexpr int kStandard[2][64] = {
    {16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
     69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
     81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
};

constexpr int kMaxTables = 15;

// Values are in zig-zag order, as stored in the file.
int TableQuality(const int values[64], int id) {
    if (std::all_of(values, values + 64, [](int v) { return v == 1; })) return 100;
    double s = 0;
    for (int k = 0; k < 64; ++k) s += 100.0 * values[k] / kStandard[id][kZigZag[k]];
    s /= 64;
    return static_cast<int>(Round(s <= 100 ? (200 - s) / 2 : 5000 / s));
}

// The whole file, once its first bytes show a JPEG start-of-image marker.
std::vector<uint8_t> ReadJpegFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw ImageError(path + ": cannot be read");
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        data.insert(data.end(), chunk, chunk + got);
        if (data.size() >= 2 && (data[0] != 0xFF || data[1] != 0xD8)) break;
    }
    if (std::ferror(file.get())) throw ImageError(path + ": cannot be read");
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) throw ImageError(path + ": not a JPEG file");
    return data;
}

}  // namespace

int EstimateJpegQuality(const std::string& path) {
    const std::vector<uint8_t> data = ReadJpegFile(path);
    const size_t n = data.size();

    // Walk the segments by their lengths, so that a JPEG embedded in a
    // segment (the EXIF thumbnail) is skipped with its own tables and end
    // marker; between segments (entropy-coded data) look for the next marker.
    int tables = 0, sum = 0, counted = 0;
    size_t pos = 2;
    while (tables < kMaxTables && pos + 1 < n) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9) break;  // end of image
        // Stuffed zero, restart markers, TEM and a stray SOI carry no length.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= n) break;
        const size_t length = (size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (length < 2) break;  // a corrupt length would never advance
        const size_t end = std::min(pos + 2 + length, n);
        if (marker == 0xDB) {
            size_t p = pos + 4;
            while (p < end && tables < kMaxTables) {
                const bool sixteenBit = (data[p] >> 4) != 0;
                const int id = data[p] & 0x0F;
                ++p;
                if (p + (sixteenBit ? 128 : 64) > end) break;  // truncated table
                int values[64];
                for (int k = 0; k < 64; ++k) {
                    values[k] = sixteenBit ? (data[p] << 8) | data[p + 1] : data[p];
                    p += sixteenBit ? 2 : 1;
                }
                ++tables;
                if (id <= 1) {
                    sum += TableQuality(values, id);
                    ++counted;
                }
            }
        }
        pos += 2 + length;
    }
    if (counted == 0) throw ImageError(path + ": no usable JPEG quantisation table");
    return std::clamp(sum / counted, 1, 100);
}

}  // namespace mirovane
