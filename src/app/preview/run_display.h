#pragma once
// RunDisplay: the display updates of a run (the panes' captions and copies,
// the full-screen view), taken on the run's thread and shown on the window's.
// The window's run observer derives from it and adds the rest (progress,
// messages, the contact sheet).

#include "core/batch/run_driver.h"

namespace mirovane::app {

class PreviewController;

class RunDisplay : public RunObserver {
public:
    explicit RunDisplay(PreviewController& preview) : preview_(preview) {}

    void PanelCaption(PreviewPanel panel, const std::string& caption) override;
    int PreviewWidth() const override;
    void PreviewImage(PreviewPanel panel, const Raster& copy) override;
    void FullScreenImage(const Raster& image) override;

private:
    PreviewController& preview_;
};

}  // namespace mirovane::app
