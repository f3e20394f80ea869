// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "item_files.h"
#include "qbx_wrapper.h"

namespace {

// Records the changes made to the open document in a private folder, so that they can be found and
// replayed later. Attach copies the library's entry points to g_real and puts recording wrappers
// in their place; a wrapper makes the real call and, when it succeeded, hands a verb with its
// arguments to the journal. These gather in memory until a timer passes them to one writer thread,
// which puts them on disk in order. A save makes the log obsolete and clears it. Attach must
// precede Begin, which queries the document through g_real.
constexpr char kMagic[] = "QuillmarkRecovery 1";
constexpr qint64 kMaxBlob = 64LL * 1024 * 1024; // bigger temporary sources are logged by path

// Percent encoding leaves no blank or newline in a word, and the log relies on that: blanks
// separate words and newlines separate calls. "\a b" becomes "%5Ca%20b". An empty word is written
// as a lone "%", which cannot be mistaken for data because a real percent sign becomes "%25".
QByteArray Enc(const QByteArray &b) {
    return b.isEmpty() ? QByteArrayLiteral("%") : b.toPercentEncoding();
}
QByteArray Dec(const QByteArray &b) {
    return b == "%" ? QByteArray() : QByteArray::fromPercentEncoding(b);
}
QByteArray Enc(const QString &s) {
    return Enc(s.toUtf8());
}

QByteArray Sum(const QByteArray &payload) {
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
}

// A recovery file: a few "key: value" lines, a blank line, the payload.
QByteArray Envelope(const TRecoveryJournal::TFields &fields, const QByteArray &payload) {
    // The header values must not contain a newline, or the reader would split them; callers pass
    // fixed words, numbers, encoded text or an encoded file state. The length and checksum cover
    // the payload only.
    QByteArray out = kMagic;
    out += '\n';
    for (const auto &[k, v] : fields)
        out += k + ": " + v + '\n';
    out += "time: " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n';
    out += "length: " + QByteArray::number(payload.size()) + '\n';
    out += "sum: " + Sum(payload) + "\n\n";
    out += payload;
    return out;
}

// Reads an envelope; false with why when the file is not one or was damaged.
bool OpenEnvelope(const QByteArray &all, QHash<QByteArray, QByteArray> &fields, QByteArray &payload,
                  QString &why) {
    // The first blank line ends the header, so a payload may contain blank lines of its own.
    const qsizetype end = all.indexOf("\n\n");
    if (!all.startsWith(QByteArray(kMagic) + '\n') || end < 0) {
        why = QStringLiteral("not a recovery file");
        return false;
    }
    const QList<QByteArray> lines = all.left(end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(": ");
        if (colon <= 0) {
            why = QStringLiteral("damaged header");
            return false;
        }
        fields.insert(lines[i].left(colon), lines[i].mid(colon + 2));
    }
    payload = all.mid(end + 2);
    bool ok = false;
    // A missing or unreadable length fails as well. The length is tested before the checksum so
    // that a shortened file gets the more telling reason.
    const qint64 length = fields.value("length").toLongLong(&ok);
    if (!ok || length != payload.size()) {
        why = QStringLiteral("cut short");
        return false;
    }
    if (fields.value("sum") != Sum(payload)) {
        why = QStringLiteral("checksum mismatch");
        return false;
    }
    return true;
}

// The private folder, made 0700 when missing and put back to 0700 when it
// is ours; false when it cannot be trusted (not a folder, someone else's).
bool EnsurePrivateFolder(const QString &folder) {
    // Run before each write, because the folder may have been changed since the last one. lstat
    // looks at the name itself, so a symbolic link fails the folder test below even when it points
    // to a folder.
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        // Only the parents are made here, with ordinary permissions; the last folder is made by
        // mkdir with its mode in the same call, so it is at no time open to others.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // EEXIST means that another process made it in between. That is no failure yet: the second
        // lstat and the checks below decide about what is there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(path.constData(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

// Writes bytes to path whole: a temporary file beside it (0600), synced, renamed.
bool WriteAtomically(const QString &path, const QByteArray &bytes) {
    if (!EnsurePrivateFolder(QFileInfo(path).absolutePath())) return false;
    const QByteArray target = QFile::encodeName(path);
    // The process id keeps two running programs from writing into each other's temporary file. The
    // ".tmp" in the name is what FilesOf goes by to skip such files.
    const QByteArray temp = target + ".tmp" + QByteArray::number(::getpid());
    // The mode given to open applies only when the file is created. A file left over from an
    // earlier attempt is emptied but keeps its mode, hence the fchmod that follows.
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    qint64 done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than offered, so done moves on by what was taken and the loop
        // offers the rest. A signal only repeats the round; any other error, or 0 bytes, ends it
        // as a failure.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    // The data is synced before the rename. In the other order a power loss could leave the final
    // name on a file whose contents never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed; its own error counts
    // too.
    ok = ::close(fd) == 0 && ok;
    // rename replaces the target in one step, so a reader finds either the old file or the
    // complete new one.
    if (ok) ok = ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The new name is an entry of the folder, which needs a sync of its own to survive a power
    // loss. Failing here is not reported, as the file is already in place.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The recovery files of key in the folder; with all, also the kept-aside ones
// and temporary files a write that was cut short left.
QStringList FilesOf(const QString &key, bool all) {
    // A key consists of letters, digits, "-" and "_", so it holds no character the name filter
    // would take as a wildcard. The dot after it keeps out files of a longer key that begins
    // alike.
    QStringList out;
    const QDir dir(TRecoveryJournal::Folder());
    for (const QString &name : dir.entryList({key + QStringLiteral(".*")}, QDir::Files)) {
        if (!all && (name.contains(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".kept"))))
            continue;
        out << dir.filePath(name);
    }
    return out;
}

} // namespace

// ---- the file state ----

TDocFileState TDocFileState::Of(const QString &path) {
    TDocFileState s;
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so the state is that of the document itself. Anything but a regular file
    // is reported as not existing.
    if (::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.Exists = true;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    // The first 128 bytes go into the state besides size and time. If they cannot be read, Header
    // stays empty and the other values still stand.
    if (fd >= 0) {
        char head[128];
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        if (n > 0) s.Header = QByteArray(head, n);
        ::close(fd);
    }
    return s;
}

// Gives five blank-separated words: device, inode, size, time in nanoseconds and the header in
// hex. "%" stands for an empty header so that the count of words stays at five.
QByteArray TDocFileState::Encode() const {
    if (!Exists) return QByteArrayLiteral("none");
    return QByteArray::number(Dev) + ' ' + QByteArray::number(Ino) + ' ' +
           QByteArray::number(Size) + ' ' + QByteArray::number(MtimeNs) + ' ' +
           (Header.isEmpty() ? QByteArrayLiteral("%") : Header.toHex());
}

TDocFileState TDocFileState::Decode(const QByteArray &text) {
    TDocFileState s;
    const QList<QByteArray> p = text.split(' ');
    // "none" splits into one word and so comes back as a file that does not exist; a text with any
    // other wrong count of words is treated alike.
    if (p.size() != 5) return s;
    s.Exists = true;
    s.Dev = p[0].toULongLong();
    s.Ino = p[1].toULongLong();
    s.Size = p[2].toLongLong();
    s.MtimeNs = p[3].toLongLong();
    s.Header = p[4] == "%" ? QByteArray() : QByteArray::fromHex(p[4]);
    return s;
}

// ---- the writer thread ----

// Jobs run in the order given, off the window's thread.
class TRecoveryWriter {
  public:
    // Starts the thread at once, so all other members have to be ready by then; see the order of
    // the members below.
    TRecoveryWriter() : thread_([this] { Loop(); }) {}
    // Asks the loop to stop and waits for it. Jobs still queued are run first, so a write posted
    // just before the end is not lost.
    ~TRecoveryWriter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }
    // Waits until every job posted so far has run.
    void Wait() {
        // An empty queue is not enough: a job is taken off the queue before it runs, and busy_
        // covers that time. A job must not call this itself, as it would wait for its own end.
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // With the queue empty, only stop_ can have ended the wait. While jobs remain, the
            // loop goes on even after stop_ is set.
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // The lock is released while the job runs, so that Post does not hold up the window's
            // thread for the length of a disk write.
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }
    // Guards jobs_, stop_ and busy_.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false, busy_ = false;
    // Declared last because members are initialised in the order of declaration: the thread enters
    // Loop immediately and uses the mutex, the conditions, the queue and the flags.
    std::thread thread_;
};

// ---- the recording wrappers ----

namespace {

// The journal the wrappers report to. They are plain functions without an object, so they reach it
// through this pointer; while it is null they only pass calls on.
TRecoveryJournal *g_journal = nullptr;

// One pointer per export under the export's own name. Code in the wrappers has to call through
// this, since a call through the binding would land in a wrapper again and be logged.
struct TOriginals {
#define QBX_KEEP_ORIGINAL(name) decltype(&::name) name = nullptr;
    QBX_EXPORT_LIST(QBX_KEEP_ORIGINAL)
#undef QBX_KEEP_ORIGINAL
} g_real;

// Calls on the journal's document; they are logged when the journal is on,
// and the file's state after them is noted either way.
bool Ours(QBX_DOC doc) {
    return g_journal && g_journal->Tracks(doc);
}

// Whether folder is an encrypted branch.
bool EncryptedBranch(QBX_ENTRY folder) {
    return folder && g_real.qbx_folder_isencrypted && g_real.qbx_folder_isencrypted(folder);
}

// Whether entry lies below an encrypted branch. Its name, title and contents
// are encrypted in the file, so nothing of it may go to the journal in clear:
// calls on it are not logged. The branch's own name and title are plain in
// the file, so calls on the branch itself are.
bool Below(QBX_ENTRY entry) {
    // The walk starts at the owner, so an encrypted branch is not counted as lying below itself.
    for (QBX_ENTRY cur = entry ? g_real.qbx_entry_getowner(entry) : nullptr; cur;
         cur = g_real.qbx_entry_getowner(cur))
        if (EncryptedBranch(cur)) return true;
    return false;
}

// The folder path holding the item at path ("\a\b\" and "\a\b" -> "\a\").
QByteArray ParentOf(QByteArray path) {
    if (path.endsWith('\\')) path.chop(1);
    return path.left(path.lastIndexOf('\\') + 1);
}

// Whether the folder at folderPath is an encrypted branch or lies below one,
// asked folder by folder without any password prompt; a folder that cannot be
// found is taken to, so that nothing is written that might be secret.
bool InsidePath(QBX_DOC d, const QByteArray &folderPath) {
    if (!g_real.qbx_get_encryptstate) return false;
    // Starts at 1 to skip the leading separator. For "\a\b\" it asks about "\a\" and then "\a\b\";
    // for the root "\" it asks nothing and answers false. Any answer other than 0 ends the search,
    // and that includes errors.
    for (qsizetype at = folderPath.indexOf('\\', 1); at > 0; at = folderPath.indexOf('\\', at + 1))
        if (g_real.qbx_get_encryptstate(d, folderPath.left(at + 1).constData()) != 0) return true;
    return false;
}

// Whether the item at path (after a successful call on it) lies below an
// encrypted branch.
bool BelowPath(QBX_DOC d, const QByteArray &path) {
    return InsidePath(d, ParentOf(path));
}

// The path of an entry of the journal's document ("\a\b"), found through its
// owners; false for an entry of another document. below tells whether it lies
// below an encrypted branch.
bool PathOf(QBX_ENTRY entry, QByteArray &path, bool &below) {
    below = false;
    if (!g_journal || !g_journal->Doc() || !entry) return false;
    QList<QByteArray> parts;
    QBX_ENTRY cur = entry;
    // Climbs until an entry has no owner and collects the names on the way, so an item b in folder
    // a gives "\a\b". The topmost entry's name is left out; asked for the root itself, the result
    // is "\".
    for (QBX_ENTRY owner; (owner = g_real.qbx_entry_getowner(cur)) != nullptr; cur = owner) {
        parts.prepend(QByteArray(g_real.qbx_entry_getname(cur)));
        if (EncryptedBranch(owner)) below = true;
    }
    // Entries carry no document here, so the topmost entry is compared with the root that Begin
    // noted.
    if (cur != g_journal->Root()) return false;
    path = '\\' + parts.join('\\');
    return true;
}

QByteArray Num(qint64 n) {
    return QByteArray::number(n);
}

// below: the call concerns what lies below an encrypted branch; only the
// file's state is noted.
void Log(std::initializer_list<QByteArray> op, bool below = false) {
    // Either way the file's state is brought up to date, as Record calls Unlogged first. Callers
    // have checked that the call is the journal's, so g_journal is not null here.
    if (below)
        g_journal->Unlogged();
    else
        g_journal->Record(QList<QByteArray>(op));
}

// A source the program made for the call (a note through a file without a
// name, a temporary copy) is gone after it: its bytes are kept. A file the
// user named is kept by its path, so that big files are not copied twice.
void LogImport(const char *verb, const char *path, const char *outside) {
    // Looked up through g_real without creating, so the look-up itself leaves no trace in the log.
    QBX_ENTRY file = g_real.qbx_get_file(g_journal->Doc(), path, 0);
    if (!file || Below(file)) {
        g_journal->Unlogged();
        return;
    }
    const QString src = QFile::decodeName(outside ? outside : "");
    // The added slash keeps a neighbour out: with a temporary folder "/tmp", the path "/tmpdata/x"
    // does not count as temporary.
    const QString temp = QDir::tempPath() + u'/';
    const bool made = src.startsWith(QLatin1String("/proc/")) ||
                      src.startsWith(QLatin1String("/dev/fd/")) || src.startsWith(temp);
    QFile f(src);
    // A temporary source over the limit, or one that cannot be opened, falls through and is logged
    // by its path like a file the user named.
    if (made && f.size() <= kMaxBlob && f.open(QIODevice::ReadOnly)) {
        // "import" becomes "importb"; Record adds the name of the blob file as the third word.
        g_journal->Record({QByteArray(verb) + 'b', path}, f.readAll(), true);
        return;
    }
    const QFileInfo info(src);
    // The path is made absolute because a replay may run from another working folder. The size
    // lets Replay notice that the source has changed.
    Log({verb, path, QFile::encodeName(info.absoluteFilePath()), Num(info.size()),
         Num(info.lastModified().toMSecsSinceEpoch())});
}

// The order of these eight numbers is a format: Replay assigns them to the fields by position.
QByteArray TimeText(const TEntryTime &t) {
    return Num(t.wYear) + ',' + Num(t.wMonth) + ',' + Num(t.wDay) + ',' + Num(t.wDayOfWeek) + ',' +
           Num(t.wHour) + ',' + Num(t.wMinute) + ',' + Num(t.wSecond) + ',' + Num(t.wMilliseconds);
}

// A look-up with create that made nothing (the path was there) leaves an
// unmodified document unmodified: it is not logged then.
bool MayHaveMade(QBX_DOC d, bool wasModified) {
    // In a document already modified, the flag cannot show whether this call made something. It is
    // then logged anyway, which does no harm: replayed, it finds the path and makes nothing.
    return wasModified || g_real.qbx_ismodified(d);
}
QBX_ENTRY R_get_folder(QBX_DOC d, const char *p, qbx_bool c) {
    // Has to be read before the call, which may set the flag itself.
    const bool was = c && Ours(d) && g_real.qbx_ismodified(d);
    QBX_ENTRY r = g_real.qbx_get_folder(d, p, c);
    if (r && c && Ours(d) && MayHaveMade(d, was)) Log({"folder", p}, Below(r));
    return r;
}
QBX_ENTRY R_get_file(QBX_DOC d, const char *p, qbx_bool c) {
    const bool was = c && Ours(d) && g_real.qbx_ismodified(d);
    QBX_ENTRY r = g_real.qbx_get_file(d, p, c);
    if (r && c && Ours(d) && MayHaveMade(d, was)) Log({"file", p}, Below(r));
    return r;
}
qbx_bool R_rename(QBX_DOC d, const char *p, const char *n) {
    qbx_bool r = g_real.qbx_rename(d, p, n);
    // The old path is logged, since that is where a replay finds the item. After the call that
    // path is gone, but BelowPath asks only about the folder holding it, which a rename leaves in
    // place.
    if (r && Ours(d)) Log({"rename", p, n}, BelowPath(d, p));
    return r;
}
qbx_bool R_mark_removed(QBX_DOC d, const char *p) {
    qbx_bool r = g_real.qbx_mark_removed(d, p);
    if (r && Ours(d)) Log({"remove", p}, BelowPath(d, p));
    return r;
}
QBX_ENTRY R_copy(QBX_DOC d, const char *s, const char *f, int32_t i, int32_t o) {
    // The name the new entry received is logged as the last word, because it may differ from the
    // source's when names clash. The call is withheld when either the source or the result lies
    // below an encrypted branch, as either would reveal a name.
    QBX_ENTRY r = g_real.qbx_copy(d, s, f, i, o);
    if (r && Ours(d))
        Log({"copy", s, f, Num(i), Num(o), g_real.qbx_entry_getname(r)},
            Below(r) || BelowPath(d, s));
    return r;
}
QBX_ENTRY R_move(QBX_DOC d, const char *s, const char *f, int32_t i, int32_t o) {
    // As for a copy. The source path no longer exists after the move, but the folder it was in
    // still does, and that is all BelowPath asks about.
    QBX_ENTRY r = g_real.qbx_move(d, s, f, i, o);
    if (r && Ours(d))
        Log({"move", s, f, Num(i), Num(o), g_real.qbx_entry_getname(r)},
            Below(r) || BelowPath(d, s));
    return r;
}
int32_t R_import_file(QBX_DOC d, const char *p, const char *o) {
    const int32_t r = g_real.qbx_import_file(d, p, o);
    // -1 is also the answer for an empty file stored (see Transferred).
    if (Ours(d) && (r >= 0 || (!*g_real._error_getid() && [&] {
                        QBX_ENTRY f = g_real.qbx_get_file(d, p, 0);
                        return f && g_real.qbx_file_getsize(f, 0) == 0;
                    }())))
        LogImport("import", p, o);
    return r;
}
int32_t R_updatefile_bytime(QBX_DOC d, const char *p, const char *o) {
    const int32_t r = g_real.qbx_updatefile_bytime(d, p, o);
    // Logged as a plain import, so a replay stores the contents without comparing times again.
    if (r >= 0 && Ours(d)) LogImport("import", p, o);
    return r;
}
qbx_bool R_purge(QBX_DOC d, qbx_bool rec) {
    // The answer is tested before logging, as a purge that failed changes nothing a replay would
    // have to repeat.
    qbx_bool r = g_real.qbx_purge(d, rec);
    if (r && Ours(d)) Log({"purge", Num(rec)});
    return r;
}
qbx_bool R_save(QBX_DOC d) {
    qbx_bool r = g_real.qbx_save(d);
    if (r && Ours(d)) g_journal->Saved();
    return r;
}
qbx_bool R_lock(QBX_DOC d, const char *pw) {
    qbx_bool r = g_real.qbx_lock(d, pw);
    if (r && Ours(d)) g_journal->Saved(); // a lock saves at once
    return r;
}
int32_t R_optimize(QBX_DOC d, OptimizeCallback cb, intptr_t u) {
    // A result of 0 or more means that the document was written anew, so the log is dropped as
    // after a save.
    const int32_t r = g_real.qbx_optimizeforsize(d, cb, u);
    if (r >= 0 && Ours(d)) g_journal->Saved();
    return r;
}
// Encrypting saves the document; from then on nothing of it may be written
// in clear beside it, so the journal stops.
int32_t R_encrypt(QBX_DOC d, const char *pw, uint32_t ops, uint32_t mem) {
    const int32_t r = g_real.qbx_encrypt(d, pw, ops, mem);
    if (r >= 0 && Ours(d)) g_journal->Encrypted();
    return r;
}
int32_t R_decrypt(QBX_DOC d, const char *pw) {
    const int32_t r = g_real.qbx_decrypt(d, pw);
    if (r >= 0 && Ours(d)) g_journal->Saved();
    return r;
}
// Only the header and the key record are written: that is the program's own
// writing, and the document is not journalled anyway.
qbx_bool R_set_encryptpasswd(QBX_DOC d, const char *pw, uint32_t ops, uint32_t mem) {
    const qbx_bool r = g_real.qbx_set_encryptpasswd(d, pw, ops, mem);
    if (r && Ours(d)) g_journal->Saved();
    return r;
}
qbx_bool R_set_passwd(QBX_DOC d, const char *pw) {
    qbx_bool r = g_real.qbx_set_passwd(d, pw);
    // Only the fact and the place are logged, here "\" for the whole document, and the password
    // itself is left out. Replay therefore cannot repeat the call and asks the user to set it
    // again.
    if (r && Ours(d)) Log({"password", "\\"});
    return r;
}
qbx_bool R_set_folderpasswd(QBX_DOC d, const char *p, const char *pw) {
    qbx_bool r = g_real.qbx_set_folderpasswd(d, p, pw);
    if (r && Ours(d)) Log({"password", p}, BelowPath(d, p));
    return r;
}
qbx_bool R_unlock(QBX_DOC d, const char *pw) {
    qbx_bool r = g_real.qbx_unlock(d, pw);
    // Like a password change, this is only a reminder for the user; Replay does not unlock
    // anything.
    if (r && Ours(d)) Log({"unlock"});
    return r;
}
qbx_bool R_set_defpackmethod(QBX_DOC d, int32_t m) {
    qbx_bool r = g_real.qbx_set_defpackmethod(d, m);
    // Logged whatever the call answers; Replay in turn ignores the answer.
    if (Ours(d)) Log({"packmethod", Num(m)});
    return r;
}
qbx_bool R_set_defpacklevel(QBX_DOC d, int32_t l) {
    qbx_bool r = g_real.qbx_set_defpacklevel(d, l);
    if (Ours(d)) Log({"packlevel", Num(l)});
    return r;
}

// Entry calls: the entry's path is taken before the call (a rename changes it).
#define QM_ENTRY_CALL(call, verb, ...)                                                             \
    QByteArray path;                                                                               \
    bool below;                                                                                    \
    const bool ours = PathOf(entry, path, below);                                                  \
    const auto r = call;                                                                           \
    if (r && ours) Log({verb, path, ##__VA_ARGS__}, below);                                        \
    return r;

// The macro is the whole body: it makes the call, logs it when the answer is not 0, and returns.
// It finds the item through a parameter that must be named entry.
qbx_bool R_settime(QBX_ENTRY entry, int32_t w, TEntryTime t){
    QM_ENTRY_CALL(g_real.qbx_entry_settime(entry, w, t), "settime", Num(w), TimeText(t))} int32_t
    R_moveto(QBX_ENTRY entry, int32_t i) {
    // Written out instead of using the macro, because success here is 0 or more. The macro's test
    // would drop a valid 0 and log a -1.
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const int32_t r = g_real.qbx_entry_moveto(entry, i);
    if (r >= 0 && ours) Log({"moveto", path, Num(i)}, below);
    return r;
}
qbx_bool R_unremove(QBX_ENTRY entry){
    QM_ENTRY_CALL(g_real.qbx_entry_unremove(entry), "unremove")} qbx_bool
    R_setname(QBX_ENTRY entry, const char *n){
        // The logged path still ends in the old name, the one a replay has to look up before it
        // sets n.
        QM_ENTRY_CALL(g_real.qbx_entry_setname(entry, n), "setname", n)} qbx_bool
    R_sethint(QBX_ENTRY entry, const char *h){
        QM_ENTRY_CALL(g_real.qbx_entry_sethint(entry, h), "sethint", h)} qbx_bool
    R_setattr(QBX_ENTRY entry, int32_t a){
        QM_ENTRY_CALL(g_real.qbx_entry_setattr(entry, a), "setattr", Num(a))} qbx_bool
    R_setappattr(QBX_ENTRY entry, int32_t a){
        QM_ENTRY_CALL(g_real.qbx_entry_setappattr(entry, a), "setappattr", Num(a))} qbx_bool
    R_insextra(QBX_ENTRY entry, int32_t i, int32_t v){
        QM_ENTRY_CALL(g_real.qbx_entry_insextra(entry, i, v), "insextra", Num(i), Num(v))} qbx_bool
    R_setextra(QBX_ENTRY entry, int32_t i, int32_t v){
        QM_ENTRY_CALL(g_real.qbx_entry_setextra(entry, i, v), "setextra", Num(i), Num(v))} qbx_bool
    R_addextra(QBX_ENTRY entry, int32_t v){
        QM_ENTRY_CALL(g_real.qbx_entry_addextra(entry, v), "addextra", Num(v))} qbx_bool
    R_delextra(QBX_ENTRY entry, int32_t v){
        QM_ENTRY_CALL(g_real.qbx_entry_delextra(entry, v), "delextra", Num(v))} qbx_bool
    R_delextra_pos(QBX_ENTRY entry, int32_t i){
        QM_ENTRY_CALL(g_real.qbx_entry_delextra_pos(entry, i), "delextrapos", Num(i))} qbx_bool
    R_folder_setpasswd(QBX_ENTRY entry, const char *pw) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const qbx_bool r = g_real.qbx_folder_setpasswd(entry, pw);
    if (r && ours) Log({"password", path}, below);
    return r;
}
QBX_ENTRY R_folder_getfile(QBX_ENTRY entry, const char *n, qbx_bool c) {
    QByteArray path;
    bool below;
    // A look-up without c changes nothing, so the walk up the owners is spared and the call goes
    // straight through.
    const bool ours = c && PathOf(entry, path, below);
    QBX_ENTRY r = g_real.qbx_folder_getfile(entry, n, c);
    // The new file is below an encrypted branch also when entry is the branch.
    if (r && ours) Log({"file", path + '\\' + n}, below || EncryptedBranch(entry));
    return r;
}
int32_t R_sortbyhint(QBX_ENTRY entry, qbx_bool a, qbx_bool cs, qbx_bool rec) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    // As with moveto, 0 or more is success. The flags are logged as numbers, in the order Replay
    // reads them back.
    const int32_t r = g_real.qbx_folder_sortbyhint(entry, a, cs, rec);
    if (r >= 0 && ours) Log({"sorthint", path, Num(a), Num(cs), Num(rec)}, below);
    return r;
}
int32_t R_sortbycreatetime(QBX_ENTRY entry, qbx_bool a, qbx_bool rec) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const int32_t r = g_real.qbx_folder_sortbycreatetime(entry, a, rec);
    if (r >= 0 && ours) Log({"sortctime", path, Num(a), Num(rec)}, below);
    return r;
}
int32_t R_sortbymodifytime(QBX_ENTRY entry, qbx_bool a, qbx_bool rec) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const int32_t r = g_real.qbx_folder_sortbymodifytime(entry, a, rec);
    if (r >= 0 && ours) Log({"sortmtime", path, Num(a), Num(rec)}, below);
    return r;
}

