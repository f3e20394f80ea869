// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "doc_names.h"

namespace DocNames {

QString SafeFileComponent(const QString &name) {
    // These names would mean no file, the folder itself or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    QString s = name;
    for (QChar &c : s)
        if (c == u'/' || c == QChar(0)) c = u'_';
    return s;
}

namespace {
// The length of the valid UTF-8 sequence at p, 0 for none.
int SequenceLength(const char *p, qsizetype left) {
    const auto c = uchar(p[0]);
    // The lead byte gives the length: 0xE2 >> 4 is 14, so three bytes. A continuation byte such as
    // 0xBF fits no case and gives 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > left) return 0;
    const QByteArray seq(p, n);
    const QString decoded = QString::fromUtf8(seq);
    // Encoding the decoded text again must give the same bytes. A stored U+FFFD is refused too, so
    // it cannot pass for a decoding failure.
    return decoded.contains(QChar::ReplacementCharacter) || decoded.toUtf8() != seq ? 0 : n;
}
} // namespace

QString Shown(const QByteArray &stored) {
    QString out;
    const char *p = stored.constData();
    for (qsizetype i = 0; i < stored.size();) {
        const auto c = uchar(p[i]);
        const int n = SequenceLength(p + i, stored.size() - i);
        // Escaping the backslash keeps the result unambiguous: a name holding the four characters
        // \x41 shows as \x5cx41. Only one byte is consumed, so reading resumes at the next.
        if (n == 0 || c < 0x20 || c == 0x7f || c == '\\') {
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
            ++i;
        } else {
            out += QString::fromUtf8(p + i, n);
            i += n;
        }
    }
    return out;
}

bool SameName(const QString &a, const QString &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // "Notes" equals "nOTES", but "É" and "é" stay different.
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace DocNames
