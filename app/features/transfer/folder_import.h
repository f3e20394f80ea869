// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TFolderImport: fills an item folder of a document from an outside folder
// tree, without any widget: as a listing (a numbered entry per file in the
// item's note) or with the file bodies as attachments; and the browser
// bookmarks kept as a folder tree of ".url" files. Each subfolder becomes a
// subitem titled with its name. Links to folders are never followed (a link
// leading back up would never end): they are listed with their target's path.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "qbx.h"

class TQBX_DllWrapper;

namespace TransferText {

// A file pattern list ("*.txt;*.doc") against a name: "*" any run, "?" one
// character, letters without case; "*.*" matches every name, dotted or not.
bool MatchesWildcard(const QString &patterns, const QString &name);

// A name a document accepts: the characters the name rule refuses (and the
// control characters) become "_"; an empty name stays empty.
QString DocumentName(const QString &name);

// The title of a mount: its label ("No Volume" when it has none), the file
// system's UUID as its serial (0 when none is known) and its type:
// "label [s/n:serial] [type]"; "****" when the path is on no mount.
QString VolumeTitle(const QString &path);

// The mount point of the first optical drive (iso9660 or udf), or empty.
QString FirstOpticalMount();

// The bookmark that one line of a ".url" file gives: spaces and control
// characters removed, then what follows the first "URL=" (any case); empty
// when the line is not one.
QString UrlFileLine(const QString &line);

// The lines of one folder's bookmarks note: "[ n ]", the URL, "Title: ",
// "Description: ", "Comment: " and an empty line per bookmark.
struct TBookmark {
    QString Url, Title, Description;
};
QStringList BookmarkLines(const QList<TBookmark> &marks);

} // namespace TransferText

class TFolderImport {
  public:
    enum class TMode { Listing, Bodies };

    TFolderImport(TQBX_DllWrapper &dll, QBX_DOC doc);

    QString FileWildcard = QStringLiteral("*.*");
    QString FolderWildcard = QStringLiteral("*.*");

    // Called for each file with its outside path and the count of files so far.
    std::function<void(const QString &path, int files)> Progress;
    // Asked before each file and folder; true stops the import.
    std::function<bool()> Aborted;
    // Runs the import of a file of size bytes, labelled for the user: a big
    // one can be watched and stopped there. Unset, the call runs as it is.
    std::function<int32_t(const QString &label, qint64 size, const std::function<int32_t()> &call)>
        RunCall;
    // A ".url" file cannot be read: true goes on with the next one, false
    // ends the import of its folder.
    std::function<bool(const QString &path)> ContinueAfterUnreadable;
    // A free item folder path below parentPath (ending without a backslash);
    // empty when there is none. Default: four random hexadecimal digits.
    std::function<QString(const QString &parentPath)> NewFolderPath;

    // Fills the item folder itemPath (existing, ending with a backslash)
    // from the outside folder dir. False at the first failure: Error() says
    // which file and why; what was imported before it stays.
    bool ImportFolder(const QString &dir, const QString &itemPath, TMode mode);
    bool ImportBookmarks(const QString &dir, const QString &itemPath);

    const QString &Error() const { return error_; }
    const QString &FailedPath() const { return failedPath_; }
    bool Stopped() const { return stopped_; }
    int Files() const { return files_; }
    int Folders() const { return folders_; }

    // Writes lines (CR LF separated) as the note of the item folder itemPath.
    bool WriteNote(const QString &itemPath, const QStringList &lines);
    // A subitem of parentPath titled title: named name when that is free and
    // valid, else a new free name; its path (ending with a backslash) or empty.
    QString MakeSubitem(const QString &parentPath, const QString &name, const QString &title);

  private:
    bool ImportDir(const QString &dir, const QString &itemPath, TMode mode, int depth);
    bool ImportUrlDir(const QString &dir, const QString &itemPath, int depth);
    bool GoOn(const QString &path);
    bool Fail(const QString &path, const QString &why);
    bool LibraryFail(const QString &path);
    bool EnterDir(const QString &dir, int depth);

    TQBX_DllWrapper &dll_;
    QBX_DOC doc_;
    QString error_, failedPath_;
    bool stopped_ = false;
    int files_ = 0, folders_ = 0;
    QSet<QString> visited_; // real paths of the folders entered, against loops
};
