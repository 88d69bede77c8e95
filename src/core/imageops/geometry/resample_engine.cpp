#include "core/imageops/geometry/resample_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"

// The inner loops are written for the compiler to vectorise; on x86-64 they
// are also built for AVX2 and picked at run time (not under ThreadSanitizer,
// whose instrumented ifunc resolver would run before the sanitizer is up).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_VECTOR_CLONES
#endif
#define MV_INLINE inline __attribute__((always_inline))

namespace mirovane {

namespace {

// Sample type T; Lane is what the horizontal pass keeps per sample in its
// transposed block; Real is the type the division by the destination's
// constant divisor runs in.
//
// 8-bit samples: every product and partial sum is an integer far below 2^24
// (|weight| <= 4096, sums of 255 x weights), so floats hold them exactly and
// give the results of integer arithmetic whatever the order of the
// additions. 16-bit samples sum in 32-bit integers and divide in doubles.
template <typename T>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t> {
    using Lane = float;
    using Sum = float;
    using Real = float;
    static constexpr int kMax = 255;
    // The reciprocal is raised by a relative 2^-22 so that an exact quotient
    // never truncates one short; the raise stays far below the distance
    // 1/divisor between a non-exact quotient and the next integer.
    static constexpr double kNudge = 1.0 + 1.0 / (1 << 22);
};
template <>
struct SampleTraits<uint16_t> {
    using Lane = int32_t;
    using Sum = int32_t;
    using Real = double;
    static constexpr int kMax = 65535;
    static constexpr double kNudge = 1.0 + 1.0 / (1LL << 40);
};

template <typename T>
using Real = typename SampleTraits<T>::Real;

template <typename T>
std::vector<Real<T>> Reciprocals(const Contributors& c) {
    std::vector<Real<T>> r(c.dstLength);
    for (int i = 0; i < c.dstLength; ++i) r[i] = static_cast<Real<T>>(SampleTraits<T>::kNudge / c.divisor[i]);
    return r;
}

// (sum div divisor) clamped: truncation toward zero is the "div", and
// negative quotients clamp to 0 either way.
template <typename T>
MV_INLINE int32_t Settle(typename SampleTraits<T>::Sum sum, Real<T> reciprocal) {
    const auto q = static_cast<int32_t>(static_cast<Real<T>>(sum) * reciprocal);
    return std::clamp(q, 0, SampleTraits<T>::kMax);
}

// A horizontal block is 48 lanes wide: 16 rows of 3 channels, 48 rows of 1,
// 12 rows of 4.
constexpr int kLanes = 48;

// Lays `rows` source rows from y0 out so that source column j of all of them
// is the run of lanes block[j * kLanes ...]: lane r * C + c is channel c of
// row r. Lanes of missing rows are zero.
template <typename T, int C, typename Lane>
MV_INLINE void TransposeRows(const Raster& src, int y0, int rows, Lane* block) {
    const int S = src.Width();
    for (int r = 0; r < kLanes / C; ++r) {
        const T* s = r < rows ? reinterpret_cast<const T*>(src.Row(y0 + r)) : nullptr;
        for (int j = 0; j < S; ++j)
            for (int c = 0; c < C; ++c) block[j * kLanes + r * C + c] = s ? static_cast<Lane>(s[j * C + c]) : Lane{};
    }
}

// Horizontal pass of `rows` (at most kLanes / C) source rows from y0 into
// `out`: the rows are first transposed so that one source column of all of
// them is a contiguous run of lanes, then every destination pixel is one
// weighted sum of whole runs.
template <typename T, int C>
MV_INLINE void HorizontalBlock(const Raster& src, int y0, int rows, T* out, size_t outStride, const Contributors& cx,
                               const Real<T>* rcp, typename SampleTraits<T>::Lane* block) {
    using Lane = typename SampleTraits<T>::Lane;
    using Sum = typename SampleTraits<T>::Sum;
    const int D = cx.dstLength;
    TransposeRows<T, C>(src, y0, rows, block);
    const int* start = cx.start.data();
    const int* index = cx.index.data();
    const int16_t* weight = cx.weight.data();
    for (int x = 0; x < D; ++x) {
        Sum acc[kLanes] = {};
        for (int t = start[x]; t < start[x + 1]; ++t) {
            const Lane* col = block + static_cast<size_t>(index[t]) * kLanes;
            const Sum w = weight[t];
            for (int k = 0; k < kLanes; ++k) acc[k] += static_cast<Sum>(col[k]) * w;
        }
        int32_t q[kLanes];
        const Real<T> r = rcp[x];
        for (int k = 0; k < kLanes; ++k) q[k] = Settle<T>(acc[k], r);
        T* d = out + static_cast<size_t>(x) * C;
        for (int rr = 0; rr < rows; ++rr, d += outStride)
            for (int c = 0; c < C; ++c) d[c] = static_cast<T>(q[rr * C + c]);
    }
}

// The 8-bit horizontal pass with its sums held in vector registers across
// all the taps of a destination pixel (left to itself, the compiler turns
// that loop nest around and walks the taps one lane at a time).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // internal functions only; the vector ABI never crosses a library
typedef float Vec8f __attribute__((vector_size(32)));
typedef int32_t Vec8i __attribute__((vector_size(32)));

template <int C>
MV_INLINE void HorizontalBlock8(const Raster& src, int y0, int rows, uint8_t* out, size_t outStride,
                                const Contributors& cx, const float* rcp, float* block) {
    constexpr int V = kLanes / 8;
    const int D = cx.dstLength;
    TransposeRows<uint8_t, C>(src, y0, rows, block);
    const int* start = cx.start.data();
    const int* index = cx.index.data();
    const int16_t* weight = cx.weight.data();
    const Vec8i zero = {}, top = zero + 255;
    for (int x = 0; x < D; ++x) {
        Vec8f acc[V] = {};
        for (int t = start[x]; t < start[x + 1]; ++t) {
            const Vec8f* col = reinterpret_cast<const Vec8f*>(block + static_cast<size_t>(index[t]) * kLanes);
            const float w = weight[t];
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) acc[v] += col[v] * w;
        }
        alignas(32) int32_t q[kLanes];
        const float r = rcp[x];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            Vec8i n = __builtin_convertvector(acc[v] * r, Vec8i);  // truncates toward zero
            n = n < zero ? zero : n;
            reinterpret_cast<Vec8i*>(q)[v] = n > top ? top : n;
        }
        uint8_t* d = out + static_cast<size_t>(x) * C;
        for (int rr = 0; rr < rows; ++rr, d += outStride)
            for (int c = 0; c < C; ++c) d[c] = static_cast<uint8_t>(q[rr * C + c]);
    }
}
typedef uint8_t Vec16b __attribute__((vector_size(16)));
typedef int16_t Vec16s __attribute__((vector_size(32)));
typedef int16_t Vec8s __attribute__((vector_size(16)));

