// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_page_rules.h"

#include <QFileInfo>

#include <utility>

namespace WebPageRules {

namespace {

// Only the 26 ASCII capitals are shifted, so 'A' (65) becomes 'a' (97). Accented and other letters
// come back unchanged and must match exactly, whatever the locale.
QChar FoldAscii(QChar c) {
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

} // namespace

bool PatternMatches(const QString &pattern, const QString &name) {
    // Iterative match with one backtrack point for the last "*".
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for an empty run. Its place and the name position are kept so
            // that a later mismatch can lengthen the run.
            star = p++;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            // Retry just after the star with its run one character longer. For "*.jpg" and
            // "a.jpg.jpg" the pattern is used up at the first ".jpg" with name left over, so the
            // run grows until it covers "a.jpg" and the last ".jpg" matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up here, so only stars, which may match nothing, can remain: "a*" matches
    // "a", but "a?" does not.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool IsAlbumPicture(const QString &name) {
    // Only the part after the last dot counts: "a.jpg.txt" gives "txt" and is no picture.
    const QString ext = QFileInfo(name).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("gif") ||
           ext == QLatin1String("png");
}

bool IsHtmlPage(const QString &name) {
    const QString ext = QFileInfo(name).suffix().toLower();
    return ext == QLatin1String("htm") || ext == QLatin1String("html");
}

QString FillAlbumTemplate(const QString &templ, const TAlbumPicture &picture) {
    const QString title = picture.Title.isEmpty() ? picture.FileName : picture.Title;
    const std::pair<QString, QString> fills[] = {
        {QStringLiteral("%PICTUREFILEPATH%"), picture.FilePath.toHtmlEscaped()},
        {QStringLiteral("%PICTUREFILENAME%"), picture.FileName.toHtmlEscaped()},
        {QStringLiteral("%PICTURETITLE%"), title.toHtmlEscaped()},
        {QStringLiteral("%PICTUREHINT%"), picture.Hint.toHtmlEscaped()},
    };
    // One pass, so that an inserted text is never searched for placeholders.
    QString page;
    qsizetype i = 0;
    while (i < templ.size()) {
        bool filled = false;
        if (templ[i] == u'%')
            for (const auto &[key, value] : fills)
                if (templ.mid(i, key.size()) == key) {
                    page += value;
                    i += key.size();
                    filled = true;
                    break;
                }
        // A '%' that starts no known placeholder is copied like ordinary text, so "50% off" stays
        // as it is.
        if (!filled) page += templ[i++];
    }
    return page;
}

QString AlbumHint(const QString &comment, const QString &shortDate) {
    QString hint = comment;
    if (!hint.isEmpty()) hint += QStringLiteral("  ");
    return hint + u'[' + shortDate + u']';
}

} // namespace WebPageRules
