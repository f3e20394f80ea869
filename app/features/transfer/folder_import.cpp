// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_import.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <sys/stat.h>

#include "doc_names.h"
#include "item_files.h"
#include "outline_node.h"
#include "qbx_wrapper.h"

namespace {

// Deeper than this is no folder tree a user keeps (or a mount that loops).
constexpr int kMaxDepth = 256;

QString FileUrl(const QString &path) {
    QString p = QStringLiteral("file://") + path;
    p.replace(u' ', QStringLiteral("%20"));
    return p;
}

// Follows the system's locale, so the same file can be listed with a different text on another
// machine.
QString ListingTime(const QDateTime &t) {
    const QLocale locale = QLocale::system();
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(t.time(), QLocale::LongFormat);
}

// One entry of an outside folder as the import sees it.
struct TOutsideEntry {
    // File also covers a link that leads to a regular file. FolderLink is kept apart from Folder
    // because only a Folder is entered.
    enum TKind { File, Folder, FolderLink, BrokenLink } Kind;
    QString Name, Path;
};

// The entries of dir by name, special files (pipes, devices, sockets) left out:
// reading one could block or never end.
QList<TOutsideEntry> ReadDir(const QString &dir, bool &ok) {
    QList<TOutsideEntry> out;
    QDir d(dir);
    // Lets the caller tell a folder that cannot be read from an empty one.
    ok = d.exists() && d.isReadable();
    if (!ok) return out;
    // QDir::System is needed for broken links to be listed at all; the special files it also
    // brings in are dropped by the type checks below.
    const QStringList names =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QString path = d.filePath(name);
        const QByteArray native = QFile::encodeName(path);
        struct stat own {};
        // lstat looks at the link itself, where stat would already show its target. An entry that
        // cannot be examined, for instance because it has just been deleted, is skipped.
        if (::lstat(native.constData(), &own) != 0) continue;
        if (S_ISDIR(own.st_mode)) {
            out.append({TOutsideEntry::Folder, name, path});
        } else if (S_ISREG(own.st_mode)) {
            out.append({TOutsideEntry::File, name, path});
        } else if (S_ISLNK(own.st_mode)) {
            struct stat target {};
            // stat follows the link, so a failure here means that its target cannot be reached.
            if (::stat(native.constData(), &target) != 0)
                out.append({TOutsideEntry::BrokenLink, name, path});
            else if (S_ISDIR(target.st_mode))
                out.append({TOutsideEntry::FolderLink, name, path});
            else if (S_ISREG(target.st_mode))
                out.append({TOutsideEntry::File, name, path});
        }
    }
    return out;
}

// The four listing lines of one entry (numbered n).
void AddListing(QStringList &lines, int n, const TOutsideEntry &e) {
    QFileInfo fi(e.Path);
    QString shown = e.Path;
    if (e.Kind == TOutsideEntry::FolderLink || e.Kind == TOutsideEntry::BrokenLink) {
        // A link is listed as where it leads, never entered.
        const QString target = fi.symLinkTarget();
        // When no target can be read, the link's own path is shown. A link to a file is a File
        // here and is listed by its own path too.
        if (!target.isEmpty()) shown = target;
    }
    lines << QString() << QStringLiteral("[ %1 ]").arg(n) << FileUrl(shown);
    // Links to folders and broken links are listed with size 0.
    const qint64 size = e.Kind == TOutsideEntry::File ? fi.size() : 0;
    const QDateTime modified =
        e.Kind == TOutsideEntry::BrokenLink
            ? fi.fileTime(QFileDevice::FileModificationTime) // the link's own
            : fi.lastModified();
    lines << QStringLiteral("Modify Time : ") + ListingTime(modified) +
                 QStringLiteral("\tFile Size : ") + QString::number(size);
}

// Draws at random up to 65536 times and may draw a name twice, so an empty result does not prove
// that all names are taken. Names are padded to four digits: 10 gives "000a". The path has no
// backslash at its end; MakeSubitem adds it.
QString RandomFolderPath(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &parentPath) {
    for (int i = 0; i < 1 << 16; ++i) {
        const QString c =
            parentPath + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000), 4,
                                                  16, QChar(u'0'));
        if (!dll.qbx_path_exists(doc, U8(c).constData())) return c;
    }
    return QString();
}

} // namespace

