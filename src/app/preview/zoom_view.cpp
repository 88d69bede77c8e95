/*
 * Shows one image in a scroll area at a zoom factor. zoom_ and the scroll values give Origin, the
 * view position of pixel (0,0), which ToImage and painting both use. fitted_ keeps the image
 * fitted through resizes until the user zooms.
 */
#include "app/preview/zoom_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mirovane::app {

namespace {

// Manhattan distance in view pixels below which a left press and release count as a click, not a
// drag.
constexpr int kDragThreshold = 4;

}  // namespace

ZoomView::ZoomView(QWidget* parent)
    : QAbstractScrollArea(parent), band_(new QRubberBand(QRubberBand::Rectangle, viewport())) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
}

void ZoomView::SetImage(const QImage& image) {
    image_ = image;
    fitted_ = true;
    zoom_ = FitZoom();
    UpdateScrollBars();
    viewport()->update();
}

void ZoomView::SharpenImage(const QImage& image) {
    // When fitted, or with either image missing, the new image is simply fitted anew.
    if (fitted_ || image_.isNull() || image.isNull()) return SetImage(image);
    // Keeps the displayed size: a 1000-pixel copy at zoom 2 replaced by a 4000-pixel image gives
    // scale 0.25 and zoom 0.5, so the scroll values still hold.
    const double scale = double(image_.width()) / image.width();
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    image_ = image;
    zoom_ *= scale;
    UpdateScrollBars();
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setValue(scroll.y());
    viewport()->update();
}

double ZoomView::FitZoom() const {
    if (image_.isNull()) return 1.0;
    const QSize view = viewport()->size();
    // Never above 1, so a small image is shown at its own size, not enlarged.
    return std::min({1.0, double(view.width()) / image_.width(), double(view.height()) / image_.height()});
}

QPointF ZoomView::Origin() const {
    const double w = image_.width() * zoom_, h = image_.height() * zoom_;
    const QSize view = viewport()->size();
    const double x = w < view.width() ? (view.width() - w) / 2 : -horizontalScrollBar()->value();
    const double y = h < view.height() ? (view.height() - h) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

QPointF ZoomView::ToImage(const QPoint& point) const {
    return (QPointF(point) - Origin()) / zoom_;
}

void ZoomView::SetZoom(double zoom, const QPointF& imagePoint, const QPoint& anchor) {
    if (image_.isNull()) return;
    // fitted_ is cleared even when the clamped zoom is unchanged, so later resizes no longer
    // refit.
    zoom = std::clamp(zoom, std::min(FitZoom(), 1.0), kMaxZoom);
    fitted_ = false;
    if (zoom == zoom_) return;
    zoom_ = zoom;
    UpdateScrollBars();
    // Puts the image point under the anchor. For example, point (100,50) at zoom 2 with anchor
    // (40,30) scrolls to (160,70); the scroll bars clamp to their range.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * zoom_ - anchor.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * zoom_ - anchor.y())));
    viewport()->update();
}

void ZoomView::ZoomBy(int steps, const QPoint& anchor) {
    // Each step multiplies or divides the zoom by kStep, around the pixel under the anchor.
    SetZoom(zoom_ * std::pow(kStep, steps), ToImage(anchor), anchor);
}

void ZoomView::ZoomToRect(const QRect& imageRect) {
    if (image_.isNull() || imageRect.isEmpty()) return;
    const QSize view = viewport()->size();
    const double zoom = std::min(double(view.width()) / imageRect.width(), double(view.height()) / imageRect.height());
    // The rectangle's centre goes to the view's centre.
    SetZoom(zoom, QRectF(imageRect).center(), QPoint(view.width() / 2, view.height() / 2));
}

void ZoomView::UpdateScrollBars() {
    const QSize view = viewport()->size();
    const int w = static_cast<int>(std::ceil(image_.width() * zoom_));
    const int h = static_cast<int>(std::ceil(image_.height() * zoom_));
    // How far the zoomed image overhangs the view: 1500 wide in a 1000 view scrolls 0 to 500, and
    // 0 when it fits.
    horizontalScrollBar()->setRange(0, std::max(0, w - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, h - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
}

void ZoomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only a fitted view follows the new size; a zoomed one keeps its zoom.
    if (fitted_ && !image_.isNull()) zoom_ = FitZoom();
    UpdateScrollBars();
}

void ZoomView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    // Linear filtering of the part in view only: its cost follows the view's
    // size, not the image's, at every zoom.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin = Origin();
    // The view's corners mapped into the image and cut to it give the visible source part.
    const QRectF visible = QRectF(ToImage(QPoint(0, 0)), ToImage(QPoint(viewport()->width(), viewport()->height())))
                               .intersected(QRectF(image_.rect()));
    const QRectF target(origin + visible.topLeft() * zoom_, visible.size() * zoom_);
    painter.drawImage(target, image_, visible);
}

void ZoomView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    pressAt_ = event->position().toPoint();
    pressed_ = true;
}

void ZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    if ((at - pressAt_).manhattanLength() < kDragThreshold) return;
    band_->setGeometry(QRect(pressAt_, at).normalized());
    band_->show();
}

void ZoomView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return;
    pressed_ = false;
    band_->hide();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (at - pressAt_).manhattanLength() >= kDragThreshold) {
        const QRectF picked = QRectF(ToImage(pressAt_), ToImage(at)).normalized();
        // The dragged rectangle in image pixels, widened to whole pixels and cut to the image.
        ZoomToRect(picked.toAlignedRect().intersected(image_.rect()));
    } else {
        // A short left press zooms in one step at the release point; any right press zooms out.
        ZoomBy(event->button() == Qt::LeftButton ? 1 : -1, at);
    }
}

void ZoomView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) ZoomBy(delta > 0 ? 1 : -1, event->position().toPoint());
    // Accepted without calling the base, so the wheel never scrolls the view.
    event->accept();
}

}  // namespace mirovane::app
