#pragma once
// The "Status" group: the read-only status log (newest line first) and the
// small marquee bar shown only while images are being added.

#include <QGroupBox>
#include <string>
#include <vector>

class QPlainTextEdit;
class QProgressBar;

namespace mirovane::app {

class StatusBox : public QGroupBox {
    Q_OBJECT
public:
    explicit StatusBox(QWidget* parent = nullptr);

    // Shows the log's lines, newest first.
    void ShowLines(const std::vector<std::string>& lines);
    QString Text() const;
    void SetMarqueeVisible(bool visible);
    bool MarqueeVisible() const;

private:
    QPlainTextEdit* log_;
    QProgressBar* marquee_;
};

}  // namespace mirovane::app
