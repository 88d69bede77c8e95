#pragma once
// The placement choice shared by the caption and the watermark.

#include <string>

namespace mirovane {

// "Random" becomes one of the nine places "Top Left" ... "Bottom Right",
// "Random Corners" one of the four corners, each chosen anew with a generator
// seeded from the clock; any other text is returned as it is.
std::string ChoosePlacement(const std::string& alignment);

}  // namespace mirovane