#undef QM_ENTRY_CALL

// Encrypting or decrypting a branch writes the document anew, saved (as
// optimize does): what was logged is in the file. The journal's files go, and
// with them any text of the branch written before it was encrypted.
int32_t R_folder_encrypt(QBX_ENTRY entry, const char *pw, uint32_t ops, uint32_t mem) {
    QByteArray path;
    bool below;
    // The path is not logged here; PathOf only tells whether the entry belongs to the journal's
    // document, and it is asked before the branch is rewritten.
    const bool ours = PathOf(entry, path, below);
    const int32_t r = g_real.qbx_folder_encrypt(entry, pw, ops, mem);
    if (r >= 0 && ours) g_journal->Saved();
    return r;
}
int32_t R_folder_decrypt(QBX_ENTRY entry, const char *pw) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const int32_t r = g_real.qbx_folder_decrypt(entry, pw);
    if (r >= 0 && ours) g_journal->Saved();
    return r;
}
// The key is wrapped anew in memory and written with the next save: a gap in
// the log, as any password change.
qbx_bool R_folder_set_encryptpasswd(QBX_ENTRY entry, const char *pw, uint32_t ops, uint32_t mem) {
    QByteArray path;
    bool below;
    const bool ours = PathOf(entry, path, below);
    const qbx_bool r = g_real.qbx_folder_set_encryptpasswd(entry, pw, ops, mem);
    if (r && ours) Log({"password", path}, below);
    return r;
}

} // namespace

