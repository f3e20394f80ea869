// The formatted note the editor benchmarks read, write and show: mixed
// paragraphs, runs, colours, lists, indents and links.
#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "rtf_writer.h"

namespace BenchNote {

// A note of mixed paragraphs, runs, lists and links whose RTF is about
// rtfSize bytes.
inline void Build(QTextDocument &doc, qsizetype rtfSize) {
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("DejaVu Sans")});
    plain.setFontPointSize(11);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red = plain;
    red.setForeground(QColor(200, 0, 0));
    red.setFontItalic(true);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/notes"));
    link.setFontUnderline(true);
    QTextBlockFormat indented;
    indented.setLeftMargin(24);
    indented.setBottomMargin(6);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog; ");
    const QString greek = QString::fromUtf8("Ελληνικά и кириллица, 中文. ");
    for (int i = 0; TRtfWriter::Write(doc).size() < rtfSize; ++i) {
        // Grow in steps, checking the size only now and then.
        for (int k = 0; k < 400; ++k) {
            c.insertBlock(k % 5 == 0 ? indented : QTextBlockFormat(), plain);
            if (k % 7 == 0) c.createList(bullets);
            c.insertText(words, plain);
            c.insertText(QStringLiteral("bold words "), bold);
            c.insertText(words, plain);
            c.insertText(greek, red);
            c.insertText(QStringLiteral("a link"), link);
            c.insertText(QStringLiteral(" and\tthe end of paragraph ") + QString::number(i), plain);
        }
    }
}

} // namespace BenchNote
