// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a QTextDocument as RTF that word processors read: font and colour
// tables, character and paragraph formatting, lists, links, pictures as PNG and
// every non-ASCII character as \uN with a Windows-1252 or "?" fallback.
#pragma once

#include <QByteArray>

#include <memory>

class QTextDocument;

class TRtfWriter {
  public:
    static QByteArray Write(const QTextDocument &doc);
};

namespace RtfWriting {
class TWriter;
}

// The same writing in steps, each taking about budgetMs, so that a large
// note is written between other work on the window's thread. The document
// must not change or go between the steps.
class TRtfSteppedWriter {
  public:
    explicit TRtfSteppedWriter(const QTextDocument &doc);
    ~TRtfSteppedWriter();
    // True once the whole document is written.
    bool Step(int budgetMs);
    // The RTF, once Step said it is done (the same bytes as Write).
    QByteArray Result();

  private:
    std::unique_ptr<RtfWriting::TWriter> writer_;
};