// ---- the journal ----

TRecoveryJournal::TRecoveryJournal(QObject *parent)
    : QObject(parent), writer_(std::make_unique<TRecoveryWriter>()) {
    // Single shot, so each write has to be asked for by Schedule. Both timers are children of the
    // journal and go with it.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TRecoveryJournal::WriteNow);
    stepTimer_ = new QTimer(this);
    stepTimer_->setSingleShot(true);
    // The second timer drives the making of a note's text in slices of StepMs.
    connect(stepTimer_, &QTimer::timeout, this, [this] { StepNote(StepMs); });
}

TRecoveryJournal::~TRecoveryJournal() {
    // Another journal may have been attached since, and its pointer must stay. The wrappers remain
    // in the binding and, with a null pointer, only pass calls on.
    if (g_journal == this) g_journal = nullptr;
    // Writes already posted are finished before the object goes.
    writer_->Wait();
}

QString TRecoveryJournal::Folder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The variable counts only as an absolute path.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quillmark/recovery");
}

QString TRecoveryJournal::DocKey(const QString &path) {
    // The canonical path gives a document the same key whether it is opened directly or through a
    // link. A file that does not exist has none, so the absolute path stands in.
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) canonical = info.absoluteFilePath();
    // This part is only for people looking into the folder: a file "a b.c.d" gives "a b.c",
    // cleaned to "a_b_c". Documents of the same name in different folders are told apart by the 16
    // hex digits of the path's hash that follow.
    QString stem = info.completeBaseName().left(40);
    for (QChar &c : stem)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_') c = u'_';
    return stem + u'-' +
           QString::fromLatin1(
               QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
}

