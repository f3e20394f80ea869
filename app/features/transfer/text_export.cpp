// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_export.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace TextExport {

// At each "%" the first placeholder in list order that fits wins, so a longer one must stand
// before its own beginning: "%title" before "%t". A placeholder that does not start with "%" is
// never found.
QString FillTemplate(const QString &tpl, const QList<QPair<QString, QString>> &values) {
    QString out;
    out.reserve(tpl.size());
    qsizetype i = 0;
    while (i < tpl.size()) {
        bool replaced = false;
        if (tpl.at(i) == u'%') {
            for (const auto &v : values) {
                // An empty placeholder would fit everywhere and not move i forward, so the loop
                // would never end.
                if (!v.first.isEmpty() && QStringView(tpl).mid(i).startsWith(v.first)) {
                    out += v.second;
                    i += v.first.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += tpl.at(i++);
    }
    return out;
}

QString HtmlText(const QString &text) {
    // toHtmlEscaped leaves the single quote alone. It is replaced afterwards, or the "&" of
    // "&#39;" would itself be escaped.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString NoteParagraphs(const QString &plainText) {
    // Escaping comes first so that the inserted tags remain markup. "a\rb" gives "a</p>\r\n<p>b";
    // the outer <p> and </p> must come from the template.
    return HtmlText(plainText).replace(u'\r', QStringLiteral("</p>\r\n<p>"));
}

void AppendNote(QTextDocument &collector, const QString &title, const QTextDocument &note) {
    QTextCursor c(&collector);
    c.movePosition(QTextCursor::End);
    QTextCharFormat heading = c.charFormat();
    heading.setFontWeight(QFont::Bold);
    heading.setFontUnderline(true);
    heading.setFontPointSize(13);
    // Has to be read before the first insertion, which would make the collector non-empty.
    const bool empty = collector.isEmpty();
    // The collector starts with one empty block, which is the first break.
    if (!empty) c.insertBlock();
    c.insertBlock();
    c.insertText(title, heading);
    c.insertBlock();
    c.insertBlock();
    // Keeps the heading's bold and underline from carrying over to the note.
    c.setCharFormat(QTextCharFormat());
    c.insertFragment(QTextDocumentFragment(&note));
}

} // namespace TextExport
