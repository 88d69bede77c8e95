#pragma once
// The inner loops of the 8-bit separable filter, in integer arithmetic on
// 16-bit samples: two taps at a time, each pair of products summed into one
// 32-bit lane (pmaddwd and its relatives). The sums are exact, so the order
// of the taps never shows; each is then divided the way the float path of
// the 16-bit filter divides (a nudged reciprocal, truncated, clamped).
//
// Horizontal pass: up to kLanes / C source rows are laid out as one record
// per pair of source columns (2p, 2p + 1): lane k = row * C + channel holds
// the two columns' samples side by side, so one destination pixel of all the
// rows is a sum of whole records.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/imageops/geometry/resample_contributors.h"

namespace mirovane {

constexpr int kLanes = 48;
constexpr int kRecord = 2 * kLanes;  // int16 values per column pair
constexpr int kStripColumns = 32;    // destinations per horizontal call, at most

// The two weights of a pair packed as one 32-bit value: the even column's
// (or first row's) in the low half, the other's in the high half.
constexpr int32_t PackWeights(int16_t first, int16_t second) {
    return static_cast<int32_t>(static_cast<uint16_t>(first) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// A horizontal contributor list regrouped by column pair: destination x sums
// records pair[start[x] .. start[x + 1]) with the packed weights alongside.
// Consecutive taps that fall into one pair share an entry; a column that is
// read twice (mirrored edges) gets two. Destinations 0 .. x read no record
// at or past reach[x].
struct PairedTaps {
    std::vector<int> start;
    std::vector<int> pair;
    std::vector<int32_t> weights;
    std::vector<int> reach;
};
PairedTaps PairColumns(const Contributors& cx);

// Two intermediate rows of one destination row with their packed weights
// (an odd tap out pairs with itself at weight 0).
struct RowPair {
    const uint8_t* a;
    const uint8_t* b;
    int32_t weights;
};

// sum div divisor, clamped to 0..255, from the reciprocal the engine keeps:
// 1/divisor raised by a relative 2^-22, so that an exact quotient never
// truncates one short (the raise stays far below the gap 1/divisor between
// an inexact quotient and the next integer). Sums stay below 2^24, so the
// float holds them exactly.
inline uint8_t SettleByte(int32_t sum, float reciprocal) {
    const auto q = static_cast<int32_t>(static_cast<float>(sum) * reciprocal);
    return static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
}

struct Kernels8 {
    // Lays kLanes / C rows (`rows`, all present: missing rows point to zeros)
    // of `width` pixels out as records p0 .. p1 - 1.
    void (*transpose)(const uint8_t* const* rows, int width, int p0, int p1, int16_t* block);
    // Destination pixels x0 .. x1 - 1 (at most kStripColumns) of the first
    // `count` rows of the block into out[0 .. count).
    void (*horizontal)(const int16_t* block, int count, uint8_t* const* out, const PairedTaps& taps,
                       const float* reciprocals, int x0, int x1);
    // One destination row of `width` samples from `count` row pairs.
    void (*vertical)(const RowPair* pairs, int count, size_t width, uint8_t* out, float reciprocal);
};

// The vector units the 8-bit filter may use; `best` is the widest this
// processor has. The narrower ones are there to be compared with it.
enum class VectorUnits { best, avx512, avx2, plain };
bool HaveVectorUnits(VectorUnits units);
const Kernels8& KernelsFor(int channels, VectorUnits units);

}  // namespace mirovane
