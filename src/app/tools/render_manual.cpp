// Renders the user manual (Markdown) to PDF with Qt's own Markdown reader and
// PDF writer, at build time: render_manual INPUT.md OUTPUT.pdf
//
// Commands in the manual are meant to be copied: a code line is never broken
// inside a word or path (a long one is continued with " \" after a space,
// as a shell reads it), and inline code moves whole to the next line rather
// than being split at a hyphen or a slash.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdio>

namespace {

// A block all of whose text is in the fixed-pitch font: a code block.
bool IsCodeBlock(const QTextBlock& block) {
    if (block.text().isEmpty()) return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (!it.fragment().charFormat().fontFixedPitch()) return false;
    return true;
}

// `line` split after spaces into pieces of at most `columns` characters,
// each but the last ending in " \".
QStringList ContinuedLines(const QString& line, int columns) {
    QStringList pieces;
    QString rest = line;
    const QString indent = QStringLiteral("    ");
    while (rest.size() > columns) {
        const int space = rest.lastIndexOf(QLatin1Char(' '), columns - 2);
        if (space <= indent.size()) break;  // one long word: left whole
        pieces << rest.left(space) + QStringLiteral(" \\");
        rest = indent + rest.mid(space + 1);
    }
    pieces << rest;
    return pieces;
}

// Code blocks keep their lines whole; lines too long for the page are
// continued on the next one.
void KeepCodeLinesWhole(QTextDocument& document, qreal width) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!IsCodeBlock(block)) continue;
        QTextBlockFormat format = block.blockFormat();
        format.setNonBreakableLines(true);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        const QFontMetricsF metrics(block.begin().fragment().charFormat().font());
        const int columns = static_cast<int>((width - format.leftMargin() - format.rightMargin()) /
                                             metrics.horizontalAdvance(QLatin1Char('M')));
        QStringList lines;
        for (const QString& line : block.text().split(QChar::LineSeparator)) lines << ContinuedLines(line, columns);
        const QString text = lines.join(QChar::LineSeparator);
        if (text == block.text()) continue;
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
}

// Inline code that the layout splits over two lines starts a new line
// instead. Returns whether anything moved (the layout then changes).
bool MoveSplitInlineCode(QTextDocument& document) {
    document.pageCount();  // lays the document out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (IsCodeBlock(block) || !block.layout()) continue;
        const QTextLayout& layout = *block.layout();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().fontFixedPitch()) continue;
            const int start = fragment.position() - block.position();
            const QTextLine first = layout.lineForTextPosition(start);
            const QTextLine last = layout.lineForTextPosition(start + fragment.length() - 1);
            if (!first.isValid() || first.lineNumber() == last.lineNumber() || first.textStart() == start) continue;
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            // The space before it becomes the line break.
            if (start > 0 && block.text().at(start - 1) == QLatin1Char(' '))
                cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            cursor.insertText(QString(QChar::LineSeparator));
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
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
    document.setMarkdown(QString::fromUtf8(input.readAll()));
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSize(10);
    document.setDefaultFont(body);

    const QString output = QString::fromLocal8Bit(argv[2]);
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Mirovane — User Manual"));
    writer.setCreator(QStringLiteral("Mirovane"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);

    // Laid out here, page by page as it is printed, so that the line breaks
    // looked at are the ones printed.
    const qreal dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96;
    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Inch);
    document.setPageSize(QSizeF(page.width() * dpi, page.height() * dpi));
    KeepCodeLinesWhole(document, document.textWidth() - 2 * document.documentMargin());
    while (MoveSplitInlineCode(document)) {
    }

    document.print(&writer);
    if (!QFile::exists(output) || QFile(output).size() == 0) {
        std::fprintf(stderr, "render_manual: nothing written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
