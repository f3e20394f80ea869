// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a QTextDocument as RTF that word processors read: font and colour
// tables, character and paragraph formatting, lists, links, pictures as PNG and
// every non-ASCII character as \uN with a Windows-1252 or "?" fallback.
#pragma once

#include <QByteArray>

class QTextDocument;

class TRtfWriter {
  public:
    static QByteArray Write(const QTextDocument &doc);
};
