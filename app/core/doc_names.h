// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Names read from a document are outside input: before one becomes part of a
// path on disk it is made a single, harmless path component.
#pragma once

#include <QString>

#include <QByteArray>

// Texts to and from the library, which speaks UTF-8 (null reads as empty).
inline QByteArray U8(const QString &s) {
    return s.toUtf8();
}
inline QString FromU8(const char *s) {
    return s ? QString::fromUtf8(s) : QString();
}

namespace DocNames {

// name with "/" and NUL replaced by "_"; "", "." and ".." become "_".
QString SafeFileComponent(const QString &name);

// A stored name for display: control characters, bytes that are no UTF-8
// and a backslash written as \xNN, so no two names look alike and none
// breaks a line.
QString Shown(const QByteArray &stored);

// Folder names compare with only ASCII letters folded.
bool SameName(const QString &a, const QString &b);

} // namespace DocNames
