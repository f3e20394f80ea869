// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that pick and prepare an item's web page: the file-name patterns,
// the pictures shown through the album page and the album template.
#pragma once

#include <QString>

namespace WebPageRules {

// "*" matches any run of characters, "?" any one, letters a-z and A-Z equal.
bool PatternMatches(const QString &pattern, const QString &name);

// A picture shown through the album page: ".jpg", ".gif" or ".png" in any case.
bool IsAlbumPicture(const QString &name);

// A page whose referenced attachments are exported with it.
bool IsHtmlPage(const QString &name);

struct TAlbumPicture {
    QString FilePath; // the exported picture
    QString FileName; // its name
    QString Title;    // the item's title; the file name when empty
    QString Hint;     // comment, two spaces, "[date]"
};

// Fills the album template's four placeholders, each everywhere and
// case-sensitively. The texts come from the document, so they are inserted as
// HTML text (escaped), never as markup.
QString FillAlbumTemplate(const QString &templ, const TAlbumPicture &picture);

// The comment, two spaces when it is not empty, then "[" + date + "]".
QString AlbumHint(const QString &comment, const QString &shortDate);

} // namespace WebPageRules
