/*
 * Keeps the pane's image at full size and shows a smoothly scaled copy in a label, rescaling after
 * every SetImage and every resize so the picture fits the label with its aspect ratio kept.
 */
#include "app/preview_pane.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace mirovane::app {

PreviewPane::PreviewPane(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), resting_(caption), view_(new QLabel(this)) {
    view_->setAlignment(Qt::AlignCenter);
    view_->setMinimumSize(64, 64);
    // An ignored size policy stops the pixmap from setting the label's size, so the pane can
    // shrink and the next rescale fits the smaller label.
    view_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_);
}

void PreviewPane::SetImage(const QImage& image) {
    image_ = image;
    ShowScaled();
}

void PreviewPane::ClearImage() {
    image_ = QImage();
    view_->clear();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    ShowScaled();
}

void PreviewPane::ShowScaled() {
    // A cleared pane has nothing to scale.
    if (image_.isNull()) return;
    view_->setPixmap(QPixmap::fromImage(image_.scaled(view_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace mirovane::app
