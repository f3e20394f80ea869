// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The persistent part of the find options: what to search, how, and the
// history of find texts. The find dialog works on a copy of this record.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TFindOptions {
  public:
    // Bits of ScopeFlags.
    enum : quint32 {
        InOutline = 1,     // item titles
        InEditor = 2,      // notes
        InFileName = 4,    // attachment names, comments and link targets
        InFileBody = 8,    // attachment contents
        InLinkedFile = 16, // contents of linked outside files
        InSubNodes = 32,   // only the subtree of the selected item
    };
    // Bits of OptionFlags.
    enum : quint32 {
        CaseSens = 1,  // case-sensitive
        Rewind = 2,    // continue from the other end
        FoundList = 4, // collect every match in the found list
    };
    // Values of Direction; stored in the file as -1 and 1.
    enum { DirUp = 1, DirDown = 2 };

    static constexpr int MaxCountLimit = 1024; // see TReopenList::CountMaxLimit

    QString FindText;
    quint32 ScopeFlags = ~quint32(InSubNodes);
    quint32 OptionFlags = Rewind;
    int Direction = DirDown;
    QStringList History; // most recent first, no duplicates (case counts)
    int MaxCount = 16;

    // Does nothing for an empty text. Drops an equal text (case counts);
    // with MaxCount or more texts drops the last one (once); then inserts at
    // the front, or at the end while reading the file.
    void AddFindText(const QString &text, bool atFront = true);
    void ClearHistory() { History.clear(); }

    static int ClampMaxCount(int value);

    static constexpr quint32 ScopeMask = 63, OptionMask = 7;

    // Equal in every field; of the flag words only the defined bits count
    // (the default scope word has all bits set, a word read from the file
    // only the six it stores).
    bool operator==(const TFindOptions &o) const {
        return FindText == o.FindText && (ScopeFlags & ScopeMask) == (o.ScopeFlags & ScopeMask) &&
               (OptionFlags & OptionMask) == (o.OptionFlags & OptionMask) &&
               Direction == o.Direction && History == o.History && MaxCount == o.MaxCount;
    }
};
