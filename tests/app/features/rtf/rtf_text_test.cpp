// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// RTF recognised by content, plain-text decoding, and the plain text the find
// pass and the exports work on.
#include "rtf_text.h"

#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Rich is tested through the weight of the first character, so an RTF row must begin with bold
// text.
struct TLoadCase {
    const char *Name;
    QByteArray Bytes;
    QString Text; // the document's plain text afterwards
    bool Rich;    // read as RTF (the first character is bold)
};

TEST(RtfTextLoad, RecognisedByContent) {
    // The \x65 stands for a plain e: written as a letter after \x9f or \xdf it would be read as
    // one more hex digit of the escape. Bytes 80 and 96 are the euro sign and the en dash in
    // Windows-1252.
    const std::vector<TLoadCase> cases = {
        {"RTF", "{\\rtf1 {\\b x}\\par y}", "x\ry", true},
        {"RTF mark not at the start", " {\\rtf1 {\\b x}}", " {\\rtf1 {\\b x}}", false},
        {"upper-case mark is not RTF", "{\\RTF1 x}", "{\\RTF1 x}", false},
        {"CR LF, LF and CR line ends", "a\r\nb\nc\rd", "a\rb\rc\rd", false},
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac", QString::fromUtf8("Grüße €"), false},
        {"UTF-8 byte-order mark dropped", "\xef\xbb\xbfok", "ok", false},
        {"invalid UTF-8 read as Windows-1252", "Gr\xfc\xdf\x65 \x80\x96",
         QString::fromUtf8("Grüße €–"), false},
        {"empty", "", "", false},
    };
    for (const TLoadCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument doc;
        // Starts out filled to show that a successful load clears the message.
        QString error = "stale";
        EXPECT_TRUE(TRtfText::Load(c.Bytes, &doc, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(TRtfText::PlainText(doc), c.Text);
        QTextCursor cur(&doc);
        // A cursor reports the format of the character before it, hence the step over the first
        // one. In the empty document it cannot move and the format is not bold.
        cur.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(cur.charFormat().fontWeight() == QFont::Bold, c.Rich);
    }
}

// Load returns false and sets the message, yet the document holds the text up to the break,
// including that of the unclosed group.
TEST(RtfTextLoad, DamagedRtfKeepsWhatWasRead) {
    QTextDocument doc;
    QString error;
    EXPECT_FALSE(TRtfText::Load("{\\rtf1 kept {\\i part", &doc, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TRtfText::PlainText(doc), "kept part");
}

TEST(RtfPlainText, OneCharacterPerDocumentPosition) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QString("first") + QChar(QChar::LineSeparator) + "line\ttab");
    c.insertBlock();
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    doc.addResource(QTextDocument::ImageResource, QUrl("test://i"), img);
    QTextImageFormat f;
    f.setName("test://i");
    c.insertImage(f);
    c.insertText("x");
    // Two blocks in a row leave an empty paragraph, which shows as \r\r in the text.
    c.insertBlock();
    c.insertBlock();
    c.insertText("last");

    const QString text = TRtfText::PlainText(doc);
    EXPECT_EQ(text, QString("first\vline\ttab\r") + QChar(0xFFFC) + "x\r\rlast");
    // Offsets into the text are cursor positions: a find match selects the right text.
    const qsizetype at = text.indexOf("last");
    // "last" starts at 19: 14 characters in the first paragraph, its \r, the picture, the x and
    // two more \r.
    QTextCursor sel(&doc);
    sel.setPosition(int(at));
    sel.setPosition(int(at + 4), QTextCursor::KeepAnchor);
    EXPECT_EQ(sel.selectedText(), "last");
    // The document also counts the end of its last paragraph, which the text leaves out: 24
    // against 23.
    EXPECT_EQ(text.size(), doc.characterCount() - 1);
}

} // namespace
