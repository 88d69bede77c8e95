/*
 * Extracts the raw TIFF-structured EXIF block from JPEG and PNG files by walking their segments or
 * chunks with plain stdio, and repairs directory entry counts that run past the end of the block.
 * Both readers return an empty vector when the file cannot be opened, is damaged or carries no
 * EXIF; they do not throw. ClampDirectoryEntryCounts edits the block in place, following directory
 * pointers from the header.
 */
#include "core/codecs/exif_salvage.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace mirovane::codecs {

std::vector<uint8_t> ReadJpegExifPayload(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::vector<uint8_t> payload;
    uint8_t head[4];
    // A JPEG must start with FF D8; anything else yields no payload.
    if (std::fread(head, 1, 2, f) == 2 && head[0] == 0xFF && head[1] == 0xD8) {
        while (std::fread(head, 1, 4, f) == 4 && head[0] == 0xFF) {
            const int marker = head[1];
            // The big-endian segment length counts its own two bytes, so the body is length - 2
            // bytes; a length below 2 means damage.
            const size_t length = static_cast<size_t>(head[2] << 8 | head[3]);
            if (marker == 0xDA || marker == 0xD9 || length < 2) break;  // image data or end: no EXIF before
            std::vector<uint8_t> segment(length - 2);
            if (std::fread(segment.data(), 1, segment.size(), f) != segment.size()) break;
            static const uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
            // Only an APP1 segment that starts with Exif\0\0 and holds more than that header
            // counts. Other APP1 segments, such as XMP, are skipped.
            if (marker == 0xE1 && segment.size() > sizeof kExif &&
                std::equal(kExif, kExif + sizeof kExif, segment.begin())) {
                payload.assign(segment.begin() + sizeof kExif, segment.end());
                break;
            }
        }
    }
    std::fclose(f);
    return payload;
}

std::vector<uint8_t> ReadPngExifPayload(const std::string& path) {
    constexpr uint32_t kLargest = 1u << 24;  // more is no EXIF block
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::vector<uint8_t> payload;
    uint8_t head[8];
    // Only the first two bytes of the PNG signature are checked.
    if (std::fread(head, 1, 8, f) == 8 && head[0] == 0x89 && head[1] == 'P') {
        while (std::fread(head, 1, 8, f) == 8) {
            const uint32_t length =
                uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
            if (std::equal(head + 4, head + 8, "IEND")) break;
            if (!std::equal(head + 4, head + 8, "eXIf")) {
                // Skips the chunk's data and its 4-byte CRC.
                if (std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
                continue;
            }
            // An eXIf chunk over 16 MiB (1 << 24) ends the search with an empty result.
            if (length > kLargest) break;
            payload.resize(length);
            // A short read leaves the payload empty rather than truncated.
            if (std::fread(payload.data(), 1, length, f) != length) payload.clear();
            break;
        }
    }
    std::fclose(f);
    static const uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload.size() > sizeof kExif && std::equal(kExif, kExif + sizeof kExif, payload.begin()))
        payload.erase(payload.begin(), payload.begin() + sizeof kExif);
    return payload;
}

bool ClampDirectoryEntryCounts(std::vector<uint8_t>& t) {
    if (t.size() < 8) return false;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return false;
    // The byte order comes from the "II" or "MM" mark and applies to every field read or written.
    const auto get16 = [&](size_t at) -> uint32_t { return little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1]; };
    const auto get32 = [&](size_t at) -> uint32_t {
        return little ? get16(at) | get16(at + 2) << 16 : get16(at) << 16 | get16(at + 2);
    };
    const auto put16 = [&](size_t at, uint32_t v) {
        t[at + (little ? 0 : 1)] = static_cast<uint8_t>(v);
        t[at + (little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
    };
    constexpr uint32_t kExifIfd = 0x8769, kGpsIfd = 0x8825, kInteropIfd = 0xA005;
    bool changed = false;
    // The first directory's offset sits at byte 4 of the header.
    std::vector<uint32_t> pending{get32(4)};
    std::set<uint32_t> seen;  // directories that point back are walked once
    // Visits at most 16 distinct directories.
    while (!pending.empty() && seen.size() < 16) {
        const uint32_t at = pending.back();
        pending.pop_back();
        // Offsets below 8 point into the header, so a next pointer of 0 ends the chain. Each
        // directory needs room for its two-byte count.
        if (at < 8 || static_cast<size_t>(at) + 2 > t.size() || !seen.insert(at).second) continue;
        uint32_t count = get16(at);
        // Example: in a 100-byte block a directory at 50 has room for (100 - 50 - 2) / 12 = 4
        // entries, so a count of 10 is cut to 4.
        const uint32_t fits = static_cast<uint32_t>((t.size() - at - 2) / 12);
        const bool cut = count > fits;
        if (cut) {
            count = fits;
            put16(at, count);
            changed = true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = at + 2 + 12 * static_cast<size_t>(i);
            const uint32_t tag = get16(entry);
            // Sub-directory pointers are read from the entry's value field at offset 8.
            if (tag == kExifIfd || tag == kGpsIfd || tag == kInteropIfd) pending.push_back(get32(entry + 8));
        }
        // After a cut count, the bytes where the next pointer would be are an
        // entry's: no next directory is taken from them.
        const size_t next = at + 2 + 12 * static_cast<size_t>(count);
        if (!cut && next + 4 <= t.size()) pending.push_back(get32(next));
    }
    return changed;
}

}  // namespace mirovane::codecs