namespace TransferText {

// Each pattern is trimmed and tried in turn until one matches. A list that is empty or holds only
// separators and spaces matches no name.
bool MatchesWildcard(const QString &patterns, const QString &name) {
    for (QString p : patterns.split(u';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p.isEmpty()) continue;
        // The old rule: "*.*" stands for every name, with or without a dot.
        if (p == QStringLiteral("*.*") || p == QStringLiteral("*")) return true;
        QString rx;
        for (QChar c : p) {
            if (c == u'*')
                rx += QStringLiteral(".*");
            else if (c == u'?')
                rx += u'.';
            else
                rx += QRegularExpression::escape(QString(c));
        }
        // The pattern must cover the whole name: "*.txt" becomes ".*\.txt" and takes "A.TXT" but
        // not "a.txt.bak". The dot has to match everything because a Linux file name may contain a
        // line break.
        const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::DotMatchesEverythingOption);
        if (re.match(name).hasMatch()) return true;
    }
    return false;
}

// Replaces one character by one, so the length stays but different names can meet: "a:b" and "a?b"
// both give "a_b". Callers must therefore check whether the result is taken.
QString DocumentName(const QString &name) {
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += (c.unicode() < 32 || bad.contains(c)) ? QChar(u'_') : c;
    return out;
}

namespace {
QString FileSystemUuid(const QByteArray &device) {
    // The serial a volume shows: its UUID, found by the device it is mounted from.
    QDirIterator it(QStringLiteral("/dev/disk/by-uuid"), QDir::Files | QDir::System);
    // The entries in by-uuid are links named by the UUID, so both sides are resolved to the real
    // device node before they are compared. A source that is no device path, such as "tmpfs",
    // normally resolves to nothing and so gets no UUID.
    const QString real = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath();
    while (it.hasNext()) {
        const QString link = it.next();
        if (!real.isEmpty() && QFileInfo(link).canonicalFilePath() == real) return it.fileName();
    }
    return QString();
}
} // namespace

// A mount with neither label nor UUID gives, for example, "No Volume [s/n:0] [tmpfs]".
QString VolumeTitle(const QString &path) {
    QStorageInfo info(path);
    if (!info.isValid()) return QStringLiteral("****");
    QString label = info.name();
    if (label.isEmpty()) label = QStringLiteral("No Volume");
    QString serial = FileSystemUuid(info.device());
    if (serial.isEmpty()) serial = QStringLiteral("0");
    return label + QStringLiteral(" [s/n:") + serial + QStringLiteral("] [") +
           QString::fromLatin1(info.fileSystemType()) + u']';
}

// Goes by the file system and not by the hardware, so a mounted disc image counts as well.
QString FirstOpticalMount() {
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QByteArray type = v.fileSystemType().toLower();
        if (type == "iso9660" || type == "udf") return v.rootPath();
    }
    return QString();
}

QString UrlFileLine(const QString &line) {
    if (line.size() <= 13) return QString();
    QString packed;
    for (QChar c : line)
        if (c.unicode() > 32) packed += c;
    const qsizetype at = packed.indexOf(QStringLiteral("URL="), 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    return packed.mid(at + 4);
}

QStringList BookmarkLines(const QList<TBookmark> &marks) {
    QStringList lines;
    int n = 0;
    for (const TBookmark &m : marks)
        lines << QStringLiteral("[ %1 ]").arg(++n) << m.Url << QStringLiteral("Title: ") + m.Title
              << QStringLiteral("Description: ") + m.Description << QStringLiteral("Comment: ")
              << QString();
    return lines;
}

} // namespace TransferText

TFolderImport::TFolderImport(TQBX_DllWrapper &dll, QBX_DOC doc) : dll_(dll), doc_(doc) {}

// With no Aborted callback the import goes on. On a stop the error is already recorded here, so
// the caller has only to return false.
bool TFolderImport::GoOn(const QString &path) {
    if (!Aborted || !Aborted()) return true;
    stopped_ = true;
    return Fail(path, QStringLiteral("stopped by the user"));
}

// The result is false in every case, so that callers can record the failure and leave in one
// statement.
bool TFolderImport::Fail(const QString &path, const QString &why) {
    failedPath_ = path;
    error_ = why;
    return false;
}

// Call this directly after the library call that failed, while LastError() still speaks of it.
bool TFolderImport::LibraryFail(const QString &path) {
    const TLibraryError e = dll_.LastError();
    QString why = QString::fromStdString(e.Msg);
    if (why.isEmpty()) why = QStringLiteral("the document refused it");
    return Fail(path, why);
}

// The note's name is joined straight to itemPath, which must therefore end with a backslash. temp
// has to live until the import call has returned, since the library reads the lines from its path.
bool TFolderImport::WriteNote(const QString &itemPath, const QStringList &lines) {
    // The note reaches the library through a file without a name.
    ItemFiles::TUnnamedFile temp;
    if (!temp.Write(lines.join(QStringLiteral("\r\n")).toUtf8()))
        return Fail(QDir::tempPath(), QStringLiteral("a temporary file cannot be made"));
    if (dll_.qbx_import_file(doc_, U8(itemPath + kNoteFileName).constData(),
                             QFile::encodeName(temp.Path()).constData()) < 0)
        return LibraryFail(itemPath + kNoteFileName);
    return true;
}

