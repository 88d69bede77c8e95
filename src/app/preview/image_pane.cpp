/*
 * Shows one image scaled to fit the widget with its aspect ratio kept and centred on white, and
 * lets the user drag a rectangular selection measured in image coordinates. The coordinate size
 * may differ from the QImage's own pixels, which lets a smaller image represent a larger one. A
 * new image drops any selection. The scaled pixmap is cached until the widget or target size
 * changes.
 */
#include "app/preview/image_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mirovane::app {

namespace {

// A press that moves less than this is a click, not a selection.
constexpr int kDragThreshold = 3;

}  // namespace

ImagePane::ImagePane(QWidget* parent) : QWidget(parent) {
    setMinimumSize(64, 64);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ImagePane::SetImage(const QImage& image, QSize imageSize) {
    image_ = image;
    // A null image gives an empty size; an empty imageSize falls back to the image's own pixel
    // size.
    size_ = image.isNull() ? QSize() : imageSize.isEmpty() ? image.size() : imageSize;
    scaled_ = QPixmap();
    dragFrom_.reset();
    selection_.reset();
    emit SelectionChanged();
    update();
}

void ImagePane::ClearImage() {
    SetImage(QImage());
}

void ImagePane::ClearSelection() {
    if (!selection_) return;
    selection_.reset();
    emit SelectionChanged();
    update();
}

QRect ImagePane::ImageRect() const {
    if (image_.isNull()) return {};
    const QSize fitted = size_.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QPoint ImagePane::ToImage(const QPoint& point) const {
    const QRect target = ImageRect();
    if (target.isEmpty()) return {};
    // Example: size_ 4000×3000 in a 400×400 pane fits into 400×300 at y = 50, so sx = sy = 10 and
    // the point (200, 200) maps to (2000, 1500); points past the edges are clamped to 0..3999 and
    // 0..2999.
    const double sx = double(size_.width()) / target.width();
    const double sy = double(size_.height()) / target.height();
    const int x = static_cast<int>(std::floor((point.x() - target.left()) * sx));
    const int y = static_cast<int>(std::floor((point.y() - target.top()) * sy));
    return {std::clamp(x, 0, size_.width() - 1), std::clamp(y, 0, size_.height() - 1)};
}

void ImagePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (image_.isNull()) return;
    const QRect target = ImageRect();
    if (scaled_.size() != target.size())
        scaled_ = QPixmap::fromImage(image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.drawPixmap(target.topLeft(), scaled_);
    if (!selection_) return;
    const double sx = double(target.width()) / size_.width();
    const double sy = double(target.height()) / size_.height();
    // Selections are inclusive, so a one-pixel selection with x1 = x2 still draws one scaled pixel
    // wide; a white solid line under a black dashed one keeps the band visible on light and dark
    // images.
    const QRectF band(target.left() + selection_->x1 * sx, target.top() + selection_->y1 * sy,
                      (selection_->x2 - selection_->x1 + 1) * sx, (selection_->y2 - selection_->y1 + 1) * sy);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(band);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(band);
}

void ImagePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaled_ = QPixmap();
}

void ImagePane::mousePressEvent(QMouseEvent* event) {
    // Presses outside the drawn image, or while selecting is off, go to QWidget as usual.
    if (!selectable_ || image_.isNull() || event->button() != Qt::LeftButton ||
        !ImageRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt_ = event->position().toPoint();
    dragFrom_ = ToImage(pressAt_);
}

void ImagePane::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    const QPoint at = event->position().toPoint();
    // Until the pointer has moved 3 pixels (Manhattan distance) from the press, no selection is
    // drawn.
    if ((at - pressAt_).manhattanLength() >= kDragThreshold) UpdateSelection(at);
}

void ImagePane::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_ || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if ((at - pressAt_).manhattanLength() >= kDragThreshold)
        UpdateSelection(at);
    else
        ClearSelection();  // a click drops the selection
    dragFrom_.reset();
}

void ImagePane::UpdateSelection(const QPoint& to) {
    const QPoint end = ToImage(to);
    // Taking min and max of both corners gives the same rectangle whichever way the user drags.
    selection_ = CropSelection{std::min(dragFrom_->x(), end.x()), std::min(dragFrom_->y(), end.y()),
                               std::max(dragFrom_->x(), end.x()), std::max(dragFrom_->y(), end.y())};
    emit SelectionChanged();
    update();
}

}  // namespace mirovane::app
