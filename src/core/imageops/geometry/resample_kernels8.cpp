#include "core/imageops/geometry/resample_kernels8.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MV_X86_KERNELS 1
#endif

namespace mirovane {

PairedTaps PairColumns(const Contributors& cx) {
    PairedTaps t;
    t.start.reserve(cx.dstLength + 1);
    t.start.push_back(0);
    for (int x = 0; x < cx.dstLength; ++x) {
        int16_t w[2] = {};
        int taken = 0;  // slots of the last entry already filled, as bits
        for (int k = cx.start[x]; k < cx.start[x + 1]; ++k) {
            const int p = cx.index[k] / 2, slot = cx.index[k] % 2;
            if (taken == 0 || t.pair.back() != p || (taken & (1 << slot))) {
                t.pair.push_back(p);
                t.weights.push_back(0);
                w[0] = w[1] = 0;
                taken = 0;
            }
            w[slot] = cx.weight[k];
            taken |= 1 << slot;
            t.weights.back() = PackWeights(w[0], w[1]);
        }
        t.start.push_back(static_cast<int>(t.pair.size()));
        int reach = x > 0 ? t.reach.back() : 0;
        for (int e = t.start[x]; e < t.start[x + 1]; ++e) reach = std::max(reach, t.pair[e] + 1);
        t.reach.push_back(reach);
    }
    return t;
}

namespace {

int16_t Low(int32_t packed) {
    return static_cast<int16_t>(packed & 0xffff);
}
int16_t High(int32_t packed) {
    return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16);
}

// Pair p of one row into its record slots; the odd column of a last pair
// that has none reads 0.
template <int C>
void TransposePair(const uint8_t* s, int width, int p, int16_t* slots) {
    const bool second = 2 * p + 1 < width;
    for (int c = 0; c < C; ++c) {
        slots[2 * c] = s[2 * p * C + c];
        slots[2 * c + 1] = second ? s[(2 * p + 1) * C + c] : 0;
    }
}

// The settled lanes of destinations x0 .. x1 - 1, one 64-byte line each,
// go out row by row once the whole strip is done (read back at once, the
// narrow loads would wait for the wide stores to land). Three-byte pixels go
// out as four bytes while a later pixel overwrites the fourth.
template <int C>
inline void ScatterTile(const uint8_t (*tile)[64], int count, uint8_t* const* out, int x0, int x1, int D) {
    const int whole = C == 3 && x1 == D ? x1 - 1 : x1;
    for (int r = 0; r < count; ++r) {
        uint8_t* d = out[r];
        int x = x0;
        if constexpr (C == 3)
            for (; x < whole; ++x) std::memcpy(d + 3 * x, tile[x - x0] + 3 * r, 4);
        for (; x < x1; ++x) std::memcpy(d + C * x, tile[x - x0] + C * r, C);
    }
}

// ---- plain C++ ----

template <int C>
void TransposePlain(const uint8_t* const* rows, int width, int p0, int p1, int16_t* block) {
    for (int r = 0; r < kLanes / C; ++r)
        for (int p = p0; p < p1; ++p) TransposePair<C>(rows[r], width, p, block + p * kRecord + 2 * C * r);
}

template <int C>
void HorizontalPlain(const int16_t* block, int count, uint8_t* const* out, const PairedTaps& taps,
                     const float* reciprocals, int x0, int x1) {
    const int D = static_cast<int>(taps.start.size()) - 1;
    alignas(64) uint8_t tile[kStripColumns][64];
    for (int x = x0; x < x1; ++x) {
        int32_t acc[kLanes] = {};
        for (int e = taps.start[x]; e < taps.start[x + 1]; ++e) {
            const int16_t* rec = block + static_cast<size_t>(taps.pair[e]) * kRecord;
            const int32_t w0 = Low(taps.weights[e]), w1 = High(taps.weights[e]);
            for (int k = 0; k < kLanes; ++k) acc[k] += rec[2 * k] * w0 + rec[2 * k + 1] * w1;
        }
        for (int k = 0; k < kLanes; ++k) tile[x - x0][k] = SettleByte(acc[k], reciprocals[x]);
    }
    ScatterTile<C>(tile, count, out, x0, x1, D);
}

void VerticalTail(const RowPair* pairs, int count, size_t from, size_t width, uint8_t* out, float reciprocal) {
    for (size_t x = from; x < width; ++x) {
        int32_t acc = 0;
        for (int i = 0; i < count; ++i)
            acc += pairs[i].a[x] * Low(pairs[i].weights) + pairs[i].b[x] * High(pairs[i].weights);
        out[x] = SettleByte(acc, reciprocal);
    }
}

void VerticalPlain(const RowPair* pairs, int count, size_t width, uint8_t* out, float reciprocal) {
    constexpr size_t kStep = 256;
    size_t x0 = 0;
    for (; x0 + kStep <= width; x0 += kStep) {
        int32_t acc[kStep] = {};
        for (int i = 0; i < count; ++i) {
            const uint8_t *a = pairs[i].a + x0, *b = pairs[i].b + x0;
            const int32_t w0 = Low(pairs[i].weights), w1 = High(pairs[i].weights);
            for (size_t k = 0; k < kStep; ++k) acc[k] += a[k] * w0 + b[k] * w1;
        }
        for (size_t k = 0; k < kStep; ++k) out[x0 + k] = SettleByte(acc[k], reciprocal);
    }
    VerticalTail(pairs, count, x0, width, out, reciprocal);
}

#ifdef MV_X86_KERNELS

// ---- AVX2 ----

#define MV_AVX2 __attribute__((target("avx2")))

MV_AVX2 inline void Store12(int16_t* to, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), v);
    const int32_t top = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(to + 4, &top, 4);
}