// Sixteen bytes as two vectors of eight floats (bytes widen through 16 and
// 32 bits; a direct byte-to-float conversion is not vectorised).
MV_INLINE void Widen(const uint8_t* p, Vec8f& lo, Vec8f& hi) {
    Vec16b b;
    std::memcpy(&b, p, 16);
    const Vec16s h = __builtin_convertvector(b, Vec16s);
    const Vec8s l = __builtin_shufflevector(h, h, 0, 1, 2, 3, 4, 5, 6, 7);
    const Vec8s u = __builtin_shufflevector(h, h, 8, 9, 10, 11, 12, 13, 14, 15);
    lo = __builtin_convertvector(__builtin_convertvector(l, Vec8i), Vec8f);
    hi = __builtin_convertvector(__builtin_convertvector(u, Vec8i), Vec8f);
}

// The 8-bit vertical pass of destination row y: 64 samples at a time, their
// sums in registers across all the contributing rows.
MV_INLINE void VerticalRow8(const uint8_t* mid, size_t midStride, int firstRow, uint8_t* out, int y,
                            const Contributors& cy, float reciprocal) {
    constexpr size_t kStep = 64;
    constexpr int V = kStep / 8;
    const int begin = cy.start[y], end = cy.start[y + 1];
    const Vec8i zero = {}, top = zero + 255;
    size_t x0 = 0;
    for (; x0 + kStep <= midStride; x0 += kStep) {
        Vec8f acc[V] = {};
        for (int t = begin; t < end; ++t) {
            const uint8_t* s = mid + static_cast<size_t>(cy.index[t] - firstRow) * midStride + x0;
            const float w = cy.weight[t];
#pragma GCC unroll 4
            for (int v = 0; v < V; v += 2) {
                Vec8f lo, hi;
                Widen(s + 8 * v, lo, hi);
                acc[v] += lo * w;
                acc[v + 1] += hi * w;
            }
        }
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            Vec8i n = __builtin_convertvector(acc[v] * reciprocal, Vec8i);
            n = n < zero ? zero : n;
            n = n > top ? top : n;
            for (int k = 0; k < 8; ++k) out[x0 + 8 * v + k] = static_cast<uint8_t>(n[k]);
        }
    }
    for (; x0 < midStride; ++x0) {
        float acc = 0;
        for (int t = begin; t < end; ++t)
            acc += static_cast<float>(mid[static_cast<size_t>(cy.index[t] - firstRow) * midStride + x0]) *
                   static_cast<float>(cy.weight[t]);
        out[x0] = static_cast<uint8_t>(Settle<uint8_t>(acc, reciprocal));
    }
}
#pragma GCC diagnostic pop

