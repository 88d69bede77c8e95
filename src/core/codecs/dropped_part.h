#pragma once
// Parts of a picture's metadata that its output was written without. An
// output never fails over its metadata: a part a library refuses is left
// out, and the row says which and why.

#include <string>
#include <utility>
#include <vector>

#include "core/common/errors.h"

namespace mirovane {

struct DroppedPart {
    std::string part;    // "XMP packet", "maker notes", "IPTC data", "EXIF data", "colour profile"
    std::string reason;  // the library call that refused it, in that library's words
};

// The one line that tells about a file written without some of its parts:
// "PATH: warning: written without its XMP packet (REASON)", further parts
// joined with " and its ...".
std::string DroppedPartsWarning(const std::string& path, const std::vector<DroppedPart>& dropped);

// An encoder refuses the colour profile it was given; the picture is
// written again without it.
class ProfileRefused : public ImageError {
public:
    explicit ProfileRefused(const std::string& reason) : ImageError(reason) {}
};

}  // namespace mirovane
