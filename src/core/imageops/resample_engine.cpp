#include "core/imageops/resample_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/common/errors.h"
#include "core/common/parallel.h"

// The inner loops are written for the compiler to vectorise; on x86-64 they
// are also built for AVX2 and picked at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_VECTOR_CLONES
#endif

namespace mirovane {

namespace {

// Sample type T; Lane is what the horizontal pass keeps per sample in its
// transposed block (wide enough for the products to widen cleanly); Real is
// the type the division by the constant divisor runs in, exact for every
// sum the type can meet: floats hold the 8-bit sums exactly, doubles the
// 16-bit ones.
template <typename T>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t> {
    using Lane = int16_t;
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
    using Real = double;
    static constexpr int kMax = 65535;
    static constexpr double kNudge = 1.0 + 1.0 / (1LL << 40);
};

template <typename T>
std::vector<typename SampleTraits<T>::Real> Reciprocals(const Contributors& c) {
    std::vector<typename SampleTraits<T>::Real> r(c.dstLength);
    for (int i = 0; i < c.dstLength; ++i)
        r[i] = static_cast<typename SampleTraits<T>::Real>(SampleTraits<T>::kNudge / c.divisor[i]);
    return r;
}

template <typename T>
inline T Settle(int32_t sum, typename SampleTraits<T>::Real reciprocal) {
    // Truncation toward zero is the "div"; negative quotients clamp to 0 anyway.
    const int32_t q = static_cast<int32_t>(static_cast<typename SampleTraits<T>::Real>(sum) * reciprocal);
    return static_cast<T>(std::clamp(q, 0, SampleTraits<T>::kMax));
}

constexpr int kBlockRows = 16;

// Horizontal pass over rows [y0, y0 + kBlockRows): the block is first
// transposed so that one source column of all its rows and channels is a
// contiguous run of lanes, then every destination pixel is one sum of whole
// runs.
template <typename T, int C>
inline __attribute__((always_inline)) void HorizontalBlock(const Raster& src, T* mid, int y0,
                                                            const Contributors& cx,
                                                            const typename SampleTraits<T>::Real* rcp,
                                                            typename SampleTraits<T>::Lane* block) {
    using Lane = typename SampleTraits<T>::Lane;
    constexpr int L = kBlockRows * C;
    const int S = cx.srcLength, D = cx.dstLength;
    const int rows = std::min(kBlockRows, src.Height() - y0);
    for (int r = 0; r < kBlockRows; ++r) {
        if (r < rows) {
            const T* s = reinterpret_cast<const T*>(src.Row(y0 + r));
            for (int j = 0; j < S; ++j)
                for (int c = 0; c < C; ++c) block[j * L + r * C + c] = static_cast<Lane>(s[j * C + c]);
        } else {
            for (int j = 0; j < S; ++j)
                for (int c = 0; c < C; ++c) block[j * L + r * C + c] = 0;
        }
    }
    const int* start = cx.start.data();
    const int* index = cx.index.data();
    const int16_t* weight = cx.weight.data();
    const size_t midStride = static_cast<size_t>(D) * C;
    for (int x = 0; x < D; ++x) {
        int32_t acc[L] = {};
        for (int t = start[x]; t < start[x + 1]; ++t) {
            const Lane* col = block + static_cast<size_t>(index[t]) * L;
            const int32_t w = weight[t];
            for (int k = 0; k < L; ++k) acc[k] += static_cast<int32_t>(col[k]) * w;
        }
        T out[L];
        const auto r = rcp[x];
        for (int k = 0; k < L; ++k) out[k] = Settle<T>(acc[k], r);
        for (int rr = 0; rr < rows; ++rr)
            std::memcpy(mid + static_cast<size_t>(y0 + rr) * midStride + static_cast<size_t>(x) * C, out + rr * C,
                        C * sizeof(T));
    }
}

constexpr int kChunk = 1024;

// Vertical pass of destination row y: whole runs of the intermediate's rows,
// in chunks that keep the sums in the first-level cache.
template <typename T>
inline __attribute__((always_inline)) void VerticalRow(const T* mid, size_t midStride, T* out, int y,
                                                        const Contributors& cy,
                                                        typename SampleTraits<T>::Real reciprocal) {
    const int begin = cy.start[y], end = cy.start[y + 1];
    for (size_t x0 = 0; x0 < midStride; x0 += kChunk) {
        const int n = static_cast<int>(std::min<size_t>(kChunk, midStride - x0));
        int32_t acc[kChunk] = {};
        for (int t = begin; t < end; ++t) {
            const T* s = mid + static_cast<size_t>(cy.index[t]) * midStride + x0;
            const int32_t w = cy.weight[t];
            for (int k = 0; k < n; ++k) acc[k] += static_cast<int32_t>(s[k]) * w;
        }
        for (int k = 0; k < n; ++k) out[x0 + k] = Settle<T>(acc[k], reciprocal);
    }
}

// One entry point per sample layout, cloned for the vector units at hand.
#define MV_HORIZONTAL(T, C, NAME)                                                                      \
    MV_VECTOR_CLONES void NAME(const Raster& src, T* mid, int y0, const Contributors& cx,              \
                               const SampleTraits<T>::Real* rcp, SampleTraits<T>::Lane* block) {       \
        HorizontalBlock<T, C>(src, mid, y0, cx, rcp, block);                                           \
    }
MV_HORIZONTAL(uint8_t, 1, Horizontal8x1)
MV_HORIZONTAL(uint8_t, 3, Horizontal8x3)
MV_HORIZONTAL(uint8_t, 4, Horizontal8x4)
MV_HORIZONTAL(uint16_t, 1, Horizontal16x1)
MV_HORIZONTAL(uint16_t, 3, Horizontal16x3)
#undef MV_HORIZONTAL

MV_VECTOR_CLONES void Vertical8(const uint8_t* mid, size_t midStride, uint8_t* out, int y, const Contributors& cy,
                                float reciprocal) {
    VerticalRow<uint8_t>(mid, midStride, out, y, cy, reciprocal);
}
MV_VECTOR_CLONES void Vertical16(const uint16_t* mid, size_t midStride, uint16_t* out, int y, const Contributors& cy,
                                 double reciprocal) {
    VerticalRow<uint16_t>(mid, midStride, out, y, cy, reciprocal);
}

template <typename T>
using HorizontalFn = void (*)(const Raster&, T*, int, const Contributors&, const typename SampleTraits<T>::Real*,
                              typename SampleTraits<T>::Lane*);

template <typename T>
void Run(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
         HorizontalFn<T> horizontal,
         void (*vertical)(const T*, size_t, T*, int, const Contributors&, typename SampleTraits<T>::Real),
         int maxThreads) {
    using Lane = typename SampleTraits<T>::Lane;
    const int S = src.Width(), H = src.Height();
    if (cx.srcLength != S || cy.srcLength != H || dst.Width() != cx.dstLength || dst.Height() != cy.dstLength)
        throw ImageError("Resampler: contributor lists do not match the image sizes");
    const size_t midStride = static_cast<size_t>(cx.dstLength) * channels;
    auto mid = std::make_unique_for_overwrite<T[]>(midStride * H);
    const auto rcpX = Reciprocals<T>(cx);
    const auto rcpY = Reciprocals<T>(cy);

    const int blocks = (H + kBlockRows - 1) / kBlockRows;
    ParallelFor(
        blocks,
        [&](int b0, int b1) {
            auto block = std::make_unique_for_overwrite<Lane[]>(static_cast<size_t>(S) * kBlockRows * channels);
            for (int b = b0; b < b1; ++b) horizontal(src, mid.get(), b * kBlockRows, cx, rcpX.data(), block.get());
        },
        maxThreads);
    ParallelFor(
        cy.dstLength,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                vertical(mid.get(), midStride, reinterpret_cast<T*>(dst.Row(y)), y, cy, rcpY[y]);
        },
        maxThreads);
}

}  // namespace

void SeparableFilter8(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                      int maxThreads) {
    HorizontalFn<uint8_t> h = channels == 1 ? Horizontal8x1 : channels == 3 ? Horizontal8x3 : Horizontal8x4;
    if (channels != 1 && channels != 3 && channels != 4) throw ImageError("Resampler: unsupported channel count");
    Run<uint8_t>(src, dst, channels, cx, cy, h, Vertical8, maxThreads);
}

void SeparableFilter16(const Raster& src, Raster& dst, int channels, const Contributors& cx, const Contributors& cy,
                       int maxThreads) {
    if (channels != 1 && channels != 3) throw ImageError("Resampler: unsupported channel count");
    HorizontalFn<uint16_t> h = channels == 1 ? Horizontal16x1 : Horizontal16x3;
    Run<uint16_t>(src, dst, channels, cx, cy, h, Vertical16, maxThreads);
}

}  // namespace mirovane
