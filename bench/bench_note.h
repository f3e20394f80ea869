// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The notes the benchmarks read, write, show and search: a formatted note of
// mixed paragraphs, runs, colours, lists, indents and links, and an RTF note
// of prose as a search goes through it.
#pragma once

#include <QByteArray>
#include <iterator>
#include <random>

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

// About bytes of RTF prose with bold and italic runs, paragraphs, code-page
// characters and Unicode escapes, different for every state of rng.
inline QByteArray ProseRtf(std::mt19937 &rng, qsizetype bytes) {
    static const char *const words[] = {
        "meeting", "budget", "draft",   "agreed", "project", "review",  "schedule",
        "report",  "client", "invoice", "design", "release", "quality", "follow",
        "minutes", "action", "owner",   "date",   "note",    "summary", "the",
        "and",     "of",     "to",      "in",     "for",     "with",    "is"};
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                     "{\\f1\\fmodern Courier New;}}{\\colortbl;\\red0\\green0\\blue0;"
                     "\\red200\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
    std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1), dice(0, 99);
    int inParagraph = 0;
    while (rtf.size() < bytes - 64) {
        const int d = dice(rng);
        if (d < 4)
            rtf += "\\b " + QByteArray(words[word(rng)]) + "\\b0 ";
        else if (d < 7)
            rtf += "\\i " + QByteArray(words[word(rng)]) + "\\i0 ";
        else if (d < 8)
            rtf += "caf\\'e9 ";
        else if (d < 9)
            rtf += "\\u8364?uro ";
        else if (d < 10)
            rtf += "{\\cf2 " + QByteArray(words[word(rng)]) + "} ";
        else
            rtf += QByteArray(words[word(rng)]) + ' ';
        if (++inParagraph > 60) {
            rtf += "\\par\n";
            inParagraph = 0;
        }
    }
    rtf += "\\par\n}";
    return rtf;
}

} // namespace BenchNote
