/*
 * Works out, from the file's boxes alone, the sizes libheif will allocate when it decodes the
 * primary image, so they can be limited before decoding starts. ReadHeifDecodeSize walks the
 * top-level boxes to the first "meta" box. ParseMeta gathers that box's item types, locations,
 * inline data, "dimg" references and property associations into a Meta. Reader then follows the
 * primary item through grid, overlay and identity items down to coded items. Each coded item's
 * size is the largest of its "ispe" and the size in its HEVC parameter set or AV1 sequence header.
 * The byte readers give zero past the end, so cut-off data yields small sizes rather than
 * out-of-range reads.
 */
#include "core/codecs/heif_layout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "core/codecs/codec.h"

namespace mirovane::codecs {

namespace {

using Bytes = std::span<const uint8_t>;

// Big-endian readers; a field that does not fully fit in `b` reads as 0.
uint32_t U16(Bytes b, size_t at) {
    return at + 2 <= b.size() ? (uint32_t{b[at]} << 8) | b[at + 1] : 0;
}
uint32_t U32(Bytes b, size_t at) {
    return at + 4 <= b.size() ? (U16(b, at) << 16) | U16(b, at + 2) : 0;
}
// Reads `bytes` big-endian bytes, stopping at the end of `b` with what was read so far. A width of
// 0 gives 0, which the callers use for an absent field.
uint64_t UN(Bytes b, size_t at, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes && at + i < b.size(); ++i) v = (v << 8) | b[at + i];
    return v;
}

// A four-character type and the box's body, without its header.
struct Box {
    std::string type;
    Bytes body;
};

// The boxes one after another in `data`; a box running past the end is cut.
std::vector<Box> Children(Bytes data) {
    std::vector<Box> boxes;
    size_t at = 0;
    while (at + 8 <= data.size()) {
        uint64_t size = U32(data, at);
        size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, making the header 16 bytes. A size of
        // 0 means the box runs to the end of `data`.
        if (size == 1) size = UN(data, at + 8, 8), header = 16;
        if (size == 0) size = data.size() - at;
        // A size smaller than its own header cannot hold the box and ends the walk.
        if (size < header) break;
        // Example: a box at 0 with size 32 in 24 bytes of data has the body from byte 8 to byte
        // 24. The body start is clamped so it never passes `end`.
        const size_t end = static_cast<size_t>(std::min<uint64_t>(data.size(), at + size));
        boxes.push_back({std::string(reinterpret_cast<const char*>(data.data() + at + 4), 4),
                         data.subspan(std::min(at + header, end), end - std::min(at + header, end))});
        at = end;
    }
    return boxes;
}

// The first box of `type`, or null when there is none.
const Box* Find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

// Reads bits from the start of a bitstream header, emulation prevention
// bytes (00 00 03) already removed where the format has them.
class Bits {
public:
    explicit Bits(std::vector<uint8_t> data) : data_(std::move(data)) {}
    // Reads n bits, most significant first. Bits past the end read as 0 but still advance the
    // position, which Over() then reports.
    uint64_t U(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t byte = pos_ >> 3;
            const int bit = byte < data_.size() ? (data_[byte] >> (7 - (pos_ & 7))) & 1 : 0;
            v = (v << 1) | static_cast<uint64_t>(bit);
            ++pos_;
        }
        return v;
    }
    // Exp-Golomb, as HEVC codes sizes.
    uint64_t UE() {
        int zeros = 0;
        while (U(1) == 0 && zeros < 32) ++zeros;
        // Example: the bits 00101 give two zeros, then 01, so 3 + 1 = 4. At most 32 leading zeros
        // are counted.
        return (uint64_t{1} << zeros) - 1 + U(zeros);
    }
    // Reading exactly up to the last bit is not over; only a read past it is.
    bool Over() const { return pos_ > data_.size() * 8; }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

// The luma size an HEVC sequence parameter set states.
std::pair<int64_t, int64_t> HevcSize(Bytes hvcc) {
    // In an hvcC box, byte 22 holds the number of NAL unit arrays, which start at byte 23. Each
    // array has a type byte (the low six bits), a 16-bit unit count, and units with 16-bit
    // lengths.
    const size_t arrays = hvcc.size() > 22 ? hvcc[22] : 0;
    size_t at = 23;
    for (size_t a = 0; a < arrays && at + 3 <= hvcc.size(); ++a) {
        const int type = hvcc[at] & 0x3F;
        const uint32_t count = U16(hvcc, at + 1);
        at += 3;
        for (uint32_t n = 0; n < count && at + 2 <= hvcc.size(); ++n) {
            const size_t length = U16(hvcc, at);
            at += 2;
            // Type 33 is the sequence parameter set. A unit that runs past the box is skipped.
            if (type == 33 && at + length <= hvcc.size()) {
                std::vector<uint8_t> rbsp;
                // The two-byte NAL header is skipped, and a 03 byte that follows two zero bytes is
                // dropped as emulation prevention.
                for (size_t i = at + 2; i < at + length; ++i) {
                    if (rbsp.size() >= 2 && rbsp[rbsp.size() - 1] == 0 && rbsp[rbsp.size() - 2] == 0 && hvcc[i] == 3)
                        continue;
                    rbsp.push_back(hvcc[i]);
                }
                Bits bits(std::move(rbsp));
                // The parameter set id (4 bits), the sub-layer count minus one (3 bits) and a
                // nesting flag (1 bit) come before the general profile, tier and level.
                bits.U(4);
                const int subLayers = static_cast<int>(bits.U(3));
                bits.U(1);
                bits.U(96);  // general profile, tier and level
                bool profile[8] = {}, level[8] = {};
                for (int i = 0; i < subLayers; ++i) profile[i] = bits.U(1), level[i] = bits.U(1);
                // With any sub-layers, the flags are padded to eight pairs of bits. Then each
                // sub-layer's profile (88 bits) and level (8 bits) are skipped when present.
                if (subLayers > 0)
                    for (int i = subLayers; i < 8; ++i) bits.U(2);
                for (int i = 0; i < subLayers; ++i) bits.U((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
                // Skips the parameter set id. A chroma format of 3 adds a separate-colour-plane
                // flag before the width and height.
                bits.UE();
                if (bits.UE() == 3) bits.U(1);
                const uint64_t width = bits.UE(), height = bits.UE();
                // These are the coded luma sizes, before any conformance window crop. A parameter
                // set that is cut short is passed over for the next unit.
                if (!bits.Over()) return {static_cast<int64_t>(width), static_cast<int64_t>(height)};
            }
            at += length;
        }
    }
    return {0, 0};
}

// The largest frame an AV1 sequence header among `obus` allows.
std::pair<int64_t, int64_t> Av1Size(Bytes av1c) {
    size_t at = 0;
    // Each OBU header byte holds the type in bits 3 to 6, an extension flag (bit 2) that adds one
    // byte, and a size-present flag (bit 1). Without a size field the OBU runs to the end of the
    // data.
    while (at + 1 < av1c.size()) {
        const int header = av1c[at];
        const int type = (header >> 3) & 15;
        size_t start = at + 1 + ((header & 4) ? 1 : 0);
        uint64_t size = av1c.size() - start;
        if (header & 2) {
            size = 0;
            // The size is LEB128: seven bits a byte, lowest group first, at most eight bytes.
            // Example: 0x85 0x01 gives 5 + 128 = 133.
            for (int i = 0; i < 8 && start < av1c.size(); ++i) {
                const uint8_t b = av1c[start++];
                size |= uint64_t{b & 0x7Fu} << (7 * i);
                if (!(b & 0x80)) break;
            }
        }
        // An OBU that runs past the data ends the walk.
        if (start > av1c.size() || size > av1c.size() - start) break;
        // Type 1 is the sequence header.
        if (type == 1) {
            Bits bits(std::vector<uint8_t>(av1c.begin() + start, av1c.begin() + start + size));
            // Profile (3 bits) and still-picture flag (1 bit), then the reduced-header flag.
            bits.U(3);
            bits.U(1);
            if (bits.U(1)) {  // reduced still picture header
                bits.U(5);
            } else {
                bool decoderModel = false;
                int delayBits = 0;
                // Timing info is 64 bits of tick and scale, then an optional variable-length tick
                // count (leading zeros, then as many bits). After it come the decoder model
                // fields, whose delay length later sizes each operating point's delays.
                if (bits.U(1)) {  // timing info
                    bits.U(64);
                    if (bits.U(1)) {
                        int zeros = 0;
                        while (bits.U(1) == 0 && zeros < 32) ++zeros;
                        bits.U(zeros);
                    }
                    decoderModel = bits.U(1);
                    if (decoderModel) {
                        delayBits = static_cast<int>(bits.U(5)) + 1;
                        bits.U(32 + 5 + 5);
                    }
                }
                const bool initialDelay = bits.U(1);
                const int points = static_cast<int>(bits.U(5)) + 1;
                // Each operating point has a 12-bit idc and a 5-bit level, with a tier bit above
                // level 7. It may add decoder delays of 2 x delayBits + 1 bits and a 4-bit initial
                // display delay.
                for (int i = 0; i < points; ++i) {
                    bits.U(12);
                    if (bits.U(5) > 7) bits.U(1);
                    if (decoderModel && bits.U(1)) bits.U(2 * delayBits + 1);
                    if (initialDelay && bits.U(1)) bits.U(4);
                }
            }
            // The field widths come first, then the maximum width and height minus one. Example:
            // widthBits of 12 reading 4031 gives 4032.
            const int widthBits = static_cast<int>(bits.U(4)) + 1, heightBits = static_cast<int>(bits.U(4)) + 1;
            const int64_t width = static_cast<int64_t>(bits.U(widthBits)) + 1;
            const int64_t height = static_cast<int64_t>(bits.U(heightBits)) + 1;
            // Only the first sequence header is used; a truncated one gives 0 x 0.
            if (!bits.Over()) return {width, height};
            break;
        }
        at = start + size;
    }
    return {0, 0};
}

// The parts of the "meta" box the sizes depend on.
struct Meta {
    // The primary item's id, 0 when there is no "pitm".
    uint32_t primary = 0;
    // Item id to four-character type, empty when the item's entry states no type.
    std::map<uint32_t, std::string> types;
    struct Extent {
        uint64_t offset, length;
    };
    struct Location {
        // Method 0 reads from the file and method 1 from "idat". Extent offsets already include
        // the base offset.
        int method = 0;
        std::vector<Extent> extents;
    };
    std::map<uint32_t, Location> locations;
    Bytes idat;
    std::map<uint32_t, std::vector<uint32_t>> derivedFrom;  // "dimg" references
    std::vector<Box> properties;
    std::map<uint32_t, std::vector<int>> associations;  // 1-based property indices
};

// The fields of an item location as libheif reads them: sizes other than 4
// and 8 bytes are read as absent, and an extent index only in version 2.
// A file that uses anything else is refused, so that its sizes here are the
// ones the decoder meets.
bool PlainLocationFields(int version, size_t offsetSize, size_t lengthSize, size_t baseSize, size_t indexSize) {
    // Example: an offset size of 2 is refused, and so is an extent index in version 1.
    const auto plain = [](size_t n) { return n == 0 || n == 4 || n == 8; };
    return plain(offsetSize) && plain(lengthSize) && plain(baseSize) && plain(indexSize) &&
           (version != 1 || indexSize == 0);
}

Meta ParseMeta(const std::string& path, Bytes meta) {
    const auto damaged = [&](const std::string& what) { Fail(path, "damaged HEIF file (" + what + ")"); };
    Meta m;
    // "meta" is a full box: its four version and flag bytes come before the children.
    const std::vector<Box> boxes = Children(meta.size() >= 4 ? meta.subspan(4) : Bytes());
    if (const Box* pitm = Find(boxes, "pitm")) {
        // Only version 0 is accepted, with a 16-bit id after the version and flags.
        if (!pitm->body.empty() && pitm->body[0] != 0) damaged("primary item of an unusual version");
        m.primary = U16(pitm->body, 4);
    }
    if (const Box* iinf = Find(boxes, "iinf"); iinf && !iinf->body.empty()) {
        // The entry count is 16 bits in version 0 and 32 bits otherwise, so the entries start at
        // byte 6 or byte 8.
        const size_t skip = iinf->body[0] == 0 ? 6 : 8;
        for (const Box& infe : Children(iinf->body.subspan(std::min(skip, iinf->body.size())))) {
            if (infe.type != "infe" || infe.body.empty()) continue;
            // Versions 0 and 1 state no type: the item is no image.
            const bool wide = infe.body[0] >= 3;
            // Version 3 and later use a 32-bit id at byte 4 and the type at byte 10. Version 2
            // uses a 16-bit id and the type at byte 8. A two-byte protection index sits between
            // the id and the type.
            const uint32_t id = wide ? U32(infe.body, 4) : U16(infe.body, 4);
            const size_t typeAt = wide ? 10 : 8;
            const bool typed = infe.body[0] >= 2 && typeAt + 4 <= infe.body.size();
            const std::string type =
                typed ? std::string(reinterpret_cast<const char*>(infe.body.data() + typeAt), 4) : std::string();
            // A repeated id is refused, so each item has exactly one type here.
            if (!m.types.emplace(id, type).second) damaged("item " + std::to_string(id) + " is described twice");
        }
    }
    if (const Box* iloc = Find(boxes, "iloc"); iloc && iloc->body.size() >= 8) {
        const Bytes b = iloc->body;
        const int version = b[0];
        // Byte 4 holds the offset and length sizes, and byte 5 the base size and, from version 1,
        // the index size, one per nibble.
        const size_t offsetSize = b[4] >> 4, lengthSize = b[4] & 15, baseSize = b[5] >> 4;
        const size_t indexSize = version >= 1 ? b[5] & 15 : 0;
        if (!PlainLocationFields(version, offsetSize, lengthSize, baseSize, indexSize))
            damaged("item locations with fields of unusual sizes");
        // Counts and ids are 16 bits before version 2 and 32 bits from version 2.
        const uint32_t count = version < 2 ? U16(b, 6) : U32(b, 6);
        size_t at = version < 2 ? 8 : 10;
        for (uint32_t i = 0; i < count && at < b.size(); ++i) {
            const uint32_t id = version < 2 ? U16(b, at) : U32(b, at);
            at += version < 2 ? 2 : 4;
            Meta::Location location;
            // The construction method is the low four bits of this field, which exists only from
            // version 1; otherwise it stays 0.
            if (version >= 1) location.method = static_cast<int>(U16(b, at) & 15), at += 2;
            at += 2;  // data reference
            const uint64_t base = UN(b, at, baseSize);
            at += baseSize;
            const uint32_t extents = U16(b, at);
            at += 2;
            // The extent list stops at the end of the box, so a cut-off table keeps the extents
            // read so far.
            for (uint32_t e = 0; e < extents && at < b.size(); ++e) {
                at += indexSize;
                const uint64_t offset = UN(b, at, offsetSize);
                const uint64_t length = UN(b, at + offsetSize, lengthSize);
                at += offsetSize + lengthSize;
                // Example: a base of 1000 and an offset of 24 give a file offset of 1024.
                location.extents.push_back({base + offset, length});
            }
            if (!m.locations.emplace(id, std::move(location)).second)
                damaged("item " + std::to_string(id) + " is located twice");
        }
    }
    if (const Box* idat = Find(boxes, "idat")) m.idat = idat->body;
    if (const Box* iref = Find(boxes, "iref"); iref && !iref->body.empty()) {
        // Version 0 uses 16-bit item ids; any other version uses 32-bit ids.
        const bool wide = iref->body[0] != 0;
        const size_t idBytes = wide ? 4 : 2;
        for (const Box& ref : Children(iref->body.subspan(std::min<size_t>(4, iref->body.size())))) {
            if (ref.type != "dimg") continue;
            // Each reference box holds a from-id, a 16-bit count, then that many ids, cut at the
            // box end. Several "dimg" boxes from one item add to the same list.
            const uint32_t from = static_cast<uint32_t>(UN(ref.body, 0, idBytes));
            const uint32_t count = U16(ref.body, idBytes);
            std::vector<uint32_t>& to = m.derivedFrom[from];
            for (uint32_t i = 0; i < count && idBytes + 2 + (i + 1) * idBytes <= ref.body.size(); ++i)
                to.push_back(static_cast<uint32_t>(UN(ref.body, idBytes + 2 + i * idBytes, idBytes)));
        }
    }
    if (const Box* iprp = Find(boxes, "iprp")) {
        const std::vector<Box> parts = Children(iprp->body);
        if (const Box* ipco = Find(parts, "ipco")) m.properties = Children(ipco->body);
        if (const Box* ipma = Find(parts, "ipma"); ipma && ipma->body.size() >= 8) {
            const Bytes b = ipma->body;
            // Version 1 or more gives 32-bit item ids. Flag bit 0 gives 15-bit property indices,
            // otherwise 7-bit ones, with the top (essential) bit masked off.
            const bool wideId = b[0] >= 1, wideIndex = (b[3] & 1) != 0;
            const uint32_t entries = U32(b, 4);
            size_t at = 8;
            // Entries that repeat an id append to that id's list.
            for (uint32_t i = 0; i < entries && at < b.size(); ++i) {
                const uint32_t id = wideId ? U32(b, at) : U16(b, at);
                at += wideId ? 4 : 2;
                const int count = at < b.size() ? b[at] : 0;
                ++at;
                for (int n = 0; n < count && at < b.size(); ++n) {
                    m.associations[id].push_back(wideIndex ? static_cast<int>(U16(b, at) & 0x7FFF) : b[at] & 0x7F);
                    at += wideIndex ? 2 : 1;
                }
            }
        }
    }
    return m;
}

// Walks the item graph from the primary item, reading item data from `f` or from "idat" as needed.
// It keeps a reference to `path` and never closes `f`, so both must outlive it.
class Reader {
public:
    Reader(const std::string& path, FILE* f, Meta meta) : path_(path), f_(f), m_(std::move(meta)) {}

    // Starts at depth 0, and every size found is folded in as a maximum.
    HeifDecodeSize Primary() {
        HeifDecodeSize size;
        Derived(m_.primary, size, 0);
        return size;
    }

private:
    // The first bytes of an item's data (a derived image's description, a
    // coded image's leading headers).
    std::vector<uint8_t> ItemStart(uint32_t id) {
        // At most 256 bytes are gathered across the extents in order, and an extent of length 0 is
        // read as 256 bytes. Example: extents of 100 and 400 bytes give 100 bytes, then 156.
        constexpr size_t kWanted = 256;
        std::vector<uint8_t> data;
        const auto it = m_.locations.find(id);
        if (it == m_.locations.end()) return data;
        for (const Meta::Extent& e : it->second.extents) {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(e.length ? e.length : kWanted, kWanted - data.size()));
            // Inline data comes from "idat", cut at its end. File data is read at the extent's
            // offset, keeping only what fread returned. Any other method adds nothing.
            if (it->second.method == 1) {
                if (e.offset < m_.idat.size())
                    data.insert(data.end(), m_.idat.begin() + e.offset,
                                m_.idat.begin() + std::min<uint64_t>(m_.idat.size(), e.offset + n));
            } else if (it->second.method == 0 && e.offset <= static_cast<uint64_t>(INT64_MAX) &&
                       fseeko(f_, static_cast<off_t>(e.offset), SEEK_SET) == 0) {
                const size_t old = data.size();
                data.resize(old + n);
                data.resize(old + std::fread(data.data() + old, 1, n, f_));
            }
            if (data.size() >= kWanted) break;
        }
        return data;
    }

    std::pair<int64_t, int64_t> Coded(uint32_t id) {
        int64_t w = 0, h = 0;
        // Property indices are 1-based, and one out of range is skipped. The result is the largest
        // width and height any associated property states.
        for (int index : m_.associations[id]) {
            if (index < 1 || static_cast<size_t>(index) > m_.properties.size()) continue;
            const Box& p = m_.properties[static_cast<size_t>(index) - 1];
            std::pair<int64_t, int64_t> s{0, 0};
            // "ispe" is a full box with the width at byte 4 and the height at byte 8. "av1C" has
            // four configuration bytes before its OBUs.
            if (p.type == "ispe")
                s = {U32(p.body, 4), U32(p.body, 8)};
            else if (p.type == "hvcC")
                s = HevcSize(p.body);
            else if (p.type == "av1C")
                s = Av1Size(p.body.subspan(std::min<size_t>(4, p.body.size())));
            w = std::max(w, s.first);
            h = std::max(h, s.second);
        }
        // An AV1 image carries its sequence header in its own data too, and
        // the configuration box may leave it out.
        if (m_.types[id] == "av01") {
            const std::vector<uint8_t> start = ItemStart(id);
            const auto [sw, sh] = Av1Size(start);
            w = std::max(w, sw);
            h = std::max(h, sh);
        }
        return {w, h};
    }

    // The image items libheif decodes. It decodes the source of an
    // identity-derived image without checking that it is one of them, and
    // aborts the process when it is not; the sources of every derived
    // image are checked here alike.
    static bool IsImage(const std::string& type) {
        return type == "hvc1" || type == "av01" || type == "grid" || type == "iden" || type == "iovl";
    }

    void Derived(uint32_t id, HeifDecodeSize& size, int depth) {
        // Nesting is capped at 8 levels below the primary, which also ends any reference cycle.
        if (depth > 8) Fail(path_, "damaged HEIF file (derived images nested too deep)");
        // An id with no entry gets an empty type.
        const std::string type = m_.types.count(id) ? m_.types[id] : std::string();
        // The primary item itself is not checked here; only the items other images are made of are
        // checked.
        if (depth > 0 && !IsImage(type))
            Fail(path_, "damaged HEIF file (a derived image is made of item " + std::to_string(id) +
                            ", which is not an image)");
        const bool canvas = type == "grid" || type == "iovl";
        if (canvas) {
            const std::vector<uint8_t> d = ItemStart(id);
            const Bytes b(d);
            // Flag bit 0 of the description selects 32-bit sizes over 16-bit ones.
            const bool wide = b.size() > 1 && (b[1] & 1);
            // A grid has its version, flags, rows minus one and columns minus one before its size
            // at byte 4. An overlay has its version, flags and 8 bytes of fill colour before its
            // size at byte 10.
            const size_t at = type == "grid" ? 4 : 2 + 8;  // an overlay's fill colour comes first
            size.width = std::max<int64_t>(size.width, wide ? U32(b, at) : U16(b, at));
            size.height = std::max<int64_t>(size.height, wide ? U32(b, at + 4) : U16(b, at + 2));
            // Each listed tile is followed, so a tile listed twice is counted twice.
            for (uint32_t tile : m_.derivedFrom[id]) Derived(tile, size, depth + 1);
        } else if (type == "iden") {
            for (uint32_t source : m_.derivedFrom[id]) Derived(source, size, depth + 1);
        } else {
            const auto [w, h] = Coded(id);
            // Example: a 2 x 2 grid of 512 x 512 tiles on a 1000 x 1000 canvas gives a picture of
            // 1000 x 1000 and 4 tiles of 512 x 512.
            size.tileWidth = std::max(size.tileWidth, w);
            size.tileHeight = std::max(size.tileHeight, h);
            ++size.tiles;
        }
        if (depth == 0) {
            // The picture is at least what the primary item's own boxes
            // state, and an image made of one coded image has its size.
            const auto [w, h] = Coded(id);
            // For a canvas the tile size does not raise the picture size; for an identity or coded
            // primary it does.
            size.width = std::max({size.width, w, canvas ? 0 : size.tileWidth});
            size.height = std::max({size.height, h, canvas ? 0 : size.tileHeight});
        }
    }

    const std::string& path_;
    FILE* f_;
    Meta m_;
};

}  // namespace

HeifDecodeSize ReadHeifDecodeSize(const std::string& path) {
    // Walks the top-level boxes by seeking. A header that cannot be read ends the walk with all
    // sizes at zero.
    File f(path, "rb");
    uint64_t at = 0;
    for (;;) {
        uint8_t head[16];
        if (fseeko(f.get(), static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head, 1, 8, f.get()) != 8) break;
        uint64_t size = U32(Bytes(head, 8), 0);
        uint64_t header = 8;
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, f.get()) != 8) break;
            size = UN(Bytes(head, 16), 8, 8);
            header = 16;
        }
        if (std::memcmp(head + 4, "meta", 4) == 0) {
            // A "meta" box of size 0 runs to the end of the file. Its body size is checked before
            // it is allocated, and a short read shrinks the buffer.
            const uint64_t body = size == 0 ? FileSize(f.get()) - at - header : size - header;
            CheckMetadataSize(path, "meta box", body);
            std::vector<uint8_t> meta(static_cast<size_t>(body));
            meta.resize(std::fread(meta.data(), 1, meta.size(), f.get()));
            // Only the first "meta" box is used.
            Reader reader(path, f.get(), ParseMeta(path, meta));
            return reader.Primary();
        }
        // This also stops at a size-0 box that is not "meta", which would otherwise never advance.
        if (size < header) break;
        at += size;
    }
    return {};
}

}  // namespace mirovane::codecs
