#pragma once
// The placement choice shared by the caption and the watermark.

#include <cstdint>
#include <optional>
#include <string>

namespace mirovane {

// "Random" becomes one of the nine places "Top Left" ... "Bottom Right",
// "Random Corners" one of the four corners, each chosen anew with a generator
// seeded with `seed` (a run's rows: one seed per row) or else from the
// clock; any other text is returned as it is.
std::string ChoosePlacement(const std::string& alignment, std::optional<std::uint64_t> seed = std::nullopt);

}  // namespace mirovane
