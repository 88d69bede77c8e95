/*
 * Builds the modal About box: a larger bold version line, a one-line description, the notice and a
 * Close button that accepts the dialog. The notice also fills the main window's footer.
 */
#include "app/window/about_box.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window/app_texts.h"

namespace mirovane::app {

QString NoticeText() {
    return QStringLiteral("Mirovane, a batch image processor for Linux. Copyright © %1 the Mirovane developers.")
        .arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0'));
}

QString AboutBox::VersionLine() {
    // vertype() already starts with a space, so the extra one gives two spaces before the suffix,
    // e.g. "Mirovane v7.20  (64 Bit)".
    return kProductName + QStringLiteral(" v") + kVersion + QLatin1Char(' ') + vertype();
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ") + kProductName);
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(VersionLine(), this);
    QFont big = product->font();
    // Four points larger than the label's default font.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product);
    layout->addWidget(new QLabel(tr("Resizes, turns, captions, watermarks, converts and renames whole folders of "
                                    "pictures in one run."),
                                 this));
    layout->addWidget(new QLabel(NoticeText(), this));
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

}  // namespace mirovane::app
