// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the attachment list: one per file of the item folder, with the
// cells, the times the sort compares and the rules of the column sort.
#pragma once

#include <QString>
#include <QTreeWidgetItem>

#include <cstdint>

#include "qbx.h"

class TQBX_DllWrapper;

// The columns in their default order; the identifiers stored in ColumnIDs.
enum TAttachmentColumn : int {
    colName,
    colSize,
    colPacked,
    colRatio,
    colModify,
    colCreate,
    colType,
    colPackMethod,
    colPackLevel,
    colComment,
    colLinkTo,
    kAttachmentColumnCount
};

// Column captions in identifier order.
QStringList AttachmentColumnCaptions();

// A row keeps its stored name in data(0, Qt::UserRole) and the times the
// "Modify" and "Create" columns sort by.
class TAttachmentRow : public QTreeWidgetItem {
  public:
    explicit TAttachmentRow(const QString &name);
    // A row for a name as the document stores it, shown escaped where needed.
    TAttachmentRow(const QString &name, const QByteArray &stored);
    QString Name() const { return data(0, Qt::UserRole).toString(); }
    // The name as the list shows it; a different text in the cell is an edit.
    QString ShownName() const { return data(0, Qt::UserRole + 2).toString(); }
    void SetName(const QString &name);

    bool Shortcut = false;
    bool Broken = false;  // a shortcut whose linked file is missing
    bool Removed = false; // in the recycle bin (listed with DisplayRemoved)
    bool TimesValid = false;
    TEntryTime Modify{};
    TEntryTime Create{};
};

namespace AttachmentRows {

// 100 - trunc(packed * 100 / size) and " %"; the quotient counts as 0 when size < 1.
QString RatioText(int64_t size, int64_t packed);
// Date in the short format, a space, time in the long format; "errors." for
// a time the library could not give.
QString TimeText(const TEntryTime &t);
bool TimeValid(const TEntryTime &t);
TEntryTime ToEntryTime(const QDateTime &local);
// The pack method's name as the library gives it.
QString PackName(TQBX_DllWrapper &dll, int32_t method);

// Names without their last extension, case-insensitively; ties by the extensions.
int CompareNames(const QString &a, const QString &b);
// The comparison of two rows by a column (before the direction is applied).
// Numeric columns never answer equal: 1 when the first is greater, else -1.
int Compare(TQBX_DllWrapper &dll, const TAttachmentRow &a, const TAttachmentRow &b, int column);

} // namespace AttachmentRows