// The originals are copied before any entry is replaced. This must run only once for a binding: a
// second run would copy the wrappers into g_real, and each would then call itself without end.
void TRecoveryJournal::Attach(TQBX_DllWrapper &dll) {
#define QBX_KEEP(name) g_real.name = dll.name;
    QBX_EXPORT_LIST(QBX_KEEP)
#undef QBX_KEEP
    g_journal = this;
    // Only exports the binding resolved are wrapped.
#define QM_WRAP(name, with)                                                                        \
    if (dll.name) dll.name = with;
    // A wrapper takes effect only through its line in this list. Exports not named here keep the
    // library's own function and leave no trace in the journal.
    QM_WRAP(qbx_get_folder, R_get_folder)
    QM_WRAP(qbx_get_file, R_get_file)
    QM_WRAP(qbx_rename, R_rename)
    QM_WRAP(qbx_mark_removed, R_mark_removed)
    QM_WRAP(qbx_copy, R_copy)
    QM_WRAP(qbx_move, R_move)
    QM_WRAP(qbx_import_file, R_import_file)
    QM_WRAP(qbx_updatefile_bytime, R_updatefile_bytime)
    QM_WRAP(qbx_purge, R_purge)
    QM_WRAP(qbx_save, R_save)
    QM_WRAP(qbx_lock, R_lock)
    QM_WRAP(qbx_unlock, R_unlock)
    QM_WRAP(qbx_optimizeforsize, R_optimize)
    QM_WRAP(qbx_set_passwd, R_set_passwd)
    QM_WRAP(qbx_encrypt, R_encrypt)
    QM_WRAP(qbx_decrypt, R_decrypt)
    QM_WRAP(qbx_set_encryptpasswd, R_set_encryptpasswd)
    QM_WRAP(qbx_set_folderpasswd, R_set_folderpasswd)
    QM_WRAP(qbx_set_defpackmethod, R_set_defpackmethod)
    QM_WRAP(qbx_set_defpacklevel, R_set_defpacklevel)
    QM_WRAP(qbx_entry_settime, R_settime)
    QM_WRAP(qbx_entry_moveto, R_moveto)
    QM_WRAP(qbx_entry_unremove, R_unremove)
    QM_WRAP(qbx_entry_setname, R_setname)
    QM_WRAP(qbx_entry_sethint, R_sethint)
    QM_WRAP(qbx_entry_setattr, R_setattr)
    QM_WRAP(qbx_entry_setappattr, R_setappattr)
    QM_WRAP(qbx_entry_insextra, R_insextra)
    QM_WRAP(qbx_entry_setextra, R_setextra)
    QM_WRAP(qbx_entry_addextra, R_addextra)
    QM_WRAP(qbx_entry_delextra, R_delextra)
    QM_WRAP(qbx_entry_delextra_pos, R_delextra_pos)
    QM_WRAP(qbx_folder_setpasswd, R_folder_setpasswd)
    QM_WRAP(qbx_folder_encrypt, R_folder_encrypt)
    QM_WRAP(qbx_folder_decrypt, R_folder_decrypt)
    QM_WRAP(qbx_folder_set_encryptpasswd, R_folder_set_encryptpasswd)
    QM_WRAP(qbx_folder_getfile, R_folder_getfile)
    QM_WRAP(qbx_folder_sortbyhint, R_sortbyhint)
    QM_WRAP(qbx_folder_sortbycreatetime, R_sortbycreatetime)
    QM_WRAP(qbx_folder_sortbymodifytime, R_sortbymodifytime)
#undef QM_WRAP
}

