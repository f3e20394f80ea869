// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TRecoveryJournal: what was changed since the last save, kept outside the
// document so that a program that dies loses nothing typed. Two kinds of
// recovery file, each written whole (temporary file, sync, rename) by a
// writer thread into a private folder:
//   <doc>.ops            the log of every changing library call made on the
//                        document since its last save, in order; a stored
//                        note's or a temporary file's bytes go to a blob file
//                        beside it, a file the user named is referred to by path
//   <doc>.<item>.note    the editor's text that is not stored yet, with the
//                        number of logged calls made before it
// The log is recorded by the library binding itself (Attach): every changing
// export of the window's binding passes through a recording wrapper, so no
// command can forget to log. Passwords are never written: a password change
// is logged as a gap that recovery names. An encrypted document is not
// journalled at all (its changes would lie in clear beside it); in a plain
// document, calls on what lies below an encrypted branch and the notes of the
// branch and below it are left out, while the rest is journalled as before.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

#include "qbx.h"

class QTimer;
class TQBX_DllWrapper;
class TRecoveryWriter;

// What identifies a document file on disk: the file behind the name, its size
// and modify time, and the container's own header. Equal states: nobody has
// written the file since.
struct TDocFileState {
    bool Exists = false;
    quint64 Dev = 0, Ino = 0;
    qint64 Size = -1;
    qint64 MtimeNs = 0;
    QByteArray Header; // the first 128 bytes
    static TDocFileState Of(const QString &path);
    bool SameFile(const TDocFileState &o) const {
        return Exists && o.Exists && Dev == o.Dev && Ino == o.Ino;
    }
    // The same file in the same saved state: the library writes new content
    // into the file before a save, but the header only at a save.
    bool SameSaved(const TDocFileState &o) const { return SameFile(o) && Header == o.Header; }
    bool operator==(const TDocFileState &) const = default;
    QByteArray Encode() const;
    static TDocFileState Decode(const QByteArray &text);
};

// One document's recovery files as found on disk.
struct TRecoverySet {
    struct TNote {
        QString ItemPath, FileName;
        int Position = 0; // logged calls made before the text was written
        QByteArray Bytes;
        QString File;
    };
    struct TOp {
        QList<QByteArray> Args; // the verb first
    };
    QString DocPath;
    TDocFileState Base;
    QDateTime Time;      // the newest file's time
    QList<TOp> Ops;      // in order
    QList<TNote> Notes;  // the editor's unstored texts
    QStringList Files;   // every file of the set (ops, notes, blobs)
    QStringList Damaged; // files that could not be read, each with why
    bool Empty() const { return Ops.isEmpty() && Notes.isEmpty(); }
};

class TRecoveryJournal : public QObject {
    Q_OBJECT
  public:
    // The "key: value" header lines of a recovery file.
    using TFields = QList<std::pair<QByteArray, QByteArray>>;
    explicit TRecoveryJournal(QObject *parent = nullptr);
    ~TRecoveryJournal() override;

    // $XDG_STATE_HOME/quillmark/recovery (default ~/.local/state/...).
    static QString Folder();
    // The file-name stem that identifies the document at path.
    static QString DocKey(const QString &path);

    // Puts the recording wrappers into dll's changing exports. One journal per
    // binding; the binding must outlive the journal's use of it.
    void Attach(TQBX_DllWrapper &dll);

    // Starts the journal of doc at path (its saved state is the base);
    // enabled false records nothing and writes nothing.
    void Begin(const QString &path, QBX_DOC doc, bool enabled);
    // The document closes: its journal ends; removeFiles deletes its recovery
    // files (a save, or the user said no to saving). Kept-aside files of the
    // document go with them.
    void End(bool removeFiles);
    bool Active() const { return doc_ != nullptr && enabled_; }
    QBX_DOC Doc() const { return doc_; }
    // The state of the file as the program last opened or saved it.
    const TDocFileState &Base() const { return base_; }
    // The state of the file after the program's last changing call on it.
    TDocFileState Known() const;
    // The document was saved by the program: the log starts again and the
    // recovery files go.
    void Saved();
    // The document was encrypted (and so saved): the recovery files go and
    // nothing more is recorded for it.
    void Encrypted();

    // The editor's unstored text as it would be stored; an empty ItemPath
    // when the editor holds none. Step makes the bytes on the window's thread
    // in steps of about budgetMs each, between other events: true with the
    // bytes once done; stale when the text changed meanwhile (it is asked
    // for again after the next pause).
    struct TNoteText {
        QString ItemPath, FileName;
        std::function<bool(int budgetMs, QByteArray &bytes, bool &stale)> Step;
    };
    std::function<TNoteText()> NoteSource;
    // The editor's text changed: NoteSource is asked within about two seconds
    // of the last call (and at most MaxDelayMs after the first).
    void NoteChanged();
    // Whether a long library call runs on a worker (the library is then left alone).
    std::function<bool()> LibraryBusy;
    // Writes what waits now and waits until it is on disk (tests, closing).
    void Flush();
    // Milliseconds of quiet after a change before the files are written, and
    // the longest a change waits while changes keep coming.
    int DelayMs = 1500;
    int MaxDelayMs = 5000;
    // The longest one step of making the note's bytes keeps the window's thread.
    int StepMs = 1;

    // The recovery files of the document at path, read and checked.
    static TRecoverySet Find(const QString &path);
    // Renames the set's files aside (not offered again); they go at the next End(true).
    static void KeepAside(const TRecoverySet &set);
    static void Remove(const TRecoverySet &set);

    // Applies set to doc through dll (recorded again by this journal): the
    // logged calls in order, the editor's texts at their places. Returns a
    // line per call or text that could not be restored.
    QStringList Replay(TQBX_DllWrapper &dll, QBX_DOC doc, const TRecoverySet &set);

    // For the recording wrappers (any thread). Unlogged: a call that is not
    // logged changed the document; the file's state after it is noted.
    void Record(QList<QByteArray> op, QByteArray blob = QByteArray(), bool hasBlob = false);
    void Unlogged();
    bool Tracks(QBX_DOC doc) const { return doc && doc == doc_; }
    QBX_ENTRY Root() const { return root_; }

  private:
    void Schedule();
    void WriteNow();
    // Whether the note of the item at itemPath may be written: not when it
    // is stored encrypted (the item is an encrypted branch or below one).
    bool NoteMayBeWritten(const QString &itemPath) const;
    // One step of making the note's bytes; budgetMs < 0 does it all.
    void StepNote(int budgetMs);

    std::unique_ptr<TRecoveryWriter> writer_;
    QTimer *timer_ = nullptr;
    qint64 firstChange_ = 0;
    QString path_, key_;
    QBX_DOC doc_ = nullptr;
    QBX_ENTRY root_ = nullptr;
    bool enabled_ = false;
    TDocFileState base_;
    TDocFileState known_; // under mutex_

    mutable std::mutex mutex_; // ops_ and blobs_ are added to from a worker's library call
    QList<QByteArray> ops_;
    QList<std::pair<QString, QByteArray>> blobs_; // not yet written
    int blobSeq_ = 0;
    bool opsDirty_ = false;

    QString noteWritten_; // the name of the note file on disk, if any
    bool noteDirty_ = false;
    QTimer *stepTimer_ = nullptr;
    TNoteText stepping_;     // the note being made, when Step is set
    QString steppingName_;   // its file name
    TFields steppingFields_; // its header lines
};