// One row into its slots of every record: 16 source bytes at a time, spread
// to 16-bit samples in record order by a byte shuffle.
// `spill`: the row's slots may be written 16 bytes wide, past their end into
// the next row's, which is laid out after this one.
template <int C>
MV_AVX2 void TransposeRowAvx2(const uint8_t* s, int width, int p0, int p1, int16_t* slots, bool spill) {
    // Loads may reach past the range, within the row: records after p1 are
    // then written early, with the values they get anyway.
    const int bytes = width * C;
    int p = p0;
    if constexpr (C == 1) {
        for (; p < p1 && 2 * p + 16 <= bytes; p += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * p));
            const __m128i lo = _mm_cvtepu8_epi16(v), hi = _mm_cvtepu8_epi16(_mm_srli_si128(v, 8));
            const __m128i halves[2] = {lo, hi};
            for (int h = 0; h < 2; ++h) {
                alignas(16) int32_t d[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(d), halves[h]);
                for (int i = 0; i < 4; ++i) std::memcpy(slots + (p + 4 * h + i) * kRecord, &d[i], 4);
            }
        }
    } else if constexpr (C == 3) {
        const __m128i m0 = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
        const __m128i m1 = _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
        if (spill) {
            for (; p < p1 && 6 * p + 16 <= bytes; p += 2) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6 * p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + p * kRecord), _mm_shuffle_epi8(v, m0));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + (p + 1) * kRecord), _mm_shuffle_epi8(v, m1));
            }
        }
        for (; p < p1 && 6 * p + 16 <= bytes; p += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6 * p));
            Store12(slots + p * kRecord, _mm_shuffle_epi8(v, m0));
            Store12(slots + (p + 1) * kRecord, _mm_shuffle_epi8(v, m1));
        }
    } else {
        const __m128i m0 = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
        const __m128i m1 = _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
        for (; p < p1 && 8 * p + 16 <= bytes; p += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + p * kRecord), _mm_shuffle_epi8(v, m0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + (p + 1) * kRecord), _mm_shuffle_epi8(v, m1));
        }
    }
    for (; p < p1; ++p) TransposePair<C>(s, width, p, slots + p * kRecord);
}

// Sixteen rows read in short pieces are too many streams for the hardware
// prefetcher, so each row's next piece of the same length is fetched ahead.
template <int C>
MV_AVX2 inline void FetchAhead(const uint8_t* row, int width, int p0, int p1) {
    const int from = 2 * p1 * C + 512, to = std::min(width * C, 2 * (2 * p1 - p0) * C + 512);
    for (int b = from; b < to; b += 64) _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
}

