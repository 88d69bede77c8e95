#include "core/imageops/geometry/resample_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imageops/geometry/resample_kernels8.h"

// The 16-bit inner loops are written for the compiler to vectorise (the
// 8-bit ones have their own vector code); on x86-64 they are also built for
// AVX2 and picked at run time (not under ThreadSanitizer, whose instrumented
// ifunc resolver would run before the sanitizer is up).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_VECTOR_CLONES
#endif
#define MV_INLINE inline __attribute__((always_inline))

namespace mirovane {

namespace {

// The 16-bit filter: Lane is what the horizontal pass keeps per sample in
// its transposed block, Sum what it adds in (32-bit integers, exact), Real
// what the division by the destination's constant divisor runs in. The
// reciprocal is raised by a relative 2^-40 so that an exact quotient never
// truncates one short.
template <typename T>
struct SampleTraits;
template <>
struct SampleTraits<uint16_t> {
    using Lane = int32_t;
    using Sum = int32_t;
    using Real = double;
    static constexpr int kMax = 65535;
    static constexpr double kNudge = 1.0 + 1.0 / (1LL << 40);
};

// The 8-bit filter's raise of its float reciprocals (see SettleByte).
constexpr double kNudge8 = 1.0 + 1.0 / (1 << 22);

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
MV_HORIZONTAL(uint16_t, Horizontal16x1, (HorizontalBlock<uint16_t, 1>))
MV_HORIZONTAL(uint16_t, Horizontal16x3, (HorizontalBlock<uint16_t, 3>))
#undef MV_HORIZONTAL

MV_VECTOR_CLONES void Vertical16(const uint16_t* mid, size_t midStride, int firstRow, uint16_t* out, int y,
                                 const Contributors& cy, double reciprocal) {
    VerticalRow<uint16_t>(mid, midStride, firstRow, out, y, cy, reciprocal);
}

// The destination rows are cut into chunks that each read about this many
// source rows; a chunk runs the horizontal pass over just those rows into a
// small intermediate that is still in the cache when the vertical pass reads
// it. Rows shared by two chunks are filtered by both, the same way (the
// 8-bit filter keeps them instead when one band runs both chunks).
constexpr long long kRowsPerChunk = 192;

// Cuts the destination into chunks over the worker pool: each band makes its
// scratch once (makeScratch()), then runs chunk(scratch, y0, y1, lo, hi) for
// destination rows y0 .. y1 reading source rows lo .. hi.
template <class MakeScratch, class Chunk>
void RunChunks(const Raster& src, const Raster& dst, const Contributors& cx, const Contributors& cy, int maxThreads,
               MakeScratch makeScratch, Chunk chunk) {
    const int H = src.Height(), DH = cy.dstLength;
    if (cx.srcLength != src.Width() || cy.srcLength != H || dst.Width() != cx.dstLength || dst.Height() != DH)
        throw ImageError("Resampler: contributor lists do not match the image sizes");
    const int rows = static_cast<int>(std::min<long long>(DH, std::max<long long>(8, kRowsPerChunk * DH / H)));
    const int chunks = (DH + rows - 1) / rows;
    // Bands run on pool threads: they see a stop through this copy of the
    // caller's token, and the caller throws once they have all returned.
    const std::stop_token stop = CurrentStopToken();
    ParallelFor(
        chunks,
        [&](int c0, int c1) {
            auto scratch = makeScratch();
            for (int c = c0; c < c1; ++c) {
                if (stop.stop_requested()) return;
                const int y0 = c * rows, y1 = std::min(DH, y0 + rows);
                const auto first = cy.index.begin() + cy.start[y0], last = cy.index.begin() + cy.start[y1];
                chunk(scratch, y0, y1, *std::min_element(first, last), *std::max_element(first, last));
            }
        },
        maxThreads);
    ThrowIfStopped();
}

// Memory for a transposed block, aligned for whole-vector loads.
template <typename Lane>
std::unique_ptr<Lane, void (*)(void*)> BlockBuffer(size_t lanes) {
    const size_t bytes = (lanes * sizeof(Lane) + 63) / 64 * 64;
    std::unique_ptr<Lane, void (*)(void*)> block(static_cast<Lane*>(std::aligned_alloc(64, bytes)), std::free);
    if (!block) throw ImageError("Not enough memory to resample the image");
    return block;
}

template <typename T>
void Run(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
         HorizontalFn<T> horizontal, VerticalFn<T> vertical, int maxThreads) {
    using Lane = typename SampleTraits<T>::Lane;
    const size_t midStride = static_cast<size_t>(cx.dstLength) * channels;
    const int blockRows = kLanes / channels;
    const auto rcpX = Reciprocals<T>(cx);
    const auto rcpY = Reciprocals<T>(cy);
    struct Scratch {
        std::unique_ptr<Lane, void (*)(void*)> block;
        std::vector<T> mid;
    };
    RunChunks(
        src, dst, cx, cy, maxThreads,
        [&] {
            return Scratch{BlockBuffer<Lane>(static_cast<size_t>(src.Width()) * kLanes), {}};
        },
        [&](Scratch& s, int y0, int y1, int lo, int hi) {
            s.mid.resize(static_cast<size_t>(hi - lo + 1) * midStride);
            for (int r = lo; r <= hi; r += blockRows)
                horizontal(src, r, std::min(blockRows, hi + 1 - r), s.mid.data() + (r - lo) * midStride, midStride, cx,
                           rcpX.data(), s.block.get());
            for (int y = y0; y < y1; ++y)
                vertical(s.mid.data(), midStride, lo, reinterpret_cast<T*>(dst.Row(y)), y, cy, rcpY[y]);
        });
}

// The 8-bit filter: the same chunks through the integer kernels.
void Run8(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
          const Kernels8& kernels, int maxThreads) {
    const int S = src.Width();
    const size_t midStride = static_cast<size_t>(cx.dstLength) * channels;
    const int blockRows = kLanes / channels;
    const PairedTaps taps = PairColumns(cx);
    std::vector<float> rcpX(cx.dstLength), rcpY(cy.dstLength);
    for (int i = 0; i < cx.dstLength; ++i) rcpX[i] = static_cast<float>(kNudge8 / cx.divisor[i]);
    for (int i = 0; i < cy.dstLength; ++i) rcpY[i] = static_cast<float>(kNudge8 / cy.divisor[i]);
    const std::vector<uint8_t> zeros(static_cast<size_t>(S) * channels);  // stands in for rows past the end
    struct Scratch {
        std::unique_ptr<int16_t, void (*)(void*)> block;
        std::vector<uint8_t> mid;
        int midLo = 0, midHi = -1;  // the source rows `mid` holds
        std::vector<RowPair> pairs;
    };
    RunChunks(
        src, dst, cx, cy, maxThreads,
        [&] {
            return Scratch{BlockBuffer<int16_t>(static_cast<size_t>(S + 1) / 2 * kRecord), {}, 0, -1, {}};
        },
        [&](Scratch& s, int y0, int y1, int lo, int hi) {
            // Rows the band's previous chunk filtered are moved down, not
            // filtered again.
            int first = lo;
            if (s.midLo <= lo && lo <= s.midHi) {
                first = std::min(hi, s.midHi) + 1;
                std::memmove(s.mid.data(), s.mid.data() + (lo - s.midLo) * midStride, (first - lo) * midStride);
            }
            s.mid.resize(static_cast<size_t>(hi - lo + 1) * midStride);
            s.midLo = lo;
            s.midHi = hi;
            const uint8_t* in[kLanes];
            uint8_t* out[kLanes];
            for (int r = first; r <= hi; r += blockRows) {
                const int count = std::min(blockRows, hi + 1 - r);
                const int ahead = std::max(0, std::min(blockRows, hi + 1 - r - blockRows));
                for (int i = 0; i < blockRows; ++i) {
                    in[i] = i < count ? src.Row(r + i) : zeros.data();
                    out[i] = i < count ? s.mid.data() + (r - lo + i) * midStride : nullptr;
                }
                // Records are laid out just ahead of the destinations that
                // read them, so both stay in the first-level cache; the same
                // columns of the next block's rows are fetched meanwhile.
                for (int x0 = 0, done = 0; x0 < cx.dstLength; x0 += kStripColumns) {
                    const int x1 = std::min(cx.dstLength, x0 + kStripColumns);
                    const int reach = taps.reach[x1 - 1];
                    if (reach > done) {
                        const size_t from = static_cast<size_t>(done) * 2 * channels;
                        const size_t to = std::min(static_cast<size_t>(reach) * 2 * channels, src.RowBytes());
                        for (int i = 0; i < ahead; ++i)
                            for (size_t b = from; b < to; b += 64)
                                __builtin_prefetch(src.Row(r + blockRows + i) + b, 0, 2);
                        kernels.transpose(in, S, done, reach, s.block.get());
                        done = reach;
                    }
                    kernels.horizontal(s.block.get(), count, out, taps, rcpX.data(), x0, x1);
                }
            }
            for (int y = y0; y < y1; ++y) {
                const auto row = [&](int t) {
                    return s.mid.data() + static_cast<size_t>(cy.index[t] - lo) * midStride;
                };
                s.pairs.clear();
                for (int t = cy.start[y]; t < cy.start[y + 1]; t += 2) {
                    const bool two = t + 1 < cy.start[y + 1];
                    s.pairs.push_back({row(t), two ? row(t + 1) : row(t),
                                       PackWeights(cy.weight[t], two ? cy.weight[t + 1] : int16_t{0})});
                }
                kernels.vertical(s.pairs.data(), static_cast<int>(s.pairs.size()), midStride, dst.Row(y), rcpY[y]);
            }
        });
}

}  // namespace

void SeparableFilter8(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                      int maxThreads, VectorUnits units) {
    if (channels != 1 && channels != 3 && channels != 4) throw ImageError("Resampler: unsupported channel count");
    Run8(src, dst, channels, cx, cy, KernelsFor(channels, units), maxThreads);
}

void SeparableFilter16(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                       int maxThreads) {
    if (channels != 1 && channels != 3) throw ImageError("Resampler: unsupported channel count");
    const HorizontalFn<uint16_t> h = channels == 1 ? Horizontal16x1 : Horizontal16x3;
    Run<uint16_t>(src, dst, channels, cx, cy, h, Vertical16, maxThreads);
}

}  // namespace mirovane
