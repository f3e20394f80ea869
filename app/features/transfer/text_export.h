// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the text and HTML export that need no window: the templates
// filled in, a note's plain text as HTML paragraphs, and the collector that
// gathers titles and notes into one rich text.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QTextDocument;

namespace TextExport {

// The template with every placeholder replaced everywhere in one pass (an
// inserted text is never searched again), as it stands, without escaping.
QString FillTemplate(const QString &tpl, const QList<QPair<QString, QString>> &values);

// A text from the document as HTML text: "<", ">", "&" and both quotes
// escaped, so that it shows as it is and is never markup.
QString HtmlText(const QString &text);

// A note's plain text for the note template, escaped: each "\r" ends a
// paragraph and starts the next.
QString NoteParagraphs(const QString &plainText);

// Appends "\r\r" + title + "\r\r" (bold, underlined, size 13, on top of the
// style at the end) and then the note to the collector.
void AppendNote(QTextDocument &collector, const QString &title, const QTextDocument &note);

} // namespace TextExport
