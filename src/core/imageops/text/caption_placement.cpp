/*
 * Turns the two random alignment names into one concrete place and passes any other alignment
 * through unchanged. Each call makes a single uniform draw from a fixed table, so the same seed
 * always gives the same place.
 */
#include "core/imageops/text/caption_placement.h"

#include <chrono>
#include <random>

namespace mirovane {
namespace {

const char* const kNinePlaces[] = {"Top Left",     "Top Middle",  "Top Right",     "Center Left", "Center Middle",
                                   "Center Right", "Bottom Left", "Bottom Middle", "Bottom Right"};
const char* const kCorners[] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};

template <size_t N>
std::string PickAnew(const char* const (&choices)[N], std::optional<std::uint64_t> seed) {
    // A given seed makes a row's choice repeatable across runs; without one, the steady clock's
    // tick count differs from call to call, so successive captions may land in different places.
    std::mt19937_64 generator(
        seed ? *seed : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return choices[std::uniform_int_distribution<size_t>(0, N - 1)(generator)];
}

}  // namespace

std::string ChoosePlacement(const std::string& alignment, std::optional<std::uint64_t> seed) {
    if (alignment == "Random") return PickAnew(kNinePlaces, seed);
    if (alignment == "Random Corners") return PickAnew(kCorners, seed);
    return alignment;
}

}  // namespace mirovane
