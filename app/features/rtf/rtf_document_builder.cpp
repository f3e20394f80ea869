// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_document_builder.h"

#include "rtf_codepage.h"

#include <QImage>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

TRtfDocumentBuilder::TRtfDocumentBuilder(QTextDocument *doc) : doc_(doc), cursor_(doc) {
    cursor_.movePosition(QTextCursor::End);
}

TRtfDocumentBuilder::TRtfDocumentBuilder(QString *text) : text_(text) {}

void TRtfDocumentBuilder::OpenBlock() {
    if (!blockPending_) return;
    FlushText();
    if (text_)
        text_->append(u'\r');
    else
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    blockPending_ = false;
}

void TRtfDocumentBuilder::AppendText(QStringView text, const QTextCharFormat &fmt) {
    if (text.isEmpty()) return;
    OpenBlock();
    // Text only: straight into the text, there are no formats to keep apart.
    QString &run = text_ ? *text_ : run_;
    const qsizetype before = run.size();
    qsizetype i = 0;
    if (highSurrogate_) {
        // The low half may come in the next piece of text (\uN\uM).
        if (QChar::isLowSurrogate(text[0].unicode())) {
            run.append(QChar(highSurrogate_));
            run.append(text[0]);
            i = 1;
        } else {
            run.append(QChar::ReplacementCharacter);
        }
        highSurrogate_ = 0;
    }
    if (!text_) {
        if (!run_.isEmpty() && !(fmt == runFormat_)) FlushText();
        if (run_.isEmpty()) runFormat_ = fmt;
    }
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            // Plain characters go in as one span: most of a note is made of them.
            const qsizetype start = i;
            while (i + 1 < n && (c = text[i + 1].unicode()) >= 0x20 && c < 0x7F)
                ++i;
            run.append(text.data() + start, i + 1 - start);
            continue;
        }
        if (c == QChar::LineSeparator || c == 0x0B) {
            // The rich edit form of a line break; the plain text has "\v" for it.
            run.append(text_ ? QChar(u'\v') : QChar(QChar::LineSeparator));
        } else if (c == '\t' || c == QChar::Nbsp || c == QChar::SoftHyphen) {
            run.append(QChar(c));
        } else if (c < 0x20 || c == 0x7F || c == QChar::ParagraphSeparator ||
                   c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1 ||
                   c == 0xFDEF || c == 0xFEFF) {
            // Block and object marks belong to the document structure, not to text.
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                run.append(text[i]);
                run.append(text[i + 1]);
                ++i;
            } else if (i + 1 == n) {
                highSurrogate_ = c;
            } else {
                run.append(QChar::ReplacementCharacter);
            }
        } else if (QChar::isLowSurrogate(c)) {
            run.append(QChar::ReplacementCharacter);
        } else {
            run.append(QChar(c));
        }
    }
    if ((text_ ? run.size() > before : !run_.isEmpty()) || highSurrogate_)
        paragraphHasContent_ = true;
}

void TRtfDocumentBuilder::AppendPlain(QByteArrayView ascii, const QTextCharFormat &fmt) {
    if (ascii.isEmpty()) return;
    if (highSurrogate_) {
        // The first character settles the half pair waiting for its other half.
        const QChar c = QLatin1Char(ascii[0]);
        AppendText(QStringView(&c, 1), fmt);
        ascii = ascii.sliced(1);
        if (ascii.isEmpty()) return;
    }
    OpenBlock();
    if (!text_) {
        if (!run_.isEmpty() && !(fmt == runFormat_)) FlushText();
        if (run_.isEmpty()) runFormat_ = fmt;
    }
    (text_ ? *text_ : run_).append(QLatin1StringView(ascii.data(), ascii.size()));
    paragraphHasContent_ = true;
}

void TRtfDocumentBuilder::AppendText1252(QByteArrayView bytes, const QTextCharFormat &fmt) {
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // Plain characters are the same in 1252 and Latin-1: a span at a time.
        qsizetype j = i;
        while (j < n && bytes[j] >= 0x20 && bytes[j] < 0x7F)
            ++j;
        if (j > i) {
            AppendPlain(bytes.sliced(i, j - i), fmt);
            i = j;
            continue;
        }
        const QChar c(TRtfCodePageDecoder::Windows1252(static_cast<unsigned char>(bytes[i])));
        AppendText(QStringView(&c, 1), fmt);
        ++i;
    }
}

void TRtfDocumentBuilder::FlushText() {
    if (highSurrogate_) {
        run_.append(QChar::ReplacementCharacter); // its low half never came
        highSurrogate_ = 0;
    }
    if (run_.isEmpty()) return;
    if (text_)
        text_->append(run_); // only a replacement character: text goes straight in
    else
        cursor_.insertText(run_, runFormat_);
    run_.resize(0); // keeps its buffer for the next run
}

void TRtfDocumentBuilder::AppendImage(const QString &name, const QImage &image, QSizeF size,
                                      const QTextCharFormat &fmt) {
    OpenBlock();
    FlushText();
    paragraphHasContent_ = true;
    if (text_) return; // a picture is no text to search
    if (!images_.contains(name)) {
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), image);
        images_.insert(name);
    }
    QTextImageFormat img;
    img.merge(fmt);
    img.setName(name);
    img.setWidth(size.width());
    img.setHeight(size.height());
    cursor_.insertImage(img);
    paragraphHasContent_ = true;
}

void TRtfDocumentBuilder::ApplyParagraph(const QTextBlockFormat &fmt, const TRtfListItem *item) {
    FlushText();
    if (text_) return;
    cursor_.setBlockFormat(fmt);
    if (!item) {
        adjacentList_ = nullptr;
        return;
    }
    if (!item->Persistent) {
        // Continues only over neighbouring paragraphs of the same kind.
        if (adjacentList_ && adjacentKey_ == item->Key) {
            adjacentList_->add(cursor_.block());
        } else {
            adjacentList_ = cursor_.createList(item->Format);
            adjacentKey_ = item->Key;
        }
        return;
    }
    adjacentList_ = nullptr;
    QTextList *&list = lists_[item->Key];
    if (list)
        list->add(cursor_.block());
    else
        list = cursor_.createList(item->Format);
}

void TRtfDocumentBuilder::EndParagraph(const QTextBlockFormat &fmt, const TRtfListItem *item) {
    OpenBlock();
    ApplyParagraph(fmt, item);
    blockPending_ = true;
    paragraphHasContent_ = false;
}

void TRtfDocumentBuilder::Finish(const QTextBlockFormat &fmt, const TRtfListItem *item) {
    if (!blockPending_ && (paragraphHasContent_ || !run_.isEmpty() || highSurrogate_))
        ApplyParagraph(fmt, item);
    FlushText();
}
