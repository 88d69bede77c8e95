#pragma once
// FullScreenPreview (`previewmax`): the separate window that shows the source
// or the processed image at full resolution with zoom. It is created once
// with the main window and reused; closing it only hides it, and its view
// keeps the image it last received.

#include <QWidget>

namespace mirovane::app {

class ZoomView;

class FullScreenPreview : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenPreview(QWidget* parent = nullptr);

    ZoomView* View() const { return thepreview_; }
    // A copy of every change-preview result and every shown run image.
    void SetImage(const QImage& image);
    // Shows the window (normal state, not modal) under `caption`.
    void ShowWith(const QString& caption);

private:
    ZoomView* thepreview_;
};

}  // namespace mirovane::app
