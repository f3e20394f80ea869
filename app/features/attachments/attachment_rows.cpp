// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "attachment_rows.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include "doc_names.h"
#include "qbx_wrapper.h"

QStringList AttachmentColumnCaptions() {
    return {QStringLiteral("Name"),       QStringLiteral("Size"),
            QStringLiteral("Packed"),     QStringLiteral("Ratio"),
            QStringLiteral("Modify"),     QStringLiteral("Create"),
            QStringLiteral("Type"),       QStringLiteral("Pack Method"),
            QStringLiteral("Pack Level"), QStringLiteral("Brief Comment"),
            QStringLiteral("Link To")};
}

TAttachmentRow::TAttachmentRow(const QString &name) {
    SetName(name);
}

TAttachmentRow::TAttachmentRow(const QString &name, const QByteArray &stored) {
    SetName(name);
    // Role and cell get the same escaped text. If only the cell were changed, the row would look
    // edited at once. Name() still gives the raw name.
    setData(0, Qt::UserRole + 2, DocNames::Shown(stored));
    setText(colName, DocNames::Shown(stored));
}

void TAttachmentRow::SetName(const QString &name) {
    // The stored name first: a text that differs from it is an edit to commit.
    setData(0, Qt::UserRole, name);
    setData(0, Qt::UserRole + 2, name);
    setText(colName, name);
}

namespace AttachmentRows {

QString RatioText(int64_t size, int64_t packed) {
    // Size 200 packed to 50 gives 25, shown as "75 %". An empty file shows "100 %", and packed
    // data larger than the original goes negative: 100 to 120 gives "-20 %".
    const int64_t quotient = size < 1 ? 0 : packed * 100 / size;
    return QString::number(100 - quotient) + QStringLiteral(" %");
}

bool TimeValid(const TEntryTime &t) {
    return QDate(t.wYear, t.wMonth, t.wDay).isValid() &&
           QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds).isValid();
}

QString TimeText(const TEntryTime &t) {
    if (!TimeValid(t)) return QStringLiteral("errors.");
    const QLocale locale = QLocale::system();
    return locale.toString(QDate(t.wYear, t.wMonth, t.wDay), QLocale::ShortFormat) + u' ' +
           locale.toString(QTime(t.wHour, t.wMinute, t.wSecond), QLocale::LongFormat);
}

TEntryTime ToEntryTime(const QDateTime &local) {
    TEntryTime t{};
    // The zeroed result has month 0, which TimeValid rejects, so an invalid date shows as
    // "errors.".
    if (!local.isValid()) return t;
    const QDate d = local.date();
    const QTime c = local.time();
    t.wYear = int16_t(d.year());
    t.wMonth = int16_t(d.month());
    t.wDay = int16_t(d.day());
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // others.
    t.wDayOfWeek = int16_t(d.dayOfWeek() % 7);
    t.wHour = int16_t(c.hour());
    t.wMinute = int16_t(c.minute());
    t.wSecond = int16_t(c.second());
    t.wMilliseconds = int16_t(c.msec());
    return t;
}

QString PackName(TQBX_DllWrapper &dll, int32_t method) {
    return FromU8(dll._get_packname(method));
}

int CompareNames(const QString &a, const QString &b) {
    auto split = [](const QString &s, QString &stem, QString &ext) {
        const qsizetype dot = s.lastIndexOf(u'.');
        stem = dot < 0 ? s : s.left(dot);
        ext = dot < 0 ? QString() : s.mid(dot);
    };
    QString sa, ea, sb, eb;
    split(a, sa, ea);
    split(b, sb, eb);
    // "b.doc" comes after "a.txt" because the stems decide first. "a" comes before "a.txt", as an
    // empty extension sorts first.
    const int r = sa.compare(sb, Qt::CaseInsensitive);
    if (r != 0) return r < 0 ? -1 : 1;
    const int e = ea.compare(eb, Qt::CaseInsensitive);
    return e < 0 ? -1 : e > 0 ? 1 : 0;
}

namespace {

double Number(const QString &cell) {
    QString s = cell;
    // The ratio cell's suffix has to go, or "75 %" would not parse and would read as 0.
    s.remove(QStringLiteral(" %"));
    return s.trimmed().toDouble(); // "-" and text read as 0
}

int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

int Compare(TQBX_DllWrapper &dll, const TAttachmentRow &a, const TAttachmentRow &b, int column) {
    switch (column) {
    case colName:
        return CompareNames(a.Name(), b.Name());
    case colSize:
    case colPacked:
    case colRatio:
    case colPackLevel:
        return Number(a.text(column)) > Number(b.text(column)) ? 1 : -1;
    case colModify:
    case colCreate: {
        if (!a.TimesValid || !b.TimesValid) return 0;
        const TEntryTime &ta = column == colModify ? a.Modify : a.Create;
        const TEntryTime &tb = column == colModify ? b.Modify : b.Create;
        return Sign(dll._qbx_comparetime(&ta, &tb));
    }
    case colType:
        return Sign(a.text(column).compare(b.text(column), Qt::CaseSensitive));
    // Equal texts, such as two empty comments, fall back to the names so that the rows keep a
    // definite order.
    default: {
        const int r = Sign(a.text(column).compare(b.text(column), Qt::CaseInsensitive));
        return r != 0 ? r : CompareNames(a.Name(), b.Name());
    }
    }
}

} // namespace AttachmentRows