template <int C>
MV_AVX2 void TransposeAvx2(const uint8_t* const* rows, int width, int p0, int p1, int16_t* block) {
    for (int r = 0; r < kLanes / C; ++r) {
        FetchAhead<C>(rows[r], width, p0, p1);
        TransposeRowAvx2<C>(rows[r], width, p0, p1, block + 2 * C * r, r + 1 < kLanes / C);
    }
}

// Eight 32-bit lanes divided and truncated as SettleByte does (the clamp
// comes with the saturating packs).
MV_AVX2 inline __m256i SettleAvx2(__m256i sum, __m256 reciprocal) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), reciprocal));
}

// Sixteen quotients in lane order as 16-bit values (signed saturation keeps
// every out-of-range value out of range).
MV_AVX2 inline __m256i Pack16Avx2(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

template <int C>
MV_AVX2 void HorizontalAvx2(const int16_t* block, int count, uint8_t* const* out, const PairedTaps& taps,
                            const float* reciprocals, int x0, int x1) {
    const int D = static_cast<int>(taps.start.size()) - 1;
    alignas(64) uint8_t tile[kStripColumns][64];
    for (int x = x0; x < x1; ++x) {
        __m256i acc[6];
        for (auto& a : acc) a = _mm256_setzero_si256();
        for (int e = taps.start[x]; e < taps.start[x + 1]; ++e) {
            const auto* rec = reinterpret_cast<const __m256i*>(block + static_cast<size_t>(taps.pair[e]) * kRecord);
            const __m256i w = _mm256_set1_epi32(taps.weights[e]);
            for (int i = 0; i < 6; ++i)
                acc[i] = _mm256_add_epi32(acc[i], _mm256_madd_epi16(_mm256_load_si256(rec + i), w));
        }
        const __m256 r = _mm256_set1_ps(reciprocals[x]);
        __m256i q[6];
        for (int i = 0; i < 6; ++i) q[i] = SettleAvx2(acc[i], r);
        const __m256i v0 = Pack16Avx2(q[0], q[1]), v1 = Pack16Avx2(q[2], q[3]), v2 = Pack16Avx2(q[4], q[5]);
        uint8_t* bytes = tile[x - x0];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes),
                           _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8));
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32),
                           _mm256_permute4x64_epi64(_mm256_packus_epi16(v2, v2), 0xD8));
    }
    ScatterTile<C>(tile, count, out, x0, x1, D);
}

