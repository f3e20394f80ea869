// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor_links.h"

#include "editor_text.h"

// Each paragraph Qt hands to the highlighter goes through EditorText::FindLinks, and the ranges it
// returns, counted from the paragraph's start, are underlined in blue with setFormat.
TLinkHighlighter::TLinkHighlighter(QTextDocument *doc) : QSyntaxHighlighter(doc) {}

void TLinkHighlighter::highlightBlock(const QString &text) {
    const QList<EditorText::TTextLink> links = EditorText::FindLinks(text);
    if (links.isEmpty()) return;
    QTextCharFormat f;
    f.setFontUnderline(true);
    f.setForeground(QColor(0, 0, 255));
    for (const EditorText::TTextLink &l : links)
        setFormat(l.Start, l.Length, f);
}
