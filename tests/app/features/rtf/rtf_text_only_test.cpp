// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text-only reading must give the text a full reading puts in the
// document (less the pictures' marks): the search decides from it whether a
// note holds a text, so a character it lost would hide a match.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextDocument>

#include "rtf_cases.h"
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

namespace {

// The reference side of the comparison: a full read into a document, with the picture marks taken
// out since the text-only reading gives none.
QString FullText(QByteArrayView rtf) {
    QTextDocument doc;
    // The result is ignored on purpose: for damaged input both sides are compared on what they
    // kept.
    TRtfReader().Read(rtf, &doc);
    QString text = TRtfText::PlainText(doc);
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

QString TextOnly(QByteArrayView rtf) {
    QString text;
    TRtfReader().ReadText(rtf, text);
    return text;
}

// Sorted by name, so failures come in the same order on each run. A directory that does not exist
// gives an empty list and no error.
QStringList FilesIn(const char *dir) {
    QStringList files;
    const QDir d(QString::fromUtf8(dir));
    for (const QString &name : d.entryList(QDir::Files, QDir::Name))
        files.append(d.filePath(name));
    return files;
}

} // namespace

TEST(RtfTextOnly, MatchesTheDocumentsTextForHandWrittenRtf) {
    static const char *const cases[] = {
        "{\\rtf1\\ansi hello world}",
        "{\\rtf1\\ansi one\\par two\\par}",
        "{\\rtf1\\ansi a\\line b\\tab c\\par\\par d}",
        "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\u8364?uro \\uc0\\u20013\\u25991 x}",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 "
        "red {\\b bold} text}",
        "{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK \"http://x.org\"}{\\fldrslt link}} after}",
        "{\\rtf1\\ansi before{\\pict\\pngblip\\picw1\\pich1 89504e47}after\\par}",
        "{\\rtf1\\ansi{\\*\\unknown skipped} kept\\~nbsp\\-soft\\_hyph}",
        "{\\rtf1\\ansi \\u55357?\\u56832? pair \\u55357? lone}",
        "{\\rtf1\\ansi{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}item\\par}",
        "{\\rtf1\\ansi unclosed {\\b group",
    };
    for (const char *rtf : cases)
        EXPECT_EQ(FullText(rtf), TextOnly(rtf)) << rtf;
}

TEST(RtfTextOnly, MatchesTheDocumentsTextForWrittenAndOutsideDocuments) {
    for (const TRtfCase &c : RtfRoundTripCases()) {
        QTextDocument doc;
        c.Build(doc);
        const QByteArray rtf = TRtfWriter::Write(doc);
        EXPECT_EQ(FullText(rtf), TextOnly(rtf)) << c.Name;
    }
    QStringList files = FilesIn(RTF_FIXTURES_DIR) + FilesIn(RTF_FUZZ_CORPUS_DIR);
    // Without this check, two wrong directories would leave the loop below with nothing to
    // compare, and the test would pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray rtf = f.readAll();
        // Only files that carry the RTF mark are compared; the directories may hold others.
        if (!TRtfReader::IsRtf(rtf)) continue;
        EXPECT_EQ(FullText(rtf), TextOnly(rtf)) << path.toStdString();
    }
}
