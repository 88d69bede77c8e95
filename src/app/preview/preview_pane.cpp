/*
 * Builds a group box around one ImagePane and forwards the image calls to it unchanged, keeping
 * the construction caption as the resting caption.
 */
#include "app/preview/preview_pane.h"

#include <QVBoxLayout>

#include "app/preview/image_pane.h"

namespace mirovane::app {

// The picture is parented to the box, so the box deletes it and no other member owns it.
PreviewPane::PreviewPane(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), resting_(caption), picture_(new ImagePane(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(picture_);
}

void PreviewPane::SetImage(const QImage& image, QSize imageSize) {
    picture_->SetImage(image, imageSize);
}

void PreviewPane::ClearImage() {
    picture_->ClearImage();
}

const QImage& PreviewPane::Image() const {
    return picture_->Image();
}

QSize PreviewPane::ImageSize() const {
    return picture_->ImageSize();
}

}  // namespace mirovane::app
