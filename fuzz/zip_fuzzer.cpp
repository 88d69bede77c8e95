// Zip Originals adds to an existing archive: libzip reads that archive's
// directory and copies its entries into the new one. Any bytes as that
// archive: a FileError is fine, anything the sanitizers see, a crash, a hang
// or a huge allocation is a finding.
#include <cstdint>
#include <exception>

#include "core/batch/zip_originals.h"
#include "fuzz_file.h"

using namespace mirovane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetBudget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kPhoto[] = "a photograph's bytes";
    static const std::string photo = fuzz::WriteInput(kPhoto, sizeof kPhoto, ".jpg");
    const std::string archive = fuzz::WriteInput(data, size, ".zip");
    try {
        ZipFiles({photo}, archive);
    } catch (const std::exception&) {
    }
    return 0;
}
