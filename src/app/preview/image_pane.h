#pragma once
// ImagePane: the picture of a preview pane. It shows its image scaled to fit
// on white (the scaling is for display only) and, when selectable, lets the
// user drag a rectangle over it. The selection is held in the pixel
// coordinates of the image the pane stands for, last column and row
// inclusive, which is what "Set Crop Dimension" takes.
//
// For a large image the pane is given a reduced copy to paint and the size of
// the full image: holding and smoothing all pixels of a 24-megapixel photo
// would only cost time and memory, while the coordinates stay those of the
// full image.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <optional>

#include "core/preview/pane_commands.h"

namespace mirovane::app {

class ImagePane : public QWidget {
    Q_OBJECT
public:
    explicit ImagePane(QWidget* parent = nullptr);

    // Drops any selection. `imageSize` is the size of the image `image`
    // stands for, when that is a reduced copy.
    void SetImage(const QImage& image, QSize imageSize = {});
    void ClearImage();
    // What the pane paints, and the size of the image it stands for.
    const QImage& Image() const { return image_; }
    QSize ImageSize() const { return size_; }
    bool IsEmpty() const { return image_.isNull(); }

    void SetSelectable(bool selectable) { selectable_ = selectable; }
    std::optional<CropSelection> Selection() const { return selection_; }
    bool HasSelection() const { return selection_.has_value(); }
    void ClearSelection();

    // Where the image is drawn inside the pane.
    QRect ImageRect() const;
    // The image pixel under a point of the pane, clamped to the image.
    QPoint ToImage(const QPoint& point) const;

signals:
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateSelection(const QPoint& to);

    QImage image_;
    QSize size_;
    QPixmap scaled_;  // the display copy, made again when the pane changes size
    bool selectable_ = false;
    std::optional<QPoint> dragFrom_;  // image pixel where the drag began
    QPoint pressAt_;                  // pane point of the press
    std::optional<CropSelection> selection_;
};

}  // namespace mirovane::app
