/*
 * Builds the Status group box: a read-only plain-text log with its scroll bar always shown, and a
 * thin busy bar hidden until asked for. ShowLines replaces the whole log text with the given
 * lines, then recolours each line that starts with "Error " in ErrorColour.
 */
#include "app/window/status_box.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace mirovane::app {

StatusBox::StatusBox(QWidget* parent)
    : QGroupBox(tr("Status"), parent), log_(new QPlainTextEdit(this)), marquee_(new QProgressBar(this)) {
    log_->setObjectName(QStringLiteral("StatusLog"));
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setMaximumHeight(90);
    marquee_->setObjectName(QStringLiteral("marquee"));
    marquee_->setRange(0, 0);  // busy indicator
    marquee_->setMaximumHeight(8);
    marquee_->setTextVisible(false);
    marquee_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(log_);
    layout->addWidget(marquee_);
}

void StatusBox::ShowLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    // The text is replaced, not appended, so the log shows exactly the lines passed; an empty
    // vector empties it.
    log_->setPlainText(text.join(QLatin1Char('\n')));
    // A failed row's line stands out among the many that went well.
    QTextCharFormat error;
    error.setForeground(ErrorColour());
    for (QTextBlock block = log_->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(QStringLiteral("Error "))) continue;
        QTextCursor line(block);
        // The selection runs from the block's start to its end, so the colour covers the whole
        // line but not its line break.
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        line.setCharFormat(error);
    }
}

QColor StatusBox::ErrorColour() {
    return QColor(0xB0, 0x00, 0x20);
}

QString StatusBox::Text() const {
    return log_->toPlainText();
}

void StatusBox::SetMarqueeVisible(bool visible) {
    marquee_->setVisible(visible);
}

bool StatusBox::MarqueeVisible() const {
    // isHidden rather than isVisible, so the answer holds even while the group box itself is not
    // on screen.
    return !marquee_->isHidden();
}

}  // namespace mirovane::app