// Vertical pass of destination row y from the intermediate rows (the first
// held being source row `firstRow`), in chunks that keep the sums in the
// first-level cache.
template <typename T>
MV_INLINE void VerticalRow(const T* mid, size_t midStride, int firstRow, T* out, int y, const Contributors& cy,
                           Real<T> reciprocal) {
    using Sum = typename SampleTraits<T>::Sum;
    const int begin = cy.start[y], end = cy.start[y + 1];
    constexpr size_t kStep = 512;
    alignas(32) Sum acc[kStep];
    alignas(32) int32_t q[kStep];
    for (size_t x0 = 0; x0 < midStride; x0 += kStep) {
        const size_t n = std::min(kStep, midStride - x0);
        std::fill(acc, acc + kStep, Sum{});
        for (int t = begin; t < end; ++t) {
            const T* s = mid + static_cast<size_t>(cy.index[t] - firstRow) * midStride + x0;
            const Sum w = cy.weight[t];
            for (size_t k = 0; k < n; ++k) acc[k] += static_cast<Sum>(s[k]) * w;
        }
        for (size_t k = 0; k < n; ++k) q[k] = Settle<T>(acc[k], reciprocal);
        for (size_t k = 0; k < n; ++k) out[x0 + k] = static_cast<T>(q[k]);
    }
}

template <typename T>
using HorizontalFn = void (*)(const Raster&, int, int, T*, size_t, const Contributors&, const Real<T>*,
                              typename SampleTraits<T>::Lane*);
template <typename T>
using VerticalFn = void (*)(const T*, size_t, int, T*, int, const Contributors&, Real<T>);

// One entry point per sample layout, cloned for the vector units at hand.
#define MV_HORIZONTAL(T, NAME, BODY)                                                                                  \
    MV_VECTOR_CLONES void NAME(const Raster& src, int y0, int rows, T* out, size_t outStride, const Contributors& cx, \
                               const Real<T>* rcp, SampleTraits<T>::Lane* block) {                                    \
        BODY(src, y0, rows, out, outStride, cx, rcp, block);                                                          \
    }
MV_HORIZONTAL(uint8_t, Horizontal8x1, HorizontalBlock8<1>)
MV_HORIZONTAL(uint8_t, Horizontal8x3, HorizontalBlock8<3>)
MV_HORIZONTAL(uint8_t, Horizontal8x4, HorizontalBlock8<4>)
MV_HORIZONTAL(uint16_t, Horizontal16x1, (HorizontalBlock<uint16_t, 1>))
MV_HORIZONTAL(uint16_t, Horizontal16x3, (HorizontalBlock<uint16_t, 3>))
#undef MV_HORIZONTAL

