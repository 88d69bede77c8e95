#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/numbers.h"
#include "core/imageops/geometry/canvas.h"

namespace mirovane {

namespace {

struct Point {
    long long x, y;
};

// Point k of n on the cubic Bezier curve p0, p1, p2, p3, coordinates rounded.
Point Bezier(long long k, long long n, const double (&p)[4][2]) {
    const double t = static_cast<double>(k) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return {Round(a * p[0][0] + b * p[1][0] + c * p[2][0] + d * p[3][0]),
            Round(a * p[0][1] + b * p[1][1] + c * p[2][1] + d * p[3][1])};
}

}  // namespace

void RoundImage(Raster& raster, int rx, int ry) {
    if (raster.Empty() || rx <= 0 || ry <= 0) return;
    const int w = raster.Width(), h = raster.Height();
    const long long n = static_cast<long long>(rx) + ry;
    const double top[4][2] = {{0, double(ry)}, {0, 0}, {double(rx), 0}, {double(rx), 0}};
    const double bottom[4][2] = {
        {double(w), double(h) - ry}, {double(w), double(h)}, {double(w) - rx, double(h)}, {double(w) - rx, double(h)}};

    // Every curve point clears a rectangle reaching into its corner. Per row
    // that is a run from the image edge: topEnd[y] is the last transparent x
    // of the top-left corner, bottomStart[y] the first one of the
    // bottom-right corner; the other two corners mirror them.
    // Along the top curve y never grows and x never shrinks; along the bottom
    // one y never shrinks and x never grows. So the points that reach a row
    // are a run k = 1..K, the last of them reaches furthest, and K is found
    // by bisection: the work stays bounded however large the radii are.
    const auto lastOf = [n](auto&& reaches) {  // largest k in 1..n with reaches(k), else 0
        long long lo = 0, hi = n;
        while (lo < hi) {
            const long long mid = lo + (hi - lo + 1) / 2;
            if (reaches(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    std::vector<long long> topEnd(h, -1), bottomStart(h, w);
    for (int y = 0; y < h; ++y) {
        const long long k = lastOf([&](long long i) { return Bezier(i, n, top).y >= y; });
        if (k > 0) topEnd[y] = std::min<long long>(Bezier(k, n, top).x, w - 1);
        const long long j = lastOf([&](long long i) { return Bezier(i, n, bottom).y <= y + 1; });
        if (j > 0) bottomStart[y] = std::max<long long>(Bezier(j, n, bottom).x, 1) - 1;
    }

    if (!raster.HasAlpha()) raster.CreateAlpha(255);
    for (int y = 0; y < h; ++y) {
        uint8_t* a = raster.AlphaRow(y);
        if (topEnd[y] >= 0) {
            const size_t run = static_cast<size_t>(topEnd[y]) + 1;
            std::memset(a, 0, run);
            std::memset(a + w - run, 0, run);
        }
        if (bottomStart[y] < w) {
            const size_t run = static_cast<size_t>(w - bottomStart[y]);
            std::memset(a + bottomStart[y], 0, run);
            std::memset(a, 0, run);
        }
    }
    raster.UpdateAlphaOpaqueFlag();
}

}  // namespace mirovane
