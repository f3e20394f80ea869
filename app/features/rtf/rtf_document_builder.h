// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fills a QTextDocument from the reader's stream of runs, pictures and
// paragraph ends, joining runs of one format and keeping list membership.
#pragma once

#include <QHash>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextListFormat>

class QImage;
class QTextDocument;
class QTextList;

// The list a paragraph belongs to.
struct TRtfListItem {
    QString Key;            // paragraphs with the same key share one list
    QTextListFormat Format; // style, start and nesting (indent) of that list
    bool Persistent = true; // false: the list ends at the first paragraph outside it
};

class TRtfDocumentBuilder {
  public:
    explicit TRtfDocumentBuilder(QTextDocument *doc);
    // Text only: no document is built; text gets what the document's plain
    // text would hold (paragraphs separated by "\r"), without pictures.
    explicit TRtfDocumentBuilder(QString *text);

    // Appends text in fmt. Characters a document cannot hold as text (controls,
    // block separators, unpaired surrogates, object marks) are dropped or replaced.
    void AppendText(QStringView text, const QTextCharFormat &fmt);
    // The same for bytes of Windows-1252, decoded on the way.
    void AppendText1252(QByteArrayView bytes, const QTextCharFormat &fmt);
    // The same for bytes that are all printable ASCII characters.
    void AppendPlain(QByteArrayView ascii, const QTextCharFormat &fmt);
    // Appends a picture shown at size (document pixels). Pictures are document
    // resources named by name; the image is only needed the first time a name is used.
    void AppendImage(const QString &name, const QImage &image, QSizeF size,
                     const QTextCharFormat &fmt);
    bool HasImage(const QString &name) const { return images_.contains(name); }
    // Ends the current paragraph with this format; item is null outside lists.
    void EndParagraph(const QTextBlockFormat &fmt, const TRtfListItem *item);
    // Ends the document: an unterminated last paragraph gets fmt and item.
    void Finish(const QTextBlockFormat &fmt, const TRtfListItem *item);

  private:
    void OpenBlock();
    void FlushText();
    void ApplyParagraph(const QTextBlockFormat &fmt, const TRtfListItem *item);

    QTextDocument *doc_ = nullptr;
    QString *text_ = nullptr; // set in text-only mode
    QTextCursor cursor_;
    QString run_;                       // text waiting to be inserted
    QTextCharFormat runFormat_;         // its format
    char16_t highSurrogate_ = 0;        // first half of a pair whose second half is due
    bool blockPending_ = false;         // a paragraph ended; the next one is not open yet
    bool paragraphHasContent_ = false;  // something was put in the open paragraph
    QHash<QString, QTextList *> lists_; // persistent lists by key
    QSet<QString> images_;              // names of the pictures added
    QTextList *adjacentList_ = nullptr; // the list the previous paragraph continued
    QString adjacentKey_;               // its key
};
