#include "core/batch/load_source.h"

#include <exception>

#include "core/codecs/image_io.h"

namespace mirovane {

void LoadSource(const std::string& path, WorkImage& image) {
    FileFormat detected = FileFormat::Unknown;
    try {
        LoadImage(path, image);
        return;
    } catch (const std::exception&) {
        detected = DetectFormat(path);
        if (detected == FileFormat::Unknown) throw;
    }
    image.Clear();
    LoadImage(path, image, detected);
}

}  // namespace mirovane
