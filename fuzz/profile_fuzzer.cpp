// The profile loader on any text: unknown elements, broken markup, odd
// encodings and out-of-range values are taken or dropped, never a crash.
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/settings/persistence.h"
#include "core/settings/settings.h"

using namespace mirovane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Settings settings;
    try {
        ApplyProfileText(settings, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    // What was restored must read back without surprises.
    for (const std::string& key : SettingKeyList()) {
        const std::string name = SettingNameOfKey(key);
        if (settings.Has(name)) settings.StoredText(name);
    }
    return 0;
}