MV_AVX2 inline __m256i Widen16Avx2(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 32 samples at a time. Interleaving two rows' 16-bit samples and packing
// the sums back both work within 128-bit halves, so the samples come out in
// their own order.
MV_AVX2 void VerticalAvx2(const RowPair* pairs, int count, size_t width, uint8_t* out, float reciprocal) {
    const __m256 r = _mm256_set1_ps(reciprocal);
    size_t x0 = 0;
    for (; x0 + 32 <= width; x0 += 32) {
        __m256i acc[4];
        for (auto& a : acc) a = _mm256_setzero_si256();
        for (int i = 0; i < count; ++i) {
            const __m256i w = _mm256_set1_epi32(pairs[i].weights);
            for (int h = 0; h < 2; ++h) {
                const __m256i a = Widen16Avx2(pairs[i].a + x0 + 16 * h), b = Widen16Avx2(pairs[i].b + x0 + 16 * h);
                acc[2 * h] = _mm256_add_epi32(acc[2 * h], _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
                acc[2 * h + 1] = _mm256_add_epi32(acc[2 * h + 1], _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
            }
        }
        const __m256i v0 = _mm256_packs_epi32(SettleAvx2(acc[0], r), SettleAvx2(acc[1], r));
        const __m256i v1 = _mm256_packs_epi32(SettleAvx2(acc[2], r), SettleAvx2(acc[3], r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8));
    }
    VerticalTail(pairs, count, x0, width, out, reciprocal);
}

// ---- AVX-512 (BW, VNNI) ----

// GCC 12.2 warns inside its own headers about the undefined source these
// intrinsics pass to their unmasked forms (fixed in GCC 12.3).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define MV_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni,avx512vbmi")))

// Transposes a 16 x 16 matrix of 32-bit cells held one row per register.
MV_AVX512 inline void Transpose16x16(__m512i* m) {
    __m512i a[16], b[16];
    for (int k = 0; k < 16; k += 2) {
        a[k] = _mm512_unpacklo_epi32(m[k], m[k + 1]);
        a[k + 1] = _mm512_unpackhi_epi32(m[k], m[k + 1]);
    }
    // b[4q + c], 128-bit lane L: rows 4q .. 4q + 3 of column 4L + c.
    for (int q = 0; q < 16; q += 4) {
        b[q] = _mm512_unpacklo_epi64(a[q], a[q + 2]);
        b[q + 1] = _mm512_unpackhi_epi64(a[q], a[q + 2]);
        b[q + 2] = _mm512_unpacklo_epi64(a[q + 1], a[q + 3]);
        b[q + 3] = _mm512_unpackhi_epi64(a[q + 1], a[q + 3]);
    }
    for (int c = 0; c < 4; ++c) {
        const __m512i e0 = _mm512_shuffle_i32x4(b[c], b[4 + c], _MM_SHUFFLE(2, 0, 2, 0));
        const __m512i e1 = _mm512_shuffle_i32x4(b[c], b[4 + c], _MM_SHUFFLE(3, 1, 3, 1));
        const __m512i e2 = _mm512_shuffle_i32x4(b[8 + c], b[12 + c], _MM_SHUFFLE(2, 0, 2, 0));
        const __m512i e3 = _mm512_shuffle_i32x4(b[8 + c], b[12 + c], _MM_SHUFFLE(3, 1, 3, 1));
        m[c] = _mm512_shuffle_i32x4(e0, e2, _MM_SHUFFLE(2, 0, 2, 0));
        m[4 + c] = _mm512_shuffle_i32x4(e1, e3, _MM_SHUFFLE(2, 0, 2, 0));
        m[8 + c] = _mm512_shuffle_i32x4(e0, e2, _MM_SHUFFLE(3, 1, 3, 1));
        m[12 + c] = _mm512_shuffle_i32x4(e1, e3, _MM_SHUFFLE(3, 1, 3, 1));
    }
}

// The RGB transposition four rows at a time: two pairs of each row in one
// register, spread to both records' 16-bit slots by one byte shuffle each
// (zeros where the mask is clear), one store of four rows' slots per record.
// Stores spill into the next four rows' slots, written later, except from
// the last four rows.
MV_AVX512 void TransposeRgbAvx512(const uint8_t* const* rows, int width, int p0, int p1, int16_t* block) {
    static constexpr auto kIndex = [] {
        std::array<std::array<uint8_t, 64>, 2> t{};
        for (int second = 0; second < 2; ++second)
            for (int d = 0; d < 48; ++d) {
                const int row = d / 12, element = d % 12 / 2, channel = element / 2, column = element % 2;
                t[second][d] = static_cast<uint8_t>(16 * row + 6 * second + 3 * column + channel);
            }
        return t;
    }();
    constexpr __mmask64 kLowBytes = 0x0000555555555555ULL, kSlots = 0x0000ffffffffffffULL;
    const __m512i first = _mm512_loadu_si512(kIndex[0].data()), second = _mm512_loadu_si512(kIndex[1].data());
    int vectorEnd = p0;  // as in TransposeRowAvx2, records past p1 may be written early
    while (vectorEnd < p1 && 6 * vectorEnd + 16 <= width * 3) vectorEnd += 2;
    for (int r = 0; r < 16; r += 4) {
        for (int q = 0; q < 4; ++q) FetchAhead<3>(rows[r + q], width, p0, p1);
        int16_t* slots = block + 6 * r;
        for (int p = p0; p < vectorEnd; p += 2) {
            const auto at = [&](int q) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r + q] + 6 * p));
            };
            __m512i v = _mm512_castsi128_si512(at(0));
            v = _mm512_inserti32x4(v, at(1), 1);
            v = _mm512_inserti32x4(v, at(2), 2);
            v = _mm512_inserti32x4(v, at(3), 3);
            const __m512i a = _mm512_maskz_permutexvar_epi8(kLowBytes, first, v);
            const __m512i b = _mm512_maskz_permutexvar_epi8(kLowBytes, second, v);
            if (r + 4 < 16) {
                _mm512_storeu_si512(slots + p * kRecord, a);
                _mm512_storeu_si512(slots + (p + 1) * kRecord, b);
            } else {
                _mm512_mask_storeu_epi8(slots + p * kRecord, kSlots, a);
                _mm512_mask_storeu_epi8(slots + (p + 1) * kRecord, kSlots, b);
            }
        }
        for (int q = 0; q < 4; ++q)
            TransposeRowAvx2<3>(rows[r + q], width, vectorEnd, p1, block + 6 * (r + q), r + q + 1 < 16);
    }
}

