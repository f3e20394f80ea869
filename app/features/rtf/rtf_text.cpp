// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_text.h"

#include "rtf_codepage.h"
#include "rtf_reader.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>

// Turns file bytes into document content and document content back into plain text: Load passes
// RTF to TRtfReader, and otherwise uses DecodePlainText, folds line ends to "\n" and sets the text
// with undo recording switched off, then restored.
bool TRtfText::Load(QByteArrayView bytes, QTextDocument *doc, QString *error) {
    if (TRtfReader::IsRtf(bytes)) {
        TRtfReader reader;
        const bool ok = reader.Read(bytes, doc);
        if (error) *error = reader.ErrorText();
        return ok;
    }
    QString text = DecodePlainText(bytes);
    // Pairs go first; otherwise the next replacement would turn each "\r\n" into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(text);
    doc->setUndoRedoEnabled(undo);
    if (error) error->clear();
    return true;
}

QString TRtfText::DecodePlainText(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    text.clear();
    TRtfCodePageDecoder cp;
    cp.Decode(1252, bytes, text);
    return text;
}

QString TRtfText::PlainText(const QTextDocument &doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The separator goes before each block but the first, so "a" and "b" give "a\rb" with no
        // trailing mark.
        if (b != doc.begin()) out.append(u'\r');
        out.append(b.text());
    }
    out.replace(QChar(QChar::LineSeparator), u'\v');
    return out;
}
