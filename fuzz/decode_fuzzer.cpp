// One image reader on any bytes: an ImageError is fine, anything the
// sanitizers see, a crash, a hang or a huge allocation is a finding.
#include <cstdint>
#include <exception>

#include "core/codecs/image_io.h"
#include "fuzz_file.h"

using namespace mirovane;

constexpr FileFormat kFormat = FileFormat::MIROVANE_FUZZ_FORMAT;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetBudget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput(data, size, ExtensionOf(kFormat));
    try {
        WorkImage image;
        LoadImage(path, image, kFormat);
    } catch (const std::exception&) {
    }
    try {
        LoadParameters(path);
    } catch (const std::exception&) {
    }
    return 0;
}