MV_VECTOR_CLONES void Vertical8(const uint8_t* mid, size_t midStride, int firstRow, uint8_t* out, int y,
                                const Contributors& cy, float reciprocal) {
    VerticalRow8(mid, midStride, firstRow, out, y, cy, reciprocal);
}
MV_VECTOR_CLONES void Vertical16(const uint16_t* mid, size_t midStride, int firstRow, uint16_t* out, int y,
                                 const Contributors& cy, double reciprocal) {
    VerticalRow<uint16_t>(mid, midStride, firstRow, out, y, cy, reciprocal);
}

// The destination rows are cut into chunks that each read about this many
// source rows; a chunk runs the horizontal pass over just those rows into a
// small intermediate that is still in the cache when the vertical pass reads
// it. Rows shared by two chunks are filtered by both, the same way.
constexpr long long kRowsPerChunk = 192;

template <typename T>
void Run(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
         HorizontalFn<T> horizontal, VerticalFn<T> vertical, int maxThreads) {
    using Lane = typename SampleTraits<T>::Lane;
    const int S = src.Width(), H = src.Height(), DH = cy.dstLength;
    if (cx.srcLength != S || cy.srcLength != H || dst.Width() != cx.dstLength || dst.Height() != DH)
        throw ImageError("Resampler: contributor lists do not match the image sizes");
    const size_t midStride = static_cast<size_t>(cx.dstLength) * channels;
    const int blockRows = kLanes / channels;
    const auto rcpX = Reciprocals<T>(cx);
    const auto rcpY = Reciprocals<T>(cy);
    const int chunk = static_cast<int>(std::min<long long>(DH, std::max<long long>(8, kRowsPerChunk * DH / H)));
    const int chunks = (DH + chunk - 1) / chunk;
    // Bands run on pool threads: they see a stop through this copy of the
    // caller's token, and the caller throws once they have all returned.
    const std::stop_token stop = CurrentStopToken();

    ParallelFor(
        chunks,
        [&](int c0, int c1) {
            const size_t blockBytes = (static_cast<size_t>(S) * kLanes * sizeof(Lane) + 63) / 64 * 64;
            std::unique_ptr<Lane, void (*)(void*)> block(static_cast<Lane*>(std::aligned_alloc(64, blockBytes)),
                                                         std::free);
            if (!block) throw ImageError("Not enough memory to resample the image");
            std::vector<T> mid;
            for (int c = c0; c < c1; ++c) {
                if (stop.stop_requested()) return;
                const int y0 = c * chunk, y1 = std::min(DH, y0 + chunk);
                const auto first = cy.index.begin() + cy.start[y0], last = cy.index.begin() + cy.start[y1];
                const int lo = *std::min_element(first, last), hi = *std::max_element(first, last);
                mid.resize(static_cast<size_t>(hi - lo + 1) * midStride);
                for (int r = lo; r <= hi; r += blockRows)
                    horizontal(src, r, std::min(blockRows, hi + 1 - r), mid.data() + (r - lo) * midStride, midStride,
                               cx, rcpX.data(), block.get());
                for (int y = y0; y < y1; ++y)
                    vertical(mid.data(), midStride, lo, reinterpret_cast<T*>(dst.Row(y)), y, cy, rcpY[y]);
            }
        },
        maxThreads);
    ThrowIfStopped();
}

}  // namespace

void SeparableFilter8(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                      int maxThreads) {
    if (channels != 1 && channels != 3 && channels != 4) throw ImageError("Resampler: unsupported channel count");
    const HorizontalFn<uint8_t> h = channels == 1 ? Horizontal8x1 : channels == 3 ? Horizontal8x3 : Horizontal8x4;
    Run<uint8_t>(src, dst, channels, cx, cy, h, Vertical8, maxThreads);
}

void SeparableFilter16(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                       int maxThreads) {
    if (channels != 1 && channels != 3) throw ImageError("Resampler: unsupported channel count");
    const HorizontalFn<uint16_t> h = channels == 1 ? Horizontal16x1 : Horizontal16x3;
    Run<uint16_t>(src, dst, channels, cx, cy, h, Vertical16, maxThreads);
}

}  // namespace mirovane
