/*
 * Builds the single warning line for an output written without some metadata parts, each part
 * followed by its reason.
 */
#include "core/codecs/dropped_part.h"

namespace mirovane {

std::string DroppedPartsWarning(const std::string& path, const std::vector<DroppedPart>& dropped) {
    std::string line = path + ": warning: written without";
    for (size_t i = 0; i < dropped.size(); ++i)
        line += (i ? " and its " : " its ") + dropped[i].part + " (" + dropped[i].reason + ")";
    return line;
}

}  // namespace mirovane
