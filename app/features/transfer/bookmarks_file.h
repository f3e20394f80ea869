// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmarks file every browser exports ("NETSCAPE-Bookmark-file-1"): a
// loose HTML page of nested <DL> lists, where <DT><H3> names a folder and
// <DT><A HREF> is a link; a <DD> after either is its description.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "folder_import.h"

struct TBookmarkFolder {
    QString Title;
    QString Description;
    QList<TransferText::TBookmark> Links;
    QList<TBookmarkFolder> Folders;
    // Left out of the whole file (counted at the root only): anchors without
    // an address, and the browser's saved queries ("place:"), which lead to
    // nothing outside it.
    int NoAddress = 0;
    int Queries = 0;
};

namespace BookmarksFile {

// True when bytes carry the format's mark in their first kilobytes.
bool IsBookmarksFile(const QByteArray &bytes);

// The folder tree of the file; the root holds the links and folders of the
// outermost list and what was left out. Damaged input gives what could be read.
TBookmarkFolder Parse(const QByteArray &bytes);

// The text of HTML with its character references decoded.
QString DecodeEntities(const QString &html);

} // namespace BookmarksFile
