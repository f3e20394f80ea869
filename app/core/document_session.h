// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDocumentSession: the open document without any widget. It holds the
// library handle and the path, the view-only and abort flags of long work, and
// answers the editing predicates every command asks before it changes
// anything. The window opens, saves and closes through it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "qbx.h"

struct TFindEntries;

class TQBX_DllWrapper;

class TDocumentSession : public QObject {
    Q_OBJECT
  public:
    explicit TDocumentSession(TQBX_DllWrapper &dll, QObject *parent = nullptr);

    QBX_DOC Handle() const { return handle_; }
    bool IsOpen() const { return handle_ != nullptr; }
    const QString &Path() const { return path_; }

    // Long work holds the document view-only; Esc asks it to stop.
    bool ViewOnly = false;
    // A library call runs on a worker thread: nothing else may call the library.
    bool LibraryBusy = false;
    bool UserAbort = false;

    // Edits that live outside the library until they are stored (the note in
    // the editor) count as modifications too.
    std::function<bool()> PendingEdits;
    bool HasPendingEdits() const { return PendingEdits && PendingEdits(); }

    bool IsReadOnly() const;
    bool IsLocked() const;
    bool IsModified() const;
    // No document, read-only, locked or view-only: nothing may change.
    bool EditBlocked() const;
    // A document is open and may be changed.
    bool Editable() const { return handle_ && !EditBlocked(); }
    // Raises the error record that says why the document cannot be changed;
    // nothing without a document.
    void CheckReadOnly() const;

    // Checked look-ups for the handlers, which run under the command guard:
    // the folder or file at path (made when create is set), or the library's
    // error raised.
    QBX_ENTRY FolderOrRaise(const QString &path, bool create = false) const;
    QBX_ENTRY FileOrRaise(const QString &path, bool create = false) const;
    // Raises the library's last error record (RaiseLibraryError): the guard
    // shows it once; a cancelled password prompt shows nothing.
    [[noreturn]] void RaiseLastError() const;

    // Opens path through the library (its password callback asks); false with
    // the library's error record left to show.
    bool Open(const QString &path, bool readOnly, int integrityCheck);
    // Makes path a new, empty document and opens it for writing. The library
    // takes the file's lock before it empties the file, so a document another
    // program has open is left as it is. False with the error record left to show.
    bool Create(const QString &path, int integrityCheck);
    // The steps of a save, each false with the library's error record left
    // to show: empty the recycle bin, write, sync to the disk.
    bool Purge();
    bool Save();
    bool Flush();
    // Lets go of the handle; false when the library's close failed (the
    // handle is gone either way).
    bool Close();

    // Enumerates the folder path into entries (kCollect* kinds; removed ones
    // only with showRemoved); the count of the kind asked for, or -1 with the
    // library's error record left to show.
    int CollectChildren(const QString &path, uint32_t kinds, bool showRemoved,
                        TFindEntries &entries) const;

  signals:
    void Opened();
    void Closed();

  private:
    TQBX_DllWrapper &dll_;
    QBX_DOC handle_ = nullptr;
    QString path_;
};
