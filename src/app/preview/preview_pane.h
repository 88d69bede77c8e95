#pragma once
// One preview pane ("Before" or "After"): a group box whose caption shows the
// image size, holding the picture scaled to fit on white.

#include <QGroupBox>
#include <QImage>

namespace mirovane::app {

class ImagePane;

class PreviewPane : public QGroupBox {
    Q_OBJECT
public:
    // `caption` is the pane's resting caption, "Before" or "After".
    PreviewPane(const QString& caption, QWidget* parent = nullptr);

    const QString& RestingCaption() const { return resting_; }
    // Back to the resting caption; the picture stays.
    void ResetCaption() { setTitle(resting_); }

    // `imageSize`: the full size when `image` is a reduced copy (see ImagePane).
    void SetImage(const QImage& image, QSize imageSize = {});
    void ClearImage();
    const QImage& Image() const;
    QSize ImageSize() const;
    ImagePane* Picture() const { return picture_; }

private:
    QString resting_;
    ImagePane* picture_;
};

}  // namespace mirovane::app