void TRecoveryJournal::Begin(const QString &path, QBX_DOC doc, bool enabled) {
    // Drops the previous document's state but leaves its files on disk, as only End(true) removes
    // them.
    End(false);
    path_ = path;
    key_ = DocKey(path);
    // Two states are kept: base_ is the saved state the logged calls build on, and known_ is the
    // latest state accepted as the program's own writing. Both start out as the file is now.
    base_ = TDocFileState::Of(path);
    {
        std::lock_guard lock(mutex_);
        // Under the lock because Unlogged may change it from a worker thread.
        known_ = base_;
    }
    // An encrypted document's changes and unstored texts are not written in
    // clear beside it: it is not journalled.
    if (enabled && doc && g_real.qbx_isencrypted && g_real.qbx_isencrypted(doc)) enabled = false;
    // With enabled_ false the document is still noted below, so that the file's state is followed
    // although nothing is logged.
    enabled_ = enabled;
    // Taken with create off and through g_real, so it is not logged. PathOf recognises the
    // document's entries by this root.
    root_ = doc && g_real.qbx_get_folder ? g_real.qbx_get_folder(doc, "", 0) : nullptr;
    doc_ = doc;
}

TDocFileState TRecoveryJournal::Known() const {
    std::lock_guard lock(mutex_);
    return known_;
}

void TRecoveryJournal::End(bool removeFiles) {
    // The timers stop first, so that no write for this document can start once its state is
    // cleared.
    timer_->stop();
    stepTimer_->stop();
    stepping_ = TNoteText();
    if (doc_ && enabled_ && removeFiles) {
        const QString key = key_;
        // Run as a job, the removal comes after all writes posted earlier, which could otherwise
        // bring the files back. The key is copied because key_ changes with the next document.
        // Files set aside go as well.
        writer_->Post([key] {
            for (const QString &f : FilesOf(key, true))
                QFile::remove(f);
        });
    }
    doc_ = nullptr;
    root_ = nullptr;
    enabled_ = false;
    {
        // A worker may be in Record at this moment, so the shared lists are cleared under the
        // lock.
        std::lock_guard lock(mutex_);
        known_ = TDocFileState();
        ops_.clear();
        blobs_.clear();
        opsDirty_ = false;
    }
    noteWritten_.clear();
    noteDirty_ = false;
    firstChange_ = 0;
}