// The title keeps the outside name even where the path cannot: "a:b" becomes the folder "a_b\"
// titled "a:b". If "a_b" is taken, the subitem gets a generated path and still the same title, so
// two outside folders are never merged.
QString TFolderImport::MakeSubitem(const QString &parentPath, const QString &name,
                                   const QString &title) {
    const QString valid = TransferText::DocumentName(name);
    QString path;
    // "." and ".." pass DocumentName unchanged but are no names for a folder, so they too get a
    // generated one.
    if (!valid.isEmpty() && valid != u'.' && valid != QStringLiteral("..") &&
        !dll_.qbx_path_exists(doc_, U8(parentPath + valid).constData()))
        path = parentPath + valid;
    else
        path = NewFolderPath ? NewFolderPath(parentPath) : RandomFolderPath(dll_, doc_, parentPath);
    if (path.isEmpty()) {
        Fail(parentPath, QStringLiteral("there is no free folder name left"));
        return QString();
    }
    path += u'\\';
    QBX_ENTRY folder = dll_.qbx_get_folder(doc_, U8(path).constData(), 1);
    if (!folder || !dll_.qbx_entry_sethint(folder, U8(title).constData())) {
        LibraryFail(path);
        return QString();
    }
    // Counted only once the folder exists and has its title.
    ++folders_;
    return path;
}

// Both imports call this before they read a folder. The starting folder has depth 0, so depth 256
// is still accepted and 257 ends the import.
bool TFolderImport::EnterDir(const QString &dir, int depth) {
    if (depth > kMaxDepth) return Fail(dir, QStringLiteral("the folders are nested too deeply"));
    // Links to folders are not followed; a bind mount could still lead back.
    const QString real = QFileInfo(dir).canonicalFilePath();
    // Paths stay in visited_ for the whole run, so a folder reached a second time fails even when
    // it is not inside itself.
    if (!real.isEmpty() && visited_.contains(real))
        return Fail(dir, QStringLiteral("the folder leads back to one already imported"));
    visited_.insert(real);
    return true;
}

// Clears what the last run left, so that Error(), Files() and the other getters speak of this run
// only. The set of visited folders must be emptied too, or a second import of the same folder
// would be refused as a loop.
bool TFolderImport::ImportFolder(const QString &dir, const QString &itemPath, TMode mode) {
    error_.clear();
    failedPath_.clear();
    stopped_ = false;
    files_ = folders_ = 0;
    visited_.clear();
    return ImportDir(QDir::cleanPath(dir), itemPath, mode, 0);
}

