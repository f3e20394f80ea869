// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a text is in a note, at the positions the editor shows. Whether a
// note matches at all is learnt from a text-only reading of its RTF; the
// document (and so the exact positions) is built only for a note that does.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "find_text.h"

class TRtfReader;

namespace NoteSearch {

// The matches of what in the note bytes (RTF or plain text, as the editor
// loads them), as FindText::Matches gives them for the editor's plain text.
// It builds the note's document: ask MayContain (or a TProbe) first.
QList<QPair<int, int>> Matches(QByteArrayView bytes, const QString &what, bool caseSens, bool down,
                               bool all);

// Only the quick answer: may the note contain what? Never false for a note
// that does; true for a few that do not (the document decides those).
bool MayContain(QByteArrayView bytes, const QString &what, bool caseSens);

// The quick answer for one text over many notes, keeping its buffers.
class TProbe {
  public:
    TProbe(const QString &what, bool caseSens);
    ~TProbe();
    bool MayContain(QByteArrayView bytes);

  private:
    QString what_;
    FindText::TTextMatcher matcher_;
    std::unique_ptr<TRtfReader> reader_;
    QString text_; // the last note's text
};

} // namespace NoteSearch
