// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads RTF as word processors and rich-edit controls write it into a
// QTextDocument.
//
// Units: QTextDocument lengths are pixels at 96 per inch, so 15 twips make
// one document pixel; font sizes are points.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTextListFormat>

class QTextDocument;

// Qt 6.4 lists always count from 1; the number a list starts at in RTF is kept
// in this property of its format so that it survives reading and writing.
constexpr int RtfListStartProperty = QTextFormat::UserProperty + 0x52;
inline int RtfListStart(const QTextListFormat &f) {
    return f.hasProperty(RtfListStartProperty) ? f.intProperty(RtfListStartProperty) : 1;
}
inline void RtfSetListStart(QTextListFormat &f, int start) {
    if (start == 1)
        f.clearProperty(RtfListStartProperty);
    else
        f.setProperty(RtfListStartProperty, start);
}

struct TRtfReadLimits {
    int MaxGroupDepth = 256;                       // deeper groups are skipped whole
    qsizetype MaxPictureBytes = 64 * 1024 * 1024;  // bigger pictures are dropped
    qint64 MaxPicturePixels = 32LL * 1024 * 1024;  // so are pictures with more pixels
    qint64 MaxDocumentPixels = 96LL * 1024 * 1024; // and those past this many in all
};

class TRtfReader {
  public:
    explicit TRtfReader(const TRtfReadLimits &limits = TRtfReadLimits()) : limits_(limits) {}

    // Replaces doc's content with the RTF document in rtf. Any bytes are
    // accepted; returns false when they are not RTF or the document is damaged
    // (it ends inside a group), and doc then holds what could be read.
    bool Read(QByteArrayView rtf, QTextDocument *doc);

    // The text Read would put into a document, as TRtfText::PlainText gives
    // it, without building one; pictures are left out. Far faster than Read.
    bool ReadText(QByteArrayView rtf, QString &text);

    // Why the last Read returned false; empty after a clean read.
    QString ErrorText() const { return error_; }

    // True when bytes begin with "{\rtf", the mark of an RTF document.
    static bool IsRtf(QByteArrayView bytes);

  private:
    TRtfReadLimits limits_;
    QString error_;
};
