#pragma once
// ZoomView (`thepreview`): the full-screen preview's image view. It holds
// its image at full resolution and shows it at a zoom of its own, with
// linear filtering and scroll bars once the image is larger than the view.
//
// Mouse: a left click zooms in one step around the point, a right click
// zooms out one step, a dragged rectangle zooms so that it fills the view,
// and each wheel notch zooms one step. Every gesture is exactly one bounded
// change of the zoom; nothing re-enters.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>

class QRubberBand;

namespace mirovane::app {

class ZoomView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ZoomView(QWidget* parent = nullptr);

    // Shows `image` whole (never enlarged beyond its size).
    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    // Replaces the image by a larger copy of the same picture (the full
    // decode after a reduced first paint), keeping what is on screen where
    // it is, however the user has zoomed meanwhile.
    void SharpenImage(const QImage& image);

    double Zoom() const { return zoom_; }
    // Zoom that shows the whole image in the view, at most 1.
    double FitZoom() const;
    // Zooms by `steps` (negative: out) keeping the image point under
    // `anchor` (a viewport point) where it is.
    void ZoomBy(int steps, const QPoint& anchor);
    // Zooms so that the image rectangle fills the view.
    void ZoomToRect(const QRect& imageRect);
    // The image point under a viewport point.
    QPointF ToImage(const QPoint& point) const;

    static constexpr double kStep = 1.5;
    static constexpr double kMaxZoom = 16.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetZoom(double zoom, const QPointF& imagePoint, const QPoint& anchor);
    void UpdateScrollBars();
    // Top left of the image in viewport coordinates (centred when smaller).
    QPointF Origin() const;

    QImage image_;
    double zoom_ = 1.0;
    bool fitted_ = true;  // follow the view's size until the user zooms
    QRubberBand* band_;
    QPoint pressAt_;
    bool pressed_ = false;
};

}  // namespace mirovane::app
