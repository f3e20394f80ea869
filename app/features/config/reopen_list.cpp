// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "reopen_list.h"

#include <algorithm>

bool SameDocPath(const QString &a, const QString &b) {
    // ASCII folding never changes the length, so different lengths already mean different paths.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

int TReopenList::ClampCountMax(int value) {
    return std::clamp(value, 1, CountMaxLimit);
}

void TReopenList::AddReopen(const QString &docPath, const QString &itemPath, bool readOnly,
                            bool atFront) {
    if (docPath.isEmpty()) return;
    // Removing the old entry before trimming keeps a reopened document from pushing out another:
    // with 16 entries and CountMax 16, 15 remain and none is trimmed.
    entries_.removeIf([&](const TReopenEntry &e) { return SameDocPath(e.DocPath, docPath); });
    // Trimming assumes at least one place, whatever CountMax says.
    const int keep = std::max(CountMax, 1);
    while (!entries_.isEmpty() && entries_.size() >= keep)
        entries_.removeLast();
    TReopenEntry entry{docPath, itemPath, readOnly};
    if (atFront)
        entries_.prepend(entry);
    else
        entries_.append(entry);
}

bool TReopenList::SetReopenFolder(const QString &docPath, const QString &itemPath) {
    if (docPath.isEmpty() || itemPath.isEmpty()) return false;
    for (TReopenEntry &e : entries_) {
        if (SameDocPath(e.DocPath, docPath)) {
            e.ItemPath = itemPath;
            return true;
        }
    }
    return false;
}

QString TReopenList::GetReopenFolder(const QString &docPath) const {
    for (const TReopenEntry &e : entries_)
        if (SameDocPath(e.DocPath, docPath)) return e.ItemPath;
    return {};
}