// ScatterTile for three-byte pixels in registers: 16 destinations at a
// time, each row's pixels spread to 32-bit cells, transposed, packed back to
// three bytes and stored as one run per row.
MV_AVX512 void ScatterTile3Avx512(const uint8_t (*tile)[64], int count, uint8_t* const* out, int x0, int x1) {
    // Byte shuffles: pixel k's three bytes to cell k (its fourth byte repeats
    // the third), and back.
    static constexpr auto kSpread = [] {
        std::array<uint8_t, 64> t{};
        for (int i = 0; i < 64; ++i) t[i] = static_cast<uint8_t>(3 * (i / 4) + std::min(i % 4, 2));
        return t;
    }();
    static constexpr auto kPack = [] {
        std::array<uint8_t, 64> t{};
        for (int i = 0; i < 48; ++i) t[i] = static_cast<uint8_t>(4 * (i / 3) + i % 3);
        return t;
    }();
    const __m512i spreadIdx = _mm512_loadu_si512(kSpread.data()), packIdx = _mm512_loadu_si512(kPack.data());
    for (int g = x0; g < x1; g += 16) {
        const int n = std::min(16, x1 - g);
        __m512i m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = i < n ? _mm512_permutexvar_epi8(spreadIdx, _mm512_load_si512(tile[g - x0 + i]))
                         : _mm512_setzero_si512();
        Transpose16x16(m);
        const __mmask64 mask = (__mmask64{1} << (3 * n)) - 1;
        for (int r = 0; r < count; ++r)
            _mm512_mask_storeu_epi8(out[r] + 3 * g, mask, _mm512_permutexvar_epi8(packIdx, m[r]));
    }
}

MV_AVX512 inline __m512i SettleAvx512(__m512i sum, __m512 reciprocal) {
    return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sum), reciprocal));
}

template <int C>
MV_AVX512 void HorizontalAvx512(const int16_t* block, int count, uint8_t* const* out, const PairedTaps& taps,
                                const float* reciprocals, int x0, int x1) {
    const int D = static_cast<int>(taps.start.size()) - 1;
    const __m512i zero = _mm512_setzero_si512();
    alignas(64) uint8_t tile[kStripColumns][64];
    for (int x = x0; x < x1; ++x) {
        __m512i acc0 = zero, acc1 = zero, acc2 = zero;
        for (int e = taps.start[x]; e < taps.start[x + 1]; ++e) {
            const auto* rec = reinterpret_cast<const __m512i*>(block + static_cast<size_t>(taps.pair[e]) * kRecord);
            const __m512i w = _mm512_set1_epi32(taps.weights[e]);
            acc0 = _mm512_dpwssd_epi32(acc0, _mm512_load_si512(rec), w);
            acc1 = _mm512_dpwssd_epi32(acc1, _mm512_load_si512(rec + 1), w);
            acc2 = _mm512_dpwssd_epi32(acc2, _mm512_load_si512(rec + 2), w);
        }
        const __m512 r = _mm512_set1_ps(reciprocals[x]);
        uint8_t* bytes = tile[x - x0];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes),
                        _mm512_cvtusepi32_epi8(_mm512_max_epi32(SettleAvx512(acc0, r), zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 16),
                        _mm512_cvtusepi32_epi8(_mm512_max_epi32(SettleAvx512(acc1, r), zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 32),
                        _mm512_cvtusepi32_epi8(_mm512_max_epi32(SettleAvx512(acc2, r), zero)));
    }
    if constexpr (C == 3)
        ScatterTile3Avx512(tile, count, out, x0, x1);
    else
        ScatterTile<C>(tile, count, out, x0, x1, D);
}

