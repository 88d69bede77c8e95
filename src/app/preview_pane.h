#pragma once
// One preview pane ("Before" or "After"): a group box whose caption shows the
// image size, holding the picture scaled to fit.

#include <QGroupBox>
#include <QImage>

class QLabel;

namespace mirovane::app {

class PreviewPane : public QGroupBox {
    Q_OBJECT
public:
    // `caption` is the pane's resting caption, "Before" or "After".
    PreviewPane(const QString& caption, QWidget* parent = nullptr);

    const QString& RestingCaption() const { return resting_; }
    // Back to the resting caption; the picture stays.
    void ResetCaption() { setTitle(resting_); }

    void SetImage(const QImage& image);
    void ClearImage();
    const QImage& Image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowScaled();

    QString resting_;
    QImage image_;
    QLabel* view_;
};

}  // namespace mirovane::app
