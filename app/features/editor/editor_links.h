// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Marks the links written in the editor's text. It works through the
// highlighter's per-paragraph pass, so an edit rescans only the paragraph it
// touched, and the marks are display only: they never enter the document's
// formats, its undo steps or the stored RTF.
#pragma once

#include <QSyntaxHighlighter>

class TLinkHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    explicit TLinkHighlighter(QTextDocument *doc);

  protected:
    void highlightBlock(const QString &text) override;
};