void TRecoveryJournal::Encrypted() {
    if (!doc_) return;
    // Has to come before Begin: the files are removed only while the journal is still on. The note
    // write it schedules is cancelled again by the End inside Begin.
    Saved();
    const QString path = path_;
    QBX_DOC doc = doc_;
    Begin(path, doc, false);
}

void TRecoveryJournal::Saved() {
    if (!doc_) return;
    // The new state is taken even with the journal off, so that the program's own save is not
    // mistaken for a change from outside.
    base_ = TDocFileState::Of(path_);
    {
        std::lock_guard lock(mutex_);
        known_ = base_;
    }
    if (!Active()) return;
    {
        std::lock_guard lock(mutex_);
        // What was logged is in the saved file now; replaying it on the new state would apply it
        // twice.
        ops_.clear();
        blobs_.clear();
        opsDirty_ = false;
    }
    const QString key = key_;
    // Posted behind earlier writes, so none of them can leave a file of the old state. Files set
    // aside stay.
    writer_->Post([key] {
        for (const QString &f : FilesOf(key, false))
            QFile::remove(f);
    });
    // The note's file goes with that job, so there is none left to replace.
    noteWritten_.clear();
    // A note that could not be stored stays in the editor: it is written again.
    noteDirty_ = true;
    Schedule();
}

void TRecoveryJournal::NoteChanged() {
    if (!Active()) return;
    noteDirty_ = true;
    Schedule();
}

void TRecoveryJournal::Schedule() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 0 means that no change is waiting; the time of the first one is kept until WriteNow resets
    // it.
    if (!firstChange_) firstChange_ = now;
    const qint64 waited = now - firstChange_;
    // Each change restarts the wait, but never beyond MaxDelayMs from the first. If the two were
    // 2000 and 10000, a change 9500 ms after the first would wait 500 ms, not 2000. The lower
    // bound keeps an overdue write from getting a negative interval.
    timer_->start(int(std::max<qint64>(0, std::min<qint64>(DelayMs, MaxDelayMs - waited))));
}

void TRecoveryJournal::Unlogged() {
    // The library may have written the file (new content goes there at once):
    // what is there now is the program's own writing.
    // Only a file that is still the one opened, in the same saved state,
    // counts: a file replaced meanwhile must not pass for ours.
    const TDocFileState now = TDocFileState::Of(path_);
    std::lock_guard lock(mutex_);
    if (now.SameSaved(known_)) known_ = now;
}

void TRecoveryJournal::Record(QList<QByteArray> op, QByteArray blob, bool hasBlob) {
    // Comes before the test of enabled_, since the file's state is followed in either case.
    Unlogged();
    if (!enabled_) return;
    {
        std::lock_guard lock(mutex_);
        if (hasBlob) {
            // The number only counts up, so a new blob does not take the name of an earlier one
            // from this journal. Its name becomes the last word of the call, and Find joins the
            // two again by it.
            const QString name =
                key_ + QStringLiteral(".b") + QString::number(++blobSeq_) + QStringLiteral(".blob");
            op << name.toUtf8();
            blobs_.append({name, blob});
        }
        // Enc never returns an empty word, so an empty line can only mean the first one, which
        // gets no blank before it. A rename of "\a" to "b" reads "rename %5Ca b".
        QByteArray line;
        for (const QByteArray &a : op)
            line += (line.isEmpty() ? QByteArray() : QByteArrayLiteral(" ")) + Enc(a);
        // The list holds all calls since the last save, not just the unwritten ones; opsDirty_
        // tells that the file on disk is behind it.
        ops_.append(line);
        opsDirty_ = true;
    }
    // A worker's call: the timer is the window thread's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Asked again here, as the document may have been closed before this queued call runs.
            if (Active()) Schedule();
        },
        Qt::QueuedConnection);
}

void TRecoveryJournal::WriteNow() {
    if (!Active()) return;
    // From here on the next change starts a new waiting period.
    firstChange_ = 0;
    const QDir dir(Folder());
    // Files are put in their envelopes on the writer thread.
    QList<std::pair<QString, std::pair<TFields, QByteArray>>> writes;
    {
        std::lock_guard lock(mutex_);
        // Blobs are placed ahead of the log, so the log is not written before the contents it
        // names.
        for (const auto &[name, bytes] : blobs_)
            writes.append(
                {dir.filePath(name), {{{"kind", "blob"}, {"document", Enc(path_)}}, bytes}});
        blobs_.clear();
        // The log file is written whole each time and replaces the one before. It carries base_,
        // by which Find tells whether files belong to the same saved state.
        if (opsDirty_)
            writes.append({dir.filePath(key_ + QStringLiteral(".ops")),
                           {{{"kind", "ops"}, {"document", Enc(path_)}, {"base", base_.Encode()}},
                            ops_.join('\n')}});
        opsDirty_ = false;
    }
    QString removed;
    // Whether the note may be written is asked of the library: not while a
    // worker holds it.
    const bool busy = noteDirty_ && LibraryBusy && LibraryBusy();
    // noteDirty_ stays set, so the note is tried again after the delay. Calls and blobs collected
    // above are written now all the same.
    if (busy) timer_->start(DelayMs);
    if (noteDirty_ && !busy) {
        // Cleared before the text is asked for, so a change made while it is being built marks it
        // anew.
        noteDirty_ = false;
        stepping_ = NoteSource ? NoteSource() : TNoteText();
        // A note below an encrypted branch (or of the branch itself) is
        // encrypted in the file: it is not written beside it in clear.
        if (!stepping_.ItemPath.isEmpty() && !NoteMayBeWritten(stepping_.ItemPath))
            stepping_ = TNoteText();
        // There is no note to keep, so the file of an earlier one must go too; a replay would
        // otherwise bring back an outdated text.
        if (stepping_.ItemPath.isEmpty() || !stepping_.Step) {
            stepping_ = TNoteText();
            if (!noteWritten_.isEmpty()) removed = dir.filePath(noteWritten_);
            noteWritten_.clear();
        } else {
            // The name is derived from the item and file, so a later text of the same note
            // replaces its file, while another note gets a name of its own.
            steppingName_ =
                key_ + u'.' +
                QString::fromLatin1(QCryptographicHash::hash(
                                        (stepping_.ItemPath + u'/' + stepping_.FileName).toUtf8(),
                                        QCryptographicHash::Sha256)
                                        .toHex()
                                        .left(16)) +
                QStringLiteral(".note");
            int position;
            {
                std::lock_guard lock(mutex_);
                // Ties the note to its place among the calls. Position 3 means that calls 0 to 2
                // came first, so Replay stores the note before call 3. A note stored earlier could
                // miss a folder made by one of them, and one stored later could use a path renamed
                // since.
                position = int(ops_.size());
            }
            // Fixed now, not when the text is ready: further calls may be logged while it is being
            // made.
            steppingFields_ = {{"kind", "note"},
                               {"document", Enc(path_)},
                               {"base", base_.Encode()},
                               {"item", Enc(stepping_.ItemPath)},
                               {"file", Enc(stepping_.FileName)},
                               {"position", QByteArray::number(position)}};
            // An interval of 0 runs the first slice from the event loop, after pending events have
            // been handled.
            stepTimer_->start(0);
        }
    }
    if (writes.isEmpty() && removed.isEmpty()) return;
    // The job holds copies and touches no member of the journal, which the window's thread goes on
    // changing.
    writer_->Post([writes, removed] {
        for (const auto &[path, w] : writes)
            WriteAtomically(path, Envelope(w.first, w.second));
        if (!removed.isEmpty()) QFile::remove(removed);
    });
}

