// The bookmarks file every browser exports ("NETSCAPE-Bookmark-file-1"): a
// loose HTML page of nested <DL> lists, where <DT><H3> names a folder and
// <DT><A HREF> is a link, optionally followed by a <DD> description.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "folder_import.h"

struct TBookmarkFolder {
    QString Title;
    QList<TransferText::TBookmark> Links;
    QList<TBookmarkFolder> Folders;
};

namespace BookmarksFile {

// True when bytes carry the format's mark in their first kilobytes.
bool IsBookmarksFile(const QByteArray &bytes);

// The folder tree of the file; the root holds the links and folders of the
// outermost list. Damaged input gives what could be read.
TBookmarkFolder Parse(const QByteArray &bytes);

// The text of HTML with its character references decoded.
QString DecodeEntities(const QString &html);

} // namespace BookmarksFile
