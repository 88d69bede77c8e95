// Variance-based box splitting over a 32 x 32 x 32 colour histogram (top five
// bits of red, green and blue). Box statistics come from cumulative moment
// tables, so each candidate cut costs a few lookups.
//
// A box's variance is its summed squared distance to its mean (weighted by
// pixel count), so crowded boxes split first. The box with the largest
// variance is cut where the two halves' summed variance is smallest, over
// every channel and every cut position that leaves both halves occupied.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/numbers.h"
#include "core/common/parallel.h"
#include "core/imageops/raster/quantize_internal.h"

namespace mirovane::quantize_detail {

namespace {

constexpr int kSide = 32;
constexpr int kCells = kSide * kSide * kSide;
constexpr int kEdge = kSide + 1;  // cumulative tables have a zero border

inline int CellOf(const uint8_t* bgr) {
    return ((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3);
}

// Sums over the cells of a box: pixel count, channel sums and the sum of
// squared channel values, all in 5-bit units.
struct Moments {
    long long w = 0, r = 0, g = 0, b = 0, rr = 0;

    Moments operator-(const Moments& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, rr - o.rr}; }
    Moments operator+(const Moments& o) const { return {w + o.w, r + o.r, g + o.g, b + o.b, rr + o.rr}; }

    // Summed squared distance to the mean, times w (exact in 128 bits).
    __int128 ScaledVariance() const {
        return static_cast<__int128>(rr) * w - static_cast<__int128>(r) * r - static_cast<__int128>(g) * g -
               static_cast<__int128>(b) * b;
    }
    double Variance() const { return w == 0 ? 0.0 : static_cast<double>(ScaledVariance()) / static_cast<double>(w); }
};

// Half-open ranges of cells per channel: [lo, hi).
struct Box {
    int lo[3], hi[3];  // red, green, blue
    Moments m;
    double variance = 0;
    bool splittable = false;
};

class MomentTable {
public:
    explicit MomentTable(const std::vector<uint32_t>& counts) : table_(kEdge * kEdge * kEdge) {
        for (int r = 1; r < kEdge; ++r)
            for (int g = 1; g < kEdge; ++g)
                for (int b = 1; b < kEdge; ++b) {
                    const long long n = counts[((r - 1) << 10) | ((g - 1) << 5) | (b - 1)];
                    const int cr = r - 1, cg = g - 1, cb = b - 1;
                    const Moments cell{n, n * cr, n * cg, n * cb, n * (cr * cr + cg * cg + cb * cb)};
                    // Three-dimensional prefix sums by inclusion and exclusion.
                    table_[At(r, g, b)] = cell + At3(r - 1, g, b) + At3(r, g - 1, b) + At3(r, g, b - 1) -
                                          At3(r - 1, g - 1, b) - At3(r - 1, g, b - 1) - At3(r, g - 1, b - 1) +
                                          At3(r - 1, g - 1, b - 1);
                }
    }

    Moments Sum(const int lo[3], const int hi[3]) const {
        return At3(hi[0], hi[1], hi[2]) - At3(lo[0], hi[1], hi[2]) - At3(hi[0], lo[1], hi[2]) -
               At3(hi[0], hi[1], lo[2]) + At3(lo[0], lo[1], hi[2]) + At3(lo[0], hi[1], lo[2]) +
               At3(hi[0], lo[1], lo[2]) - At3(lo[0], lo[1], lo[2]);
    }

private:
    static int At(int r, int g, int b) { return (r * kEdge + g) * kEdge + b; }
    const Moments& At3(int r, int g, int b) const { return table_[At(r, g, b)]; }
    std::vector<Moments> table_;
};

void Measure(Box& box, const MomentTable& table) {
    box.m = table.Sum(box.lo, box.hi);
    box.splittable = box.m.ScaledVariance() > 0;  // also false for a single cell
    box.variance = box.m.Variance();
}

// Cuts `box` where the halves' summed variance is least; `box` keeps the
// lower half and the upper half is returned.
Box Split(Box& box, const MomentTable& table) {
    double best = -1;
    int bestChannel = -1, bestCut = 0;
    for (int c = 0; c < 3; ++c) {
        for (int cut = box.lo[c] + 1; cut < box.hi[c]; ++cut) {
            int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
            hi[c] = cut;
            const Moments lower = table.Sum(box.lo, hi);
            const Moments upper = box.m - lower;
            if (lower.w == 0 || upper.w == 0) continue;
            const double summed = lower.Variance() + upper.Variance();
            if (bestChannel < 0 || summed < best) {
                best = summed;
                bestChannel = c;
                bestCut = cut;
            }
        }
    }
    Box upper = box;
    box.hi[bestChannel] = bestCut;
    upper.lo[bestChannel] = bestCut;
    Measure(box, table);
    Measure(upper, table);
    return upper;
}

std::vector<uint32_t> Histogram(const Raster& rgb, int bpp) {
    std::vector<uint32_t> counts(kCells, 0);
    std::mutex merge;
    const int width = rgb.Width();
    const std::stop_token stop = CurrentStopToken();
    ParallelFor(rgb.Height(), [&](int begin, int end) {
        std::vector<uint32_t> local(kCells, 0);
        for (int y = begin; y < end; ++y) {
            if (y % 64 == 0 && stop.stop_requested()) return;
            const uint8_t* p = rgb.Row(y);
            for (int x = 0; x < width; ++x, p += bpp) ++local[CellOf(p)];
        }
        std::lock_guard lock(merge);
        for (int i = 0; i < kCells; ++i) counts[i] += local[i];
    });
    ThrowIfStopped();
    return counts;
}

}  // namespace

void BoxSplitColors(const Raster& rgb, int bpp, int colors, PaletteImage& out) {
    const MomentTable table(Histogram(rgb, bpp));

    std::vector<Box> boxes(1);
    boxes[0] = Box{{0, 0, 0}, {kSide, kSide, kSide}, {}, 0, false};
    Measure(boxes[0], table);
    while (static_cast<int>(boxes.size()) < colors) {
        int widest = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
            if (boxes[i].splittable && (widest < 0 || boxes[i].variance > boxes[widest].variance)) widest = i;
        if (widest < 0) break;
        boxes.push_back(Split(boxes[widest], table));
    }

    std::vector<uint8_t> boxOfCell(kCells, 0);
    out.palette.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        const double w = static_cast<double>(box.m.w);
        auto level = [&](long long sum) { return static_cast<uint8_t>(Round(static_cast<double>(sum) / w) * 8); };
        out.palette[i] = RGB{level(box.m.r), level(box.m.g), level(box.m.b)};
        for (int r = box.lo[0]; r < box.hi[0]; ++r)
            for (int g = box.lo[1]; g < box.hi[1]; ++g)
                std::memset(&boxOfCell[(r << 10) | (g << 5) | box.lo[2]], static_cast<int>(i), box.hi[2] - box.lo[2]);
    }

    const int width = rgb.Width();
    const std::stop_token stop = CurrentStopToken();
    ParallelFor(rgb.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (y % 64 == 0 && stop.stop_requested()) return;
            const uint8_t* p = rgb.Row(y);
            uint8_t* dst = out.indices.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x, p += bpp) dst[x] = boxOfCell[CellOf(p)];
        }
    });
    ThrowIfStopped();
}

}  // namespace mirovane::quantize_detail