bool TRecoveryJournal::NoteMayBeWritten(const QString &itemPath) const {
    QByteArray folder = itemPath.toUtf8();
    // InsidePath asks about each part that ends in a separator. Adding one to "\a\b" makes it ask
    // about b too, so a note of an encrypted branch itself is held back.
    if (!folder.endsWith('\\')) folder += '\\';
    return !InsidePath(doc_, folder);
}

void TRecoveryJournal::StepNote(int budgetMs) {
    if (!Active() || !stepping_.Step) return;
    QByteArray bytes;
    bool stale = false;
    // True means that bytes holds the finished text. False means either that the text has changed
    // under way or that the time was used up, which stale tells apart.
    if (!stepping_.Step(budgetMs, bytes, stale)) {
        if (stale) {
            // Changed meanwhile: made again after the next pause.
            stepping_ = TNoteText();
            noteDirty_ = true;
            Schedule();
        } else {
            // Not finished: the next slice follows from the event loop, so the window stays
            // responsive in between.
            stepTimer_->start(0);
        }
        return;
    }
    stepping_ = TNoteText();
    const QDir dir(Folder());
    const QString path = dir.filePath(steppingName_);
    // Only the note last worked on is kept. The file of a different one is removed, and a file of
    // the same name is simply replaced.
    const QString removed = !noteWritten_.isEmpty() && noteWritten_ != steppingName_
                                ? dir.filePath(noteWritten_)
                                : QString();
    noteWritten_ = steppingName_;
    const TFields fields = steppingFields_;
    writer_->Post([path, fields, bytes, removed] {
        // The new note is written before the old one is deleted, not the other way round.
        WriteAtomically(path, Envelope(fields, bytes));
        if (!removed.isEmpty()) QFile::remove(removed);
    });
}

void TRecoveryJournal::Flush() {
    // An active timer means that changes are waiting. WriteNow may itself begin a note, so the
    // test of stepping_ has to come after it.
    if (timer_->isActive()) {
        timer_->stop();
        WriteNow();
    }
    if (stepping_.Step) {
        stepTimer_->stop();
        StepNote(-1);
    }
    // When this returns, the jobs posted above have run.
    writer_->Wait();
}

// ---- finding and replaying ----

TRecoverySet TRecoveryJournal::Find(const QString &path) {
    TRecoverySet set;
    set.DocPath = path;
    const QString key = DocKey(path);
    // Blobs are gathered by file name and matched after the loop, as the log may be read before
    // the blobs it names.
    QHash<QString, QByteArray> blobs;
    qint64 newest = 0;
    bool haveBase = false;
    for (const QString &file : FilesOf(key, false)) {
        QFile f(file);
        QByteArray all;
        if (f.open(QIODevice::ReadOnly)) all = f.readAll();
        QHash<QByteArray, QByteArray> fields;
        QByteArray payload;
        QString why;
        const QString name = QFileInfo(file).fileName();
        if (!f.isOpen()) why = QStringLiteral("cannot be read");
        if (why.isEmpty() && OpenEnvelope(all, fields, payload, why)) {
            const QByteArray kind = fields.value("kind");
            newest = std::max(newest, fields.value("time").toLongLong());
            // Blobs carry no base; they count only through a log that names them.
            if (kind != "blob") {
                const TDocFileState base = TDocFileState::Decode(fields.value("base"));
                // The first log or note read sets the base for the whole set. A file with another
                // one is reported and its contents left out, because its calls were made on a
                // different state of the document.
                if (haveBase && !base.SameSaved(set.Base)) {
                    why = QStringLiteral("written for another saved state");
                } else {
                    set.Base = base;
                    haveBase = true;
                }
            }
            // The base did not match, so the contents are passed over and only the reason is kept.
            if (!why.isEmpty()) {
            } else if (kind == "blob") {
                blobs.insert(name, payload);
            } else if (kind == "ops") {
                for (const QByteArray &line : payload.split('\n')) {
                    // Splitting an empty payload still gives one empty line, which is no call.
                    if (line.isEmpty()) continue;
                    TRecoverySet::TOp op;
                    for (const QByteArray &a : line.split(' '))
                        op.Args << Dec(a);
                    set.Ops << op;
                }
            } else if (kind == "note") {
                TRecoverySet::TNote n;
                n.ItemPath = QString::fromUtf8(Dec(fields.value("item")));
                n.FileName = QString::fromUtf8(Dec(fields.value("file")));
                n.Position = fields.value("position").toInt();
                n.Bytes = payload;
                n.File = file;
                if (n.ItemPath.isEmpty() || n.FileName.isEmpty())
                    why = QStringLiteral("names no item");
                else
                    set.Notes << n;
            } else {
                why = QStringLiteral("unknown kind");
            }
        }
        // Damaged files are listed too, so that Remove and KeepAside deal with them as well.
        set.Files << file;
        if (!why.isEmpty()) set.Damaged << name + QStringLiteral(": ") + why;
    }
    // A logged import whose bytes are missing cannot be replayed.
    for (TRecoverySet::TOp &op : set.Ops)
        if (op.Args.value(0) == "importb") {
            const QString blob = QString::fromUtf8(op.Args.value(2));
            if (!blobs.contains(blob)) {
                set.Damaged << blob + QStringLiteral(": missing");
                // The call keeps its place under a verb that Replay only reports. Taking it out
                // would shift the positions the notes refer to.
                op.Args[0] = "missing";
            } else {
                // The blob's name is replaced by its bytes, so Replay finds the contents at the
                // same place in the arguments.
                op.Args[2] = blobs.value(blob);
            }
        }
    // Replay goes through the notes once from front to back and stops at the first that is not
    // due, so they must be in order of position.
    std::stable_sort(set.Notes.begin(), set.Notes.end(),
                     [](const auto &a, const auto &b) { return a.Position < b.Position; });
    // When no file could be read, newest is still 0 and the time is the start of 1970.
    set.Time = QDateTime::fromMSecsSinceEpoch(newest);
    return set;
}

void TRecoveryJournal::KeepAside(const TRecoverySet &set) {
    // The new ending makes FilesOf pass them over unless all files are asked for, so Find no
    // longer offers them and a save does not delete them.
    for (const QString &f : set.Files)
        QFile::rename(f, f + QStringLiteral(".kept"));
}

void TRecoveryJournal::Remove(const TRecoverySet &set) {
    for (const QString &f : set.Files)
        QFile::remove(f);
}

