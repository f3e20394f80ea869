// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "note_search.h"

#include <QTextDocument>

#include "find_text.h"
#include "rtf_reader.h"
#include "rtf_text.h"

namespace NoteSearch {

bool MayContain(QByteArrayView bytes, const QString &what, bool caseSens) {
    return TProbe(what, caseSens).MayContain(bytes);
}

TProbe::TProbe(const QString &what, bool caseSens)
    : what_(what), matcher_(what, caseSens), reader_(std::make_unique<TRtfReader>()) {}

TProbe::~TProbe() = default;

bool TProbe::MayContain(QByteArrayView bytes) {
    // The text-only reading leaves pictures out; a text holding a picture's
    // mark needs the document.
    if (!TRtfReader::IsRtf(bytes) || what_.contains(QChar(QChar::ObjectReplacementCharacter)))
        return true;
    // Plain text has already been answered true, so only RTF is read here; each call overwrites
    // the text of the note before.
    reader_->ReadText(bytes, text_);
    return matcher_.In(text_);
}

QList<QPair<int, int>> Matches(QByteArrayView bytes, const QString &what, bool caseSens, bool down,
                               bool all) {
    if (what.isEmpty()) return {};
    QTextDocument doc;
    TRtfText::Load(bytes, &doc);
    return FindText::Matches(TRtfText::PlainText(doc), what, caseSens, down, all);
}

} // namespace NoteSearch
