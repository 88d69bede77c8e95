#pragma once
// ICC profiles made with lcms for the tests, as the bytes a file embeds.

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace mirovane::testing {

// The profile's ICC bytes; the profile is closed.
inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// sRGB's: a profile the pixels need no conversion for.
inline std::vector<uint8_t> SrgbProfile() {
    return ProfileBytes(cmsCreate_sRGBProfile());
}

}  // namespace mirovane::testing