namespace {

bool ImportBytes(TQBX_DllWrapper &dll, QBX_DOC doc, const QByteArray &path,
                 const QByteArray &bytes) {
    // The library imports from a path, so the bytes go through a file. It has to live until the
    // import has returned.
    ItemFiles::TUnnamedFile copy;
    if (!copy.Write(bytes)) return false;
    return dll.Transferred(doc, path,
                           dll.qbx_import_file(doc, path, copy.Path().toUtf8().constData()));
}

// Neither look-up creates anything. Null means that the path is neither a folder nor a file.
QBX_ENTRY EntryAt(TQBX_DllWrapper &dll, QBX_DOC doc, const QByteArray &path) {
    if (QBX_ENTRY e = dll.qbx_get_folder(doc, path, 0)) return e;
    return dll.qbx_get_file(doc, path, 0);
}

} // namespace

// Repeats the calls in order and returns a text for each thing that could not be restored; a
// failure does not stop the rest. The calls go through dll, so where the wrappers are attached and
// doc is the journal's own document, they are logged afresh.
QStringList TRecoveryJournal::Replay(TQBX_DllWrapper &dll, QBX_DOC doc, const TRecoverySet &set) {
    QStringList failed;
    int note = 0;
    auto applyNotes = [&](int position) {
        // note keeps its value between calls, so each note is stored once. ItemPath and FileName
        // are joined as they stand, which requires ItemPath to end with the separator.
        for (; note < set.Notes.size() && set.Notes[note].Position <= position; ++note) {
            const auto &n = set.Notes[note];
            if (!ImportBytes(dll, doc, (n.ItemPath + n.FileName).toUtf8(), n.Bytes))
                failed << QStringLiteral("the note of ") + n.ItemPath;
        }
    };
    for (int i = 0; i < set.Ops.size(); ++i) {
        applyNotes(i);
        const QList<QByteArray> &a = set.Ops[i].Args;
        const QByteArray verb = a.value(0);
        const QByteArray p = a.value(1);
        // A missing or unreadable argument counts as 0.
        auto num = [&](int k) { return a.value(k).toInt(); };
        bool ok = true;
        // An exception spoils only the call it comes from; the replay goes on with the next.
        try {
            if (verb == "folder") {
                ok = dll.qbx_get_folder(doc, p, 1);
            } else if (verb == "file") {
                ok = dll.qbx_get_file(doc, p, 1);
            } else if (verb == "rename") {
                ok = dll.qbx_rename(doc, p, a.value(2));
            } else if (verb == "remove") {
                ok = dll.qbx_mark_removed(doc, p);
            } else if (verb == "copy" || verb == "move") {
                // The arguments are the source, the folder, the two numbers and the name the entry
                // got when the call was logged.
                QBX_ENTRY r = verb == "copy" ? dll.qbx_copy(doc, p, a.value(2), num(3), num(4))
                                             : dll.qbx_move(doc, p, a.value(2), num(3), num(4));
                // A name made up for a clash is the one the later calls use.
                ok = r && (a.value(5) == dll.qbx_entry_getname(r) ||
                           dll.qbx_entry_setname(r, a.value(5)));
            } else if (verb == "importb") {
                ok = ImportBytes(dll, doc, p, a.value(2));
            } else if (verb == "import") {
                const QString src = QFile::decodeName(a.value(2));
                // The source is read from its path as it is today, so it must still be there. If
                // its size differs from the logged one, the import stands but the user is told.
                ok = QFileInfo(src).isFile() &&
                     dll.Transferred(doc, p, dll.qbx_import_file(doc, p, a.value(2)));
                if (ok && QFileInfo(src).size() != a.value(3).toLongLong())
                    failed << QStringLiteral("'") + src +
                                  QStringLiteral("' has changed since it was added");
            } else if (verb == "purge") {
                ok = dll.qbx_purge(doc, num(1));
            } else if (verb == "packmethod") {
                dll.qbx_set_defpackmethod(doc, num(1));
            } else if (verb == "packlevel") {
                dll.qbx_set_defpacklevel(doc, num(1));
            } else if (verb == "password") {
                // ok stays true, so the general message at the end does not report the same thing
                // twice.
                failed << QStringLiteral("a password set on ") + QString::fromUtf8(p) +
                              QStringLiteral(" (set it again)");
            } else if (verb == "unlock") {
                failed << QStringLiteral("unlocking the document (unlock it again)");
            } else if (verb == "missing") {
                failed << QStringLiteral("the file ") + QString::fromUtf8(p);
            } else if (QBX_ENTRY e = EntryAt(dll, doc, p); !e) {
                // The branches below work on the entry found here. Verbs that can do without an
                // existing entry must stand above this test: the path of "folder", for one, may
                // not exist before the call.
                ok = false;
            } else if (verb == "settime") {
                // Argument 2 selects which time is set and argument 3 holds the eight numbers in
                // the order TimeText wrote them.
                const QList<QByteArray> t = a.value(3).split(',');
                TEntryTime tm{};
                if (t.size() == 8) {
                    tm = {int16_t(t[0].toInt()), int16_t(t[1].toInt()), int16_t(t[2].toInt()),
                          int16_t(t[3].toInt()), int16_t(t[4].toInt()), int16_t(t[5].toInt()),
                          int16_t(t[6].toInt()), int16_t(t[7].toInt())};
                }
                ok = dll.qbx_entry_settime(e, num(2), tm);
            } else if (verb == "moveto") {
                // Judged as when it was logged: 0 or more is success, unlike the calls around it,
                // which answer with a truth value.
                ok = dll.qbx_entry_moveto(e, num(2)) >= 0;
            } else if (verb == "unremove") {
                ok = dll.qbx_entry_unremove(e);
            } else if (verb == "setname") {
                ok = dll.qbx_entry_setname(e, a.value(2));
            } else if (verb == "sethint") {
                ok = dll.qbx_entry_sethint(e, a.value(2));
            } else if (verb == "setattr") {
                ok = dll.qbx_entry_setattr(e, num(2));
            } else if (verb == "setappattr") {
                ok = dll.qbx_entry_setappattr(e, num(2));
            } else if (verb == "insextra") {
                ok = dll.qbx_entry_insextra(e, num(2), num(3));
            } else if (verb == "setextra") {
                ok = dll.qbx_entry_setextra(e, num(2), num(3));
            } else if (verb == "addextra") {
                ok = dll.qbx_entry_addextra(e, num(2));
            } else if (verb == "delextra") {
                ok = dll.qbx_entry_delextra(e, num(2));
            } else if (verb == "delextrapos") {
                ok = dll.qbx_entry_delextra_pos(e, num(2));
            } else if (verb == "sorthint") {
                ok = dll.qbx_folder_sortbyhint(e, num(2), num(3), num(4)) >= 0;
            } else if (verb == "sortctime") {
                ok = dll.qbx_folder_sortbycreatetime(e, num(2), num(3)) >= 0;
            } else if (verb == "sortmtime") {
                ok = dll.qbx_folder_sortbymodifytime(e, num(2), num(3)) >= 0;
            } else {
                // A verb this code does not know is reported as failed and not passed over in
                // silence.
                ok = false;
            }
        } catch (...) {
            ok = false;
        }
        if (!ok) failed << QString::fromUtf8(verb) + u' ' + QString::fromUtf8(p);
    }
    // The loop stops short of the position that equals the count of calls, and that is where a
    // note written after the last call stands.
    applyNotes(INT_MAX);
    return failed;
}
