#pragma once
// The About box: the product, its version line, the notice and "Close".

#include <QDialog>

namespace mirovane::app {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // "Mirovane v7.20  (64 Bit)": one space more before the suffix than the title has.
    static QString VersionLine();
};

}  // namespace mirovane::app
