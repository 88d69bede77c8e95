/*
 * Builds the separate preview window as one ZoomView filling it edge to edge, passes images on to
 * that view and brings the window to the front when asked.
 */
#include "app/preview/full_screen_preview.h"

#include <QAction>
#include <QVBoxLayout>

#include "app/preview/zoom_view.h"

namespace mirovane::app {

FullScreenPreview::FullScreenPreview(QWidget* parent) : QWidget(parent, Qt::Window), thepreview_(new ZoomView(this)) {
    setObjectName("previewmax");
    thepreview_->setObjectName("thepreview");
    setWindowTitle("Preview");
    // Left open, it must not keep the program alive after the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(thepreview_);
    resize(683, 407);
    // Escape closes the window while it has focus; closing only hides it, so the same window and
    // view are reused later.
    auto* leave = new QAction(this);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(leave, &QAction::triggered, this, &QWidget::close);
    addAction(leave);
}

void FullScreenPreview::SetImage(const QImage& image) {
    thepreview_->SetImage(image);
}

void FullScreenPreview::ShowWith(const QString& caption) {
    setWindowTitle(caption);
    // showNormal undoes a minimised or maximised state; raise and activateWindow then bring it in
    // front of the main window.
    showNormal();
    raise();
    activateWindow();
}

}  // namespace mirovane::app
