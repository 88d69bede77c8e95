/*
 * Wraps LoadImage with one fallback: any failure other than cancellation leads to content
 * detection, and a second read runs only when content and extension both name known formats that
 * differ.
 */
#include "core/batch/load_source.h"

#include <exception>

#include "core/common/errors.h"

namespace mirovane {

void LoadSource(const std::string& path, WorkImage& image, const MinimumSize& minimumSize) {
    FileFormat detected = FileFormat::Unknown;
    try {
        if (minimumSize)
            LoadImage(path, image, FileFormat::Unknown, minimumSize);
        else
            LoadImage(path, image);
        return;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        detected = DetectFormat(path);
        const FileFormat byName = FormatFromExtension(path);  // Unknown: the content was read already
        if (detected == FileFormat::Unknown || byName == FileFormat::Unknown || detected == byName) throw;
    }
    // The retry starts from an empty image rather than from whatever the failed attempt left in
    // it.
    image.Clear();
    LoadImage(path, image, detected);
}

}  // namespace mirovane
