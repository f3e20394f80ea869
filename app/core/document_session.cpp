// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "document_session.h"

#include "app_exception.h"
#include "doc_names.h"
#include "my_exception.h"
#include "outline_node.h"
#include "passwd_callback.h"
#include "qbx_wrapper.h"

// Holds one library handle with its path and answers from them whether the document may be
// changed. The predicates and the steps of a save test the handle first, so a closed session reads
// as blocked and a save step returns false. Open and Create set the handle and emit Opened, while
// Close clears it and emits Closed. A failed look-up goes through RaiseLastError, which turns the
// library's last error into an exception. CollectChildren hands the caller's TFindEntries through
// the library's enumeration to CollectEntry, which fills its lists.
TDocumentSession::TDocumentSession(TQBX_DllWrapper &dll, QObject *parent)
    : QObject(parent), dll_(dll) {}

bool TDocumentSession::IsReadOnly() const {
    return !handle_ || dll_.qbx_isreadonly(handle_);
}

bool TDocumentSession::IsLocked() const {
    return !handle_ || dll_.qbx_islocked(handle_);
}

// Text still in the editor counts through HasPendingEdits, which is asked only when the library
// itself reports no change.
bool TDocumentSession::IsModified() const {
    if (!handle_) return false;
    return dll_.qbx_ismodified(handle_) || HasPendingEdits();
}

bool TDocumentSession::EditBlocked() const {
    return !handle_ || IsReadOnly() || IsLocked() || ViewOnly;
}

void TDocumentSession::CheckReadOnly() const {
    // IsReadOnly and IsLocked are true without a document, so without this return a closed session
    // would raise the read-only message.
    if (!handle_) return;
    const char *where = "TMainForm::CheckReadOnly()";
    if (IsReadOnly())
        throw EMyLocaleException("TMainForm.CheckReadOnly",
                                 "The document is Readonly.\n\nTo edit, please reopen the "
                                 "document without Readonly attribute.",
                                 where, "", "");
    if (IsLocked())
        throw EMyLocaleException(
            "TMainForm.CheckLocked",
            "The document has been Locked.\nTo edit, please Unlock the document first.", where, "",
            "");
    if (ViewOnly)
        throw EMyLocaleException("TMainForm.CheckViewOnly",
                                 "The document is now in VIEW-ONLY state.\nTo edit, please wait "
                                 "for the work finishing.",
                                 where, "", "");
}

QBX_ENTRY TDocumentSession::FolderOrRaise(const QString &path, bool create) const {
    QBX_ENTRY folder = dll_.qbx_get_folder(handle_, U8(path), create ? 1 : 0);
    if (!folder) RaiseLastError();
    return folder;
}

QBX_ENTRY TDocumentSession::FileOrRaise(const QString &path, bool create) const {
    QBX_ENTRY file = dll_.qbx_get_file(handle_, U8(path), create ? 1 : 0);
    if (!file) RaiseLastError();
    return file;
}

void TDocumentSession::RaiseLastError() const {
    RaiseLibraryError(dll_.LastError());
}

// On failure path_ keeps its old value and Opened is not emitted; on success the signal goes last,
// so its receivers find handle and path already set.
bool TDocumentSession::Open(const QString &path, bool readOnly, int integrityCheck) {
    ViewOnly = false;
    handle_ = dll_.qbx_open(path.toUtf8().constData(), readOnly ? 1 : 0,
                            &QbxCallbacks::GetPasswdCallback);
    if (!handle_) return false;
    dll_.qbx_set_integritycheck(handle_, integrityCheck);
    path_ = path;
    emit Opened();
    return true;
}

bool TDocumentSession::Create(const QString &path, int integrityCheck) {
    ViewOnly = false;
    handle_ = dll_.qbx_create(path.toUtf8().constData(), &QbxCallbacks::GetPasswdCallback);
    if (!handle_) return false;
    dll_.qbx_set_integritycheck(handle_, integrityCheck);
    path_ = path;
    emit Opened();
    return true;
}

bool TDocumentSession::Purge() {
    return handle_ && dll_.qbx_purge(handle_, 1);
}

bool TDocumentSession::Save() {
    return handle_ && dll_.qbx_save(handle_);
}

bool TDocumentSession::Flush() {
    return handle_ && dll_.qbx_flush(handle_);
}

// Closed goes out even when no document was open or the library's close failed, and its receivers
// already see an empty path and no handle.
bool TDocumentSession::Close() {
    QBX_DOC doc = handle_;
    handle_ = nullptr; // nothing may reach the handle once its close has begun
    bool closed = true;
    if (doc) closed = dll_.qbx_close(doc);
    path_.clear();
    ViewOnly = false;
    emit Closed();
    return closed;
}

namespace {

// Runs once for each entry the library reports; user is the address of the TFindEntries given to
// CollectChildren. Skipped entries return 1 like collected ones.
uint8_t CollectEntry(int isFolder, const char *name, const char *hint, int32_t attr,
                     intptr_t user) {
    TFindEntries &e = *reinterpret_cast<TFindEntries *>(user);
    // An attr of 0 passes under either mask. Under -5, which has every bit but the one worth 4, an
    // attr of 4 is skipped while 5 passes through its lowest bit.
    if (attr != 0 && (attr & e.AttrMask) == 0) return 1;
    if (isFolder) {
        if (e.Kinds & kCollectFolders) {
            e.FolderNames.append(FromU8(name));
            e.FolderAttrs.append(attr);
            e.FolderHints.append(FromU8(hint));
        }
    } else if (e.Kinds & kCollectFiles) {
        e.FileNames.append(FromU8(name));
        // The undecoded name is kept beside the decoded one; a null name still appends an empty
        // element, so the four file lists keep matching indexes.
        e.FileBytes.append(QByteArray(name ? name : ""));
        e.FileAttrs.append(attr);
        e.FileHints.append(FromU8(hint));
    }
    return 1;
}

} // namespace

int TDocumentSession::CollectChildren(const QString &path, uint32_t kinds, bool showRemoved,
                                      TFindEntries &entries) const {
    entries.AttrMask = showRemoved ? -1 : -5;
    entries.Kinds = kinds;
    if (!handle_ || !dll_.qbx_enum_entries(handle_, U8(path), &CollectEntry, 0,
                                           reinterpret_cast<intptr_t>(&entries)))
        return -1;
    // When both kinds are asked for, this counts folders only. The lists are appended to and not
    // cleared here, so entries must arrive empty for the count to be right.
    return int(kinds == kCollectFiles ? entries.FileNames.size() : entries.FolderNames.size());
}