// 64 samples at a time, in the same lane order as the AVX2 loop.
MV_AVX512 void VerticalAvx512(const RowPair* pairs, int count, size_t width, uint8_t* out, float reciprocal) {
    const __m512 r = _mm512_set1_ps(reciprocal);
    const __m512i zero = _mm512_setzero_si512();
    size_t x0 = 0;
    for (; x0 + 64 <= width; x0 += 64) {
        __m512i acc[4] = {zero, zero, zero, zero};
        for (int i = 0; i < count; ++i) {
            const __m512i w = _mm512_set1_epi32(pairs[i].weights);
            for (int h = 0; h < 2; ++h) {
                const __m512i a = _mm512_cvtepu8_epi16(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs[i].a + x0 + 32 * h)));
                const __m512i b = _mm512_cvtepu8_epi16(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs[i].b + x0 + 32 * h)));
                acc[2 * h] = _mm512_dpwssd_epi32(acc[2 * h], _mm512_unpacklo_epi16(a, b), w);
                acc[2 * h + 1] = _mm512_dpwssd_epi32(acc[2 * h + 1], _mm512_unpackhi_epi16(a, b), w);
            }
        }
        for (int h = 0; h < 2; ++h) {
            const __m512i v = _mm512_packs_epi32(SettleAvx512(acc[2 * h], r), SettleAvx512(acc[2 * h + 1], r));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0 + 32 * h),
                                _mm512_cvtusepi16_epi8(_mm512_max_epi16(v, zero)));
        }
    }
    VerticalTail(pairs, count, x0, width, out, reciprocal);
}
#pragma GCC diagnostic pop

#endif  // MV_X86_KERNELS

template <int C>
constexpr Kernels8 kPlain = {TransposePlain<C>, HorizontalPlain<C>, VerticalPlain};
#ifdef MV_X86_KERNELS
template <int C>
constexpr Kernels8 kAvx2 = {TransposeAvx2<C>, HorizontalAvx2<C>, VerticalAvx2};
// Single-channel rows measure faster through the AVX2 horizontal sums.
template <int C>
constexpr Kernels8 kAvx512 = {C == 3 ? TransposeRgbAvx512 : TransposeAvx2<C>,
                              C == 1 ? HorizontalAvx2<C> : HorizontalAvx512<C>, VerticalAvx512};
#endif

template <int C>
const Kernels8& Pick([[maybe_unused]] VectorUnits units) {
#ifdef MV_X86_KERNELS
    if (units == VectorUnits::avx512) return kAvx512<C>;
    if (units == VectorUnits::avx2) return kAvx2<C>;
#endif
    return kPlain<C>;
}

VectorUnits Probe() {
#ifdef MV_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512vbmi"))
        return VectorUnits::avx512;
    if (__builtin_cpu_supports("avx2")) return VectorUnits::avx2;
#endif
    return VectorUnits::plain;
}

VectorUnits Widest() {
    static const VectorUnits widest = Probe();
    return widest;
}

}  // namespace

bool HaveVectorUnits(VectorUnits units) {
    // The enumeration runs from the widest to the narrowest.
    return units == VectorUnits::best || units >= Widest();
}

const Kernels8& KernelsFor(int channels, VectorUnits units) {
    if (!HaveVectorUnits(units) || units == VectorUnits::best) units = Widest();
    return channels == 1 ? Pick<1>(units) : channels == 3 ? Pick<3>(units) : Pick<4>(units);
}

}  // namespace mirovane
