// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Loading text that may or may not be RTF, and the plain text of a document.
#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

class TRtfText {
  public:
    // Replaces doc's content with bytes: RTF when they begin with "{\rtf",
    // plain text otherwise. False only for damaged RTF; doc then keeps what
    // was read and error (when given) says why.
    static bool Load(QByteArrayView bytes, QTextDocument *doc, QString *error = nullptr);

    // Bytes of a plain-text file as text: UTF-8 (a leading byte-order mark
    // dropped), or Windows-1252 when they are not valid UTF-8.
    static QString DecodePlainText(QByteArrayView bytes);

    // The document's text with paragraphs separated by "\r", line breaks as
    // "\v" and each picture as U+FFFC: one character per cursor position, so
    // an offset into it is a position in the document.
    static QString PlainText(const QTextDocument &doc);
};
