/*
 * Suggests near names for a mistyped word by edit distance, ignoring letter case, and joins words
 * as "a, b or c" for messages.
 */
#include "suggest.h"

#include <algorithm>

#include "core/common/text.h"

namespace mirovane::cli {

namespace {

// Edit distance, letter case ignored.
size_t Distance(const std::string& first, const std::string& second) {
    const std::string a = AsciiLower(first), b = AsciiLower(second);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string lower = AsciiLower(name);
    // Only candidates within max(2, length/3) edits count. A candidate containing a name of 4 or
    // more letters counts as at that limit, as "jpgquality" does for "quality".
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    size_t best = limit + 1;
    std::vector<std::string> nearest;
    for (const std::string& candidate : candidates) {
        size_t d = Distance(name, candidate);
        if (lower.size() >= 4 && AsciiLower(candidate).find(lower) != std::string::npos) d = std::min(d, limit);
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best) nearest.push_back(candidate);
    }
    // There is no hint when nothing is near or when more than three names tie.
    if (nearest.empty() || nearest.size() > 3) return {};
    return " (did you mean " + Alternatives(nearest) + "?)";
}

std::string Alternatives(const std::vector<std::string>& words) {
    std::string text;
    // One word gives just that word; two give "a or b".
    for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

}  // namespace mirovane::cli