// Takes the files first, then writes the note, then goes down into the subfolders. A failure among
// the files thus leaves the attachments made so far but no note for this folder. The wildcards are
// not applied to the starting folder itself.
bool TFolderImport::ImportDir(const QString &dir, const QString &itemPath, TMode mode, int depth) {
    if (!EnterDir(dir, depth)) return false;
    bool readable = false;
    const QList<TOutsideEntry> entries = ReadDir(dir, readable);
    if (!readable) return Fail(dir, QStringLiteral("the folder cannot be read"));

    QStringList lines;
    int n = 0;
    for (const TOutsideEntry &e : entries) {
        // A broken link is filtered by the file pattern, since what it led to is unknown; a link
        // to a folder goes by the folder pattern.
        const bool isFile = e.Kind == TOutsideEntry::File || e.Kind == TOutsideEntry::BrokenLink;
        const bool isLink = e.Kind == TOutsideEntry::FolderLink;
        if (isFile && !TransferText::MatchesWildcard(FileWildcard, e.Name)) continue;
        if (isLink && !TransferText::MatchesWildcard(FolderWildcard, e.Name)) continue;
        // Real folders wait for the second loop, after the note is written.
        if (!isFile && !isLink) continue;
        if (!GoOn(e.Path)) return false;
        if (mode == TMode::Bodies && e.Kind == TOutsideEntry::File) {
            // The document's name rule is stricter than Linux's: such names
            // are made valid. Names differing only in case are one name in a
            // document: a name that is taken gets a number, never overwrites.
            QString name = TransferText::DocumentName(e.Name);
            // The number goes after the extension: with "a.txt" taken the next tries are "a.txt
            // (2)" and "a.txt (3)".
            for (int i = 2; dll_.qbx_path_exists(doc_, U8(itemPath + name).constData()); ++i)
                name = TransferText::DocumentName(e.Name) + QStringLiteral(" (%1)").arg(i);
            const QByteArray target = U8(itemPath + name);
            const QByteArray outside = QFile::encodeName(e.Path);
            auto call = [&] {
                return dll_.qbx_import_file(doc_, target.constData(), outside.constData());
            };
            const QString label = QStringLiteral("Importing '") + e.Name + QStringLiteral("' ...");
            // RunCall must hand back the result of call, because Transferred judges success by
            // that value, whether the call was wrapped or not.
            if (!dll_.Transferred(doc_, target.constData(),
                                  RunCall ? RunCall(label, QFileInfo(e.Path).size(), call)
                                          : call())) {
                // A stop during the transfer comes back as a library error with this Id. It is
                // turned into the same state and message that GoOn gives for a stop between files.
                if (dll_.LastError().Id != "QBX.Stopped") return LibraryFail(e.Path);
                stopped_ = true;
                return Fail(e.Path, QStringLiteral("stopped by the user"));
            }
        } else {
            // Listed: every file of a listing, and the links a body cannot follow.
            AddListing(lines, ++n, e);
        }
        // Listed links count as files too, also those that lead to folders.
        ++files_;
        if (Progress) Progress(e.Path, files_);
    }
    // With nothing to list no note is written, as in Bodies mode when the folder has no links to
    // folders and no broken ones.
    if (!lines.isEmpty() && !WriteNote(itemPath, lines)) return false;

    for (const TOutsideEntry &e : entries) {
        if (e.Kind != TOutsideEntry::Folder) continue;
        // A folder refused here is left out with everything below it, whatever the file pattern
        // says.
        if (!TransferText::MatchesWildcard(FolderWildcard, e.Name)) continue;
        if (!GoOn(e.Path)) return false;
        const QString sub = MakeSubitem(itemPath, e.Name, e.Name);
        if (sub.isEmpty()) return false;
        // The listing numbers begin at 1 again in each subfolder, as each has its own note.
        if (!ImportDir(e.Path, sub, mode, depth + 1)) return false;
    }
    return true;
}

bool TFolderImport::ImportBookmarks(const QString &dir, const QString &itemPath) {
    error_.clear();
    failedPath_.clear();
    stopped_ = false;
    files_ = folders_ = 0;
    visited_.clear();
    return ImportUrlDir(QDir::cleanPath(dir), itemPath, 0);
}

// Has the same order as ImportDir, but FileWildcard and FolderWildcard play no part: the ending
// ".url" alone picks the files, and every real subfolder becomes a subitem even if it holds no
// bookmark.
bool TFolderImport::ImportUrlDir(const QString &dir, const QString &itemPath, int depth) {
    if (!EnterDir(dir, depth)) return false;
    bool readable = false;
    const QList<TOutsideEntry> entries = ReadDir(dir, readable);
    if (!readable) return Fail(dir, QStringLiteral("the folder cannot be read"));

    QList<TransferText::TBookmark> marks;
    for (const TOutsideEntry &e : entries) {
        if (e.Kind != TOutsideEntry::File ||
            !e.Name.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive))
            continue;
        if (!GoOn(e.Path)) return false;
        // Announced before the file is opened but counted after it is read, so after an unreadable
        // file the next one is reported with the same number.
        if (Progress) Progress(e.Path, files_ + 1);
        QFile f(e.Path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (ContinueAfterUnreadable && ContinueAfterUnreadable(e.Path)) continue;
            // Ends only the loop over this folder's files, also when no callback is set. The
            // bookmarks found so far are still written and the subfolders still imported.
            break;
        }
        // A shortcut file is small; anything past this is not one.
        const QString text = QString::fromUtf8(f.read(1 << 20));
        // Cuts the four characters of ".url": "News.url" gives the title "News".
        const QString title = e.Name.left(e.Name.size() - 4);
        // CR LF stands first in the pattern so that it counts as one line break. Each line with an
        // address gives a bookmark of its own, all under the file's title.
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            const QString url = TransferText::UrlFileLine(line);
            if (!url.isEmpty()) marks.append({url, title, QString()});
        }
        ++files_;
    }
    if (!marks.isEmpty() && !WriteNote(itemPath, TransferText::BookmarkLines(marks))) return false;

    for (const TOutsideEntry &e : entries) {
        if (e.Kind != TOutsideEntry::Folder) continue;
        if (!GoOn(e.Path)) return false;
        const QString sub = MakeSubitem(itemPath, e.Name, e.Name);
        if (sub.isEmpty()) return false;
        if (!ImportUrlDir(e.Path, sub, depth + 1)) return false;
    }
    return true;
}
