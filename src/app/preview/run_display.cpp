/*
 * Each observer call arrives on the run's thread and is queued with invokeMethod to the preview
 * controller's thread. Captions and images are turned into Qt values before queueing, so each
 * lambda holds its own copy.
 */
#include "app/preview/run_display.h"

#include "app/preview/preview_controller.h"
#include "app/preview/raster_image.h"

namespace mirovane::app {

void RunDisplay::PanelCaption(PreviewPanel panel, const std::string& caption) {
    QMetaObject::invokeMethod(
        &preview_, [this, panel, text = QString::fromStdString(caption)] { preview_.ShowRunCaption(panel, text); },
        Qt::QueuedConnection);
}

// Read directly and not queued, since PaneWidth reads an atomic.
int RunDisplay::PreviewWidth() const {
    return preview_.PaneWidth();
}

void RunDisplay::PreviewImage(PreviewPanel panel, const Raster& copy) {
    // Converted here, on the run's thread; the window only shows it.
    QMetaObject::invokeMethod(
        &preview_, [this, panel, image = ToQImage(copy)] { preview_.ShowRunImage(panel, image); },
        Qt::QueuedConnection);
}

void RunDisplay::FullScreenImage(const Raster& image) {
    QMetaObject::invokeMethod(
        &preview_, [this, shown = ToQImage(image)] { preview_.ShowRunFullScreenImage(shown); }, Qt::QueuedConnection);
}

}  // namespace mirovane::app
