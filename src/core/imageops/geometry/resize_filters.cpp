/*
 * Gives the reconstruction kernel and support radius of each table filter, and maps stored filter
 * names to TResampleFilter values. FilterSupport's radii match where each FilterKernel branch
 * drops to zero.
 */
#include "core/imageops/geometry/resize_filters.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace mirovane {

namespace {

double Sinc(double u) {
    // Guards the 0/0 at u = 0, where the limit is 1.
    if (u == 0) return 1;
    const double a = std::numbers::pi * u;
    return std::sin(a) / a;
}

}  // namespace

double FilterKernel(TResampleFilter f, double x) {
    // Taking |x| makes every kernel except rfNearest symmetric.
    const double t = std::fabs(x);
    switch (f) {
        case TResampleFilter::rfTriangle:
        case TResampleFilter::rfLinear:
            return t < 1 ? 1 - t : 0;
        case TResampleFilter::rfHermite:
            // Cubic falling from 1 at t=0 to 0 at t=1 with zero slope at both ends.
            return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
        case TResampleFilter::rfBell:
            if (t < 0.5) return 0.75 - t * t;
            if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
            return 0;
        case TResampleFilter::rfBSpline:
            if (t < 1) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
            if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
            return 0;
        case TResampleFilter::rfLanczos3:
            return t < 3 ? Sinc(t) * Sinc(t / 3) : 0;
        case TResampleFilter::rfMitchell:
            if (t < 1) return (7 * t * t * t - 12 * t * t + 16.0 / 3.0) / 6;
            if (t < 2) return (-(7.0 / 3.0) * t * t * t + 12 * t * t - 20 * t + 32.0 / 3.0) / 6;
            return 0;
        case TResampleFilter::rfNearest:
            // Uses the signed x for a half-open box. x=0.5 gives 1 and x=-0.5 gives 0, so a point
            // midway between two samples counts once.
            return (x > -0.5 && x <= 0.5) ? 1 : 0;
        default:
            return 0;
    }
}

double FilterSupport(TResampleFilter f) {
    switch (f) {
        case TResampleFilter::rfBell:
            return 1.5;
        case TResampleFilter::rfBSpline:
        case TResampleFilter::rfMitchell:
            return 2;
        case TResampleFilter::rfLanczos3:
            return 3;
        // Triangle, Linear, Hermite and the Nearest box all fall within radius 1.
        default:
            return 1;
    }
}

// Comparison is exact and case-sensitive, and the first match wins. Both "BiLinear" and "Bilinear"
// map to rfBilinear.
TResampleFilter FilterFromText(const std::string& text) {
    static const std::pair<const char*, TResampleFilter> kNames[] = {
        {"None", TResampleFilter::rfNone},
        {"Lanczos3", TResampleFilter::rfLanczos3},
        {"Bell", TResampleFilter::rfBell},
        {"Triangle", TResampleFilter::rfTriangle},
        {"Hermite", TResampleFilter::rfHermite},
        {"BSpline", TResampleFilter::rfBSpline},
        {"Mitchell", TResampleFilter::rfMitchell},
        {"Nearest", TResampleFilter::rfNearest},
        {"BiLinear", TResampleFilter::rfBilinear},
        {"Bilinear", TResampleFilter::rfBilinear},
        {"Bicubic", TResampleFilter::rfBicubic},
        {"Linear", TResampleFilter::rfLinear},
        {"FastLinear", TResampleFilter::rfFastLinear},
        {"ProjectWB", TResampleFilter::rfProjectWB},
        {"ProjectBW", TResampleFilter::rfProjectBW},
    };
    for (const auto& [name, filter] : kNames)
        if (text == name) return filter;
    // A stored text the list does not know: the default filter.
    return TResampleFilter::rfLanczos3;
}

}  // namespace mirovane
