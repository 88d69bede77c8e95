#pragma once
// The "Status" group: the read-only status log (newest line first) and the
// small marquee bar shown only while images are being added.

#include <QColor>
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

    // Shows the log's lines, newest first, its "Error ..." lines in ErrorColour().
    void ShowLines(const std::vector<std::string>& lines);
    static QColor ErrorColour();
    // The log's text field.
    QPlainTextEdit* LogView() const { return log_; }
    QString Text() const;
    void SetMarqueeVisible(bool visible);
    bool MarqueeVisible() const;

private:
    QPlainTextEdit* log_;
    QProgressBar* marquee_;
};

}  // namespace mirovane::app
