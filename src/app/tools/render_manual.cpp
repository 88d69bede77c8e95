// Renders the user manual (Markdown) to PDF with Qt's own Markdown reader and
// PDF writer, at build time: render_manual INPUT.md OUTPUT.pdf

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

// Usage errors exit with 2, and read or write failures exit with 1.
int main(int argc, char* argv[]) {
    // A QGuiApplication must exist before fonts and the PDF writer are used.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_manual INPUT.md OUTPUT.pdf\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    // The file is read as UTF-8 whatever the locale, while the paths come through the local
    // encoding.
    document.setMarkdown(QString::fromUtf8(input.readAll()));
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSize(10);
    document.setDefaultFont(body);

    const QString output = QString::fromLocal8Bit(argv[2]);
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Mirovane — User Manual"));
    writer.setCreator(QStringLiteral("Mirovane"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // All four margins are 18 mm on an A4 page.
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    document.print(&writer);
    // print() reports nothing, so success is judged by a non-empty output file.
    if (!QFile::exists(output) || QFile(output).size() == 0) {
        std::fprintf(stderr, "render_manual: nothing written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
