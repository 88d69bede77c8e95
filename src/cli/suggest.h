#pragma once
// "did you mean ...?" for a mistyped setting or option name, and the list
// of words it and other messages offer.

#include <string>
#include <vector>

namespace mirovane::cli {

// " (did you mean a or b?)" naming the candidates nearest to `name` (letter
// case ignored; a candidate holding `name` as a part of four letters or more
// counts as near), or empty when none is near or too many are.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);

// "a, b or c"
std::string Alternatives(const std::vector<std::string>& words);

}  // namespace mirovane::cli
