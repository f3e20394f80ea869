// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The exported functions: thin wrappers that clear the last-error record, turn
// handles into objects and, for the trapping exports, turn exceptions into a
// failure value and the record.
#include "qbx.h"

#include <cstring>
#include <string>

#include "entry.h"
#include "my_exception.h"
#include "my_tools.h"
#include "pack_bridge.h"
#include "struct_storage.h"

#ifndef QBX_COPYRIGHT
// A build can define QBX_COPYRIGHT itself; this text applies when it does not.
#define QBX_COPYRIGHT "qbx container library"
#endif
#ifndef QBX_CONTACT
// Replaceable by the build in the same way. One string holds two lines, separated by a newline
// character.
#define QBX_CONTACT "https://quillmark.invalid\nsupport@quillmark.invalid"
#endif

namespace {

// Describes the last failure. A failure value returned while these strings are empty means that no
// exception was recorded, for example because the handle was null.
struct LastError {
    std::string id, msg, where, parameters, comments;
    void Clear() {
        id.clear();
        msg.clear();
        where.clear();
        parameters.clear();
        comments.clear();
    }
    // The members are std::string, so each assignment copies the text. That matters because the
    // exception object is gone once the catch block that calls this has ended.
    void Set(const EMyLocaleException &e) {
        id = e.Id();
        msg = e.Message();
        where = e.Where();
        parameters = e.Parameters();
        comments = e.Comments();
    }
    // Used when the thrown object is not an EMyLocaleException, so there is nothing to read from
    // it. The id and message are fixed and the other three strings stay empty.
    void SetUnknown() {
        Clear();
        id = ".UnknownException";
        msg = "Fatal Error: Catch an unknown exception! [quorvid::libqbx.so]";
    }
};

// One record serves the whole process, whatever document or entry the call was for. It is a local
// static, so it is built on first use.
LastError &Err() {
    static LastError e;
    return e;
}

// Undoes the cast made in qbx_open() and qbx_create(). No check is possible here, so the handle
// must come from one of them and must not have been closed.
TStructStorageDocument *D(QBX_DOC doc) {
    return reinterpret_cast<TStructStorageDocument *>(doc);
}
_TEntryBase *E(QBX_ENTRY entry) {
    return reinterpret_cast<_TEntryBase *>(entry);
}
// Goes through _TEntryBase because H() made the handle from a pointer to the base; casting
// straight to TFolderEntry would skip any pointer adjustment between the two. The static_cast does
// not test the type, so the caller must pass a folder's handle.
TFolderEntry *FolderOf(QBX_ENTRY entry) {
    return static_cast<TFolderEntry *>(E(entry));
}
// The same route as FolderOf(), with the same precondition: the handle must belong to a file.
TFileEntry *FileOf(QBX_ENTRY entry) {
    return static_cast<TFileEntry *>(E(entry));
}
// Takes the base type, so folder and file pointers are converted to _TEntryBase before the cast
// and E() can reverse it exactly. A null pointer stays null, which is how a failed lookup reaches
// the caller.
QBX_ENTRY H(_TEntryBase *e) {
    return reinterpret_cast<QBX_ENTRY>(e);
}

// A trapping export: clear, check the handle, run, and record what escapes.
// silentCancel: a cancelled password prompt leaves the record empty.
template <class R, class P, class F>
R Trap(P handle, R failure, F &&body, bool silentCancel = false) {
    // Clearing comes before the handle check, so a null handle returns the failure value with an
    // empty record instead of an older error.
    Err().Clear();
    if (!handle) return failure;
    try {
        return body();
    } catch (const EMyLocaleException &e) {
        // A cancelled prompt still returns the failure value; the empty record is what tells the
        // caller that there is no error to show.
        if (!(silentCancel && strcmp(e.Id(), "QBX.PasswdCanceled") == 0)) Err().Set(e);
    } catch (...) {
        // Stops every other C++ exception from leaving through the exported C function.
        Err().SetUnknown();
    }
    return failure;
}

// A non-trapping export: errors pass to the caller as exceptions.
template <class R, class P, class F> R Pass(P handle, R failure, F &&body) {
    Err().Clear();
    if (!handle) return failure;
    return body();
}

// Returned by the text getters in place of a null pointer, so their callers can read the result
// without a null check.
const char *kEmpty = "";

// 0 and 0: the library's default cost; anything else is checked where it is used.
QbxCrypto::TKdfParams KdfParams(uint32_t opslimit, uint32_t memlimitKiB) {
    QbxCrypto::TKdfParams p;
    if (opslimit == 0 && memlimitKiB == 0) return p;
    p.OpsLimit = opslimit;
    // Converts KiB to bytes, so 65536 becomes 67108864. The cast comes before the multiplication
    // because 4194304 KiB is already 4294967296 bytes, which would wrap to 0 in 32 bits.
    p.MemLimit = uint64_t(memlimitKiB) * 1024;
    return p;
}

} // namespace

extern "C" {

// --- information and the error record ---------------------------------------

int32_t _get_version(void) {
    return QBX_VERSION;
}
const char *_get_copyright(void) {
    return QBX_COPYRIGHT;
}
const char *_get_contactmsg(void) {
    return QBX_CONTACT;
}
const char *_get_packname(int32_t method) {
    return PackMethodName(method);
}

// This getter and the four after it return a pointer into the shared record and do not clear it.
// The text holds until the next export that goes through the record clears or replaces it, so read
// or copy it before making another call.
const char *_error_getid(void) {
    return Err().id.c_str();
}
const char *_error_getmsg(void) {
    return Err().msg.c_str();
}
const char *_error_getwhere(void) {
    return Err().where.c_str();
}
const char *_error_getparameters(void) {
    return Err().parameters.c_str();
}
const char *_error_getcomments(void) {
    return Err().comments.c_str();
}

// --- documents ---------------------------------------------------------------

QBX_DOC qbx_open(const char *path, qbx_bool readOnly, GetPasswdCallback getPasswd) {
    Err().Clear();
    try {
        auto *doc = new TStructStorageDocument(path, readOnly != 0, getPasswd);
        // Documents from qbx_open() and qbx_create() both start buffered; qbx_set_buffered()
        // changes that later.
        doc->SetBuffered(true);
        return reinterpret_cast<QBX_DOC>(doc);
    } catch (const EMyLocaleException &e) {
        if (strcmp(e.Id(), "QBX.PasswdCanceled") != 0) Err().Set(e);
    } catch (...) {
        Err().SetUnknown();
    }
    return nullptr;
}

// Differs from qbx_open() in that every library exception is recorded, a cancelled password prompt
// included.
QBX_DOC qbx_create(const char *path, GetPasswdCallback getPasswd) {
    Err().Clear();
    try {
        TStructStorageDocument *doc = TStructStorageDocument::Create(path, getPasswd);
        doc->SetBuffered(true);
        return reinterpret_cast<QBX_DOC>(doc);
    } catch (const EMyLocaleException &e) {
        Err().Set(e);
    } catch (...) {
        Err().SetUnknown();
    }
    return nullptr;
}

// Deletes the document object behind the handle. After a return of 1 the handle dangles and must
// not be passed to any export again, not even to a second qbx_close().
qbx_bool qbx_close(QBX_DOC doc) {
    return Trap(doc, qbx_bool(0), [&] {
        delete D(doc);
        return qbx_bool(1);
    });
}

// A result of 1 means that update() returned without throwing; there is no finer status.
// qbx_flush() reports in the same way.
qbx_bool qbx_save(QBX_DOC doc) {
    return Trap(doc, qbx_bool(0), [&] {
        D(doc)->update();
        return qbx_bool(1);
    });
}

qbx_bool qbx_flush(QBX_DOC doc) {
    return Trap(doc, qbx_bool(0), [&] {
        D(doc)->flush();
        return qbx_bool(1);
    });
}

// The simple state queries use Pass() and answer 0 for a null handle, the same value as a plain
// "no".
qbx_bool qbx_ismodified(QBX_DOC doc) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->IsModified()); });
}
qbx_bool qbx_isreadonly(QBX_DOC doc) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->IsReadOnly()); });
}
qbx_bool qbx_isbuffered(QBX_DOC doc) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->IsBuffered()); });
}

// Any nonzero value switches buffering on. The result says that the handle was not null, not what
// the previous setting was.
qbx_bool qbx_set_buffered(QBX_DOC doc, qbx_bool buffered) {
    return Pass(doc, qbx_bool(0), [&] {
        D(doc)->SetBuffered(buffered != 0);
        return qbx_bool(1);
    });
}

// A null handle gives -2 here but -1 for the pack level below, so the two results need different
// tests.
int32_t qbx_get_defpackmethod(QBX_DOC doc) {
    return Pass(doc, int32_t(-2), [&] { return D(doc)->GetDefPackMethod(); });
}
int32_t qbx_get_defpacklevel(QBX_DOC doc) {
    return Pass(doc, int32_t(-1), [&] { return D(doc)->GetDefPackLevel(); });
}

// The setter's own verdict is returned, so 0 can mean a null handle or a method that
// SetDefPackMethod() did not accept.
qbx_bool qbx_set_defpackmethod(QBX_DOC doc, int32_t method) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->SetDefPackMethod(method)); });
}

qbx_bool qbx_set_defpacklevel(QBX_DOC doc, int32_t level) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->SetDefPackLevel(level)); });
}

// Goes through Trap(), unlike the setters for buffering and packing above, so a failure ends up in
// the record and not in the caller's handler.
qbx_bool qbx_set_integritycheck(QBX_DOC doc, qbx_bool on) {
    return Trap(doc, qbx_bool(0), [&] {
        D(doc)->SetIntegrityCheck(on != 0);
        return qbx_bool(1);
    });
}

uint32_t qbx_get_pwdhash(QBX_DOC doc) {
    return Pass(doc, uint32_t(0), [&] { return D(doc)->GetPwdHash(); });
}

// Runs through Pass(), so an exception from SetPasswd() reaches the caller, whereas
// qbx_set_encryptpasswd() records its failures.
qbx_bool qbx_set_passwd(QBX_DOC doc, const char *password) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->SetPasswd(password)); });
}

qbx_bool qbx_isencrypted(QBX_DOC doc) {
    return Trap(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->IsEncrypted()); });
}

int32_t qbx_encrypt(QBX_DOC doc, const char *password, uint32_t opslimit, uint32_t memlimitKiB) {
    return Trap(doc, int32_t(-1), [&] {
        // A null password is turned into an empty one of length 0, because strlen() on null is
        // undefined. The length stops at the first zero byte, so a password cannot contain one.
        return D(doc)->EncryptDocument(password ? password : "", password ? strlen(password) : 0,
                                       KdfParams(opslimit, memlimitKiB));
    });
}

// The password pointer is handed on as it came, null included; only the exports that also need a
// length replace null with an empty string.
int32_t qbx_decrypt(QBX_DOC doc, const char *password) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->DecryptDocument(password); });
}

// Treats the password and the cost arguments as qbx_encrypt() does, but reports 1 or 0 where that
// one returns a number with -1 for failure.
qbx_bool qbx_set_encryptpasswd(QBX_DOC doc, const char *password, uint32_t opslimit,
                               uint32_t memlimitKiB) {
    return Trap(doc, qbx_bool(0), [&] {
        D(doc)->ChangeEncryptionPassword(password ? password : "", password ? strlen(password) : 0,
                                         KdfParams(opslimit, memlimitKiB));
        return qbx_bool(1);
    });
}

qbx_bool qbx_lock(QBX_DOC doc, const char *password) {
    return Trap(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->lock(password)); });
}

qbx_bool qbx_unlock(QBX_DOC doc, const char *password) {
    return Trap(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->unlock(password)); });
}

qbx_bool qbx_islocked(QBX_DOC doc) {
    return Trap(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->IsLocked()); });
}

int32_t qbx_make_mirror(QBX_DOC doc, const char *targetPath) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->MakeMirror(targetPath); });
}

int32_t qbx_optimizeforsize(QBX_DOC doc, OptimizeCallback callback, intptr_t user) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->OptimizeForSize(callback, user); });
}

// Works from the root folder, so there is no path to give; the flag decides whether the folders
// below it are included.
qbx_bool qbx_purge(QBX_DOC doc, qbx_bool recursive) {
    return Trap(doc, qbx_bool(0), [&] {
        D(doc)->GetRoot().Purge(recursive != 0);
        return qbx_bool(1);
    });
}

// This and the three size queries below return -1 when the handle is null or the call throws. The
// record tells the two apart, as it is empty for a null handle.
int32_t qbx_get_blockcount(QBX_DOC doc) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->GetBlockCount(); });
}
int32_t qbx_get_totalsize(QBX_DOC doc) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->GetTotalSize(); });
}
int32_t qbx_get_fragmentsize(QBX_DOC doc) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->GetFragmentSize(); });
}
int32_t qbx_get_streamsize(QBX_DOC doc) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->GetFileSize(); });
}

// --- paths ---------------------------------------------------------------------

QBX_ENTRY qbx_get_folder(QBX_DOC doc, const char *path, qbx_bool create) {
    return Trap(
        doc, QBX_ENTRY(nullptr), [&] { return H(D(doc)->_FindFolder(path, create != 0)); }, true);
}

QBX_ENTRY qbx_get_file(QBX_DOC doc, const char *path, qbx_bool create) {
    return Trap(
        doc, QBX_ENTRY(nullptr), [&] { return H(D(doc)->_FindFile(path, create != 0)); }, true);
}

qbx_bool qbx_path_exists(QBX_DOC doc, const char *path) {
    return Pass(doc, qbx_bool(0), [&] { return qbx_bool(D(doc)->PathExists(path)); });
}

// Tries the path as a folder first and as a file second, creating neither. The result is the
// pointer that GetHint() gives, without a copy made here. A cancelled prompt is recorded, since
// silentCancel is left at false.
const char *qbx_get_hint(QBX_DOC doc, const char *path) {
    return Trap(doc, kEmpty, [&]() -> const char * {
        if (TFolderEntry *f = D(doc)->_FindFolder(path, false)) return f->GetHint();
        if (TFileEntry *f = D(doc)->_FindFile(path, false)) return f->GetHint();
        return kEmpty;
    });
}

// Uses the same folder-then-file lookup as qbx_get_hint(). A result of 0 can be a real attribute
// value, a path that was not found or a failure; only an exception fills the record.
int32_t qbx_get_attr(QBX_DOC doc, const char *path) {
    return Trap(doc, int32_t(0), [&]() -> int32_t {
        if (TFolderEntry *f = D(doc)->_FindFolder(path, false)) return f->GetAttr();
        if (TFileEntry *f = D(doc)->_FindFile(path, false)) return f->GetAttr();
        return 0;
    });
}

// With a null handle the count is 0, just as for a folder without matching files, so callers who
// need the difference must check the handle themselves.
int32_t qbx_get_filecount(QBX_DOC doc, const char *path, int32_t filter) {
    return Pass(doc, int32_t(0), [&] { return int32_t(D(doc)->GetFileCount(path, filter)); });
}

int32_t qbx_get_foldercount(QBX_DOC doc, const char *path, int32_t filter) {
    return Pass(doc, int32_t(0), [&] { return int32_t(D(doc)->GetFolderCount(path, filter)); });
}

// The callback runs inside Trap(), so a C++ exception that it lets escape through EnumEntries() is
// recorded like one from the library.
qbx_bool qbx_enum_entries(QBX_DOC doc, const char *path, EnumEntriesCallback callback,
                          qbx_bool recursive, intptr_t user) {
    return Trap(doc, qbx_bool(0), [&] {
        return qbx_bool(D(doc)->EnumEntries(path, callback, recursive != 0, user));
    });
}

int32_t qbx_get_encryptstate(QBX_DOC doc, const char *path) {
    return Trap(doc, int32_t(-1), [&]() -> int32_t {
        // Uses the lookup without the check, unlike the other path exports, and creates nothing.
        const TFolderEntry *f = D(doc)->_FindFolderNoCheck(path);
        if (!f) return -1;
        // Locked is tested first, so a branch that is both locked and encrypted gives 2. Encrypted
        // but not locked gives 1, neither gives 0, and -1 is left for a missing folder or a
        // failure.
        return f->IsLockedBranch() ? 2 : f->IsEncryptedBranch() ? 1 : 0;
    });
}

// The folder lookup comes first, so if a folder and a file both answer to the path, the folder is
// renamed. A path that is not found gives 0 with an empty record.
qbx_bool qbx_rename(QBX_DOC doc, const char *path, const char *newName) {
    return Trap(doc, qbx_bool(0), [&]() -> qbx_bool {
        _TEntryBase *e = D(doc)->_FindFolder(path, false);
        if (!e) e = D(doc)->_FindFile(path, false);
        return e ? qbx_bool(e->_SetName(newName)) : qbx_bool(0);
    });
}

// Looks for a file before a folder, the reverse of qbx_rename(). Keep the order, since it decides
// which entry is marked when both lookups would succeed. qbx_entry_unremove() is the counterpart
// and takes the entry's handle.
qbx_bool qbx_mark_removed(QBX_DOC doc, const char *path) {
    return Trap(doc, qbx_bool(0), [&]() -> qbx_bool {
        _TEntryBase *e = D(doc)->_FindFile(path, false);
        if (!e) e = D(doc)->_FindFolder(path, false);
        return e ? qbx_bool(e->MarkRemoved()) : qbx_bool(0);
    });
}

// Returns the handle of the entry that copy() gives back, or null. As with qbx_get_folder(), a
// cancelled password prompt leaves the record empty; qbx_move() does the same.
QBX_ENTRY qbx_copy(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                   int32_t options) {
    return Trap(
        doc, QBX_ENTRY(nullptr),
        [&] { return H(D(doc)->copy(source, destFolder, index, options)); }, true);
}

QBX_ENTRY qbx_move(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                   int32_t options) {
    return Trap(
        doc, QBX_ENTRY(nullptr),
        [&] { return H(D(doc)->move(source, destFolder, index, options)); }, true);
}

qbx_bool qbx_set_progress(QBX_DOC doc, ProgressCallback callback, intptr_t user) {
    return Trap(doc, qbx_bool(0), [&]() -> qbx_bool {
        D(doc)->SetProgress(callback, user);
        return 1;
    });
}

int32_t qbx_import_file(QBX_DOC doc, const char *path, const char *outsidePath) {
    return Trap(doc, int32_t(-1),
                [&]() -> int32_t { return D(doc)->ImportFile(path, outsidePath); });
}

// A missing file gives -1 with an empty record, while an exception from the lookup or the export
// gives -1 with a filled one.
int32_t qbx_export_file(QBX_DOC doc, const char *path, const char *outsidePath) {
    return Trap(doc, int32_t(-1), [&]() -> int32_t {
        TFileEntry *f = D(doc)->_FindFile(path, false);
        return f ? f->ExportTo(outsidePath) : -1;
    });
}

int32_t qbx_updatefile_bytime(QBX_DOC doc, const char *path, const char *outsidePath) {
    return Trap(doc, int32_t(-1), [&] { return D(doc)->UpdateFileByTime(path, outsidePath); });
}

// Finds the folder by path and then does what qbx_folder_setpasswd() does with a handle. A folder
// that is not found gives 0 and is not created.
qbx_bool qbx_set_folderpasswd(QBX_DOC doc, const char *folderPath, const char *password) {
    return Trap(doc, qbx_bool(0), [&]() -> qbx_bool {
        TFolderEntry *f = D(doc)->_FindFolder(folderPath, false);
        return f ? qbx_bool(f->SetPasswd(password)) : qbx_bool(0);
    });
}

// --- entries -------------------------------------------------------------------

TEntryTime qbx_entry_gettime(QBX_ENTRY entry, int32_t which) {
    // All fields are zero; this is what a null handle returns, because a structure has no spare
    // value to signal failure.
    TEntryTime zero{};
    return Pass(entry, zero, [&] {
        _TEntryBase *e = E(entry);
        // 0 selects the creation time and any other value the modification time.
        return MyTools::ToEntryTime(which == 0 ? e->GetCreateTime() : e->GetModifyTime());
    });
}

qbx_bool qbx_entry_settime(QBX_ENTRY entry, int32_t which, TEntryTime time) {
    return Trap(entry, qbx_bool(0), [&]() -> qbx_bool {
        TFileTime t = 0;
        // The conversion is checked before the entry is touched. The exception is thrown inside
        // Trap(), so the caller sees 0 and finds "MyTools.InvalidTime" in the record.
        if (!MyTools::FromEntryTime(time, t))
            throw EMyLocaleException("MyTools.InvalidTime", "Invalid date or time!",
                                     "qbx_entry_settime()", nullptr, nullptr);
        return qbx_bool(E(entry)->SetTime(which, t));
    });
}

const char *qbx_entry_getname(QBX_ENTRY entry) {
    return Pass(entry, kEmpty, [&] { return E(entry)->GetName(); });
}
const char *qbx_entry_gethint(QBX_ENTRY entry) {
    return Pass(entry, kEmpty, [&] { return E(entry)->GetHint(); });
}
int32_t qbx_entry_getattr(QBX_ENTRY entry) {
    return Pass(entry, int32_t(0), [&] { return E(entry)->GetAttr(); });
}
int32_t qbx_entry_getappattr(QBX_ENTRY entry) {
    return Pass(entry, int32_t(0), [&] { return E(entry)->GetAppAttr(); });
}
QBX_ENTRY qbx_entry_getowner(QBX_ENTRY entry) {
    return Pass(entry, QBX_ENTRY(nullptr), [&] { return H(E(entry)->GetOwner()); });
}
int32_t qbx_entry_getindex(QBX_ENTRY entry) {
    return Pass(entry, int32_t(-1), [&] { return int32_t(E(entry)->GetIndex()); });
}

int32_t qbx_entry_moveto(QBX_ENTRY entry, int32_t newIndex) {
    return Pass(entry, int32_t(-1), [&]() -> int32_t {
        // An entry without a position has no usable owner to ask, so this returns before
        // GetOwner() is dereferenced. The nested export clears the record a second time, which is
        // harmless as nothing has been recorded yet.
        if (qbx_entry_getindex(entry) < 0) return -1;
        return E(entry)->GetOwner()->MoveChild(E(entry), newIndex);
    });
}

qbx_bool qbx_entry_unremove(QBX_ENTRY entry) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->Unremove()); });
}
qbx_bool qbx_entry_setname(QBX_ENTRY entry, const char *name) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->_SetName(name)); });
}
qbx_bool qbx_entry_sethint(QBX_ENTRY entry, const char *hint) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->SetHint(hint)); });
}
qbx_bool qbx_entry_setattr(QBX_ENTRY entry, int32_t attr) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->SetAttr(attr)); });
}
qbx_bool qbx_entry_setappattr(QBX_ENTRY entry, int32_t appattr) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->SetAppAttr(appattr)); });
}
qbx_bool qbx_entry_insextra(QBX_ENTRY entry, int32_t index, int32_t value) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->ExtraInsert(index, value)); });
}
qbx_bool qbx_entry_setextra(QBX_ENTRY entry, int32_t index, int32_t value) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->ExtraSet(index, value)); });
}
qbx_bool qbx_entry_addextra(QBX_ENTRY entry, int32_t value) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->ExtraAdd(value)); });
}
// Removes by value, while qbx_entry_delextra_pos() removes by index. Both take an int32_t, so the
// compiler will not notice if they are swapped.
qbx_bool qbx_entry_delextra(QBX_ENTRY entry, int32_t value) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->ExtraDeleteValue(value)); });
}
qbx_bool qbx_entry_delextra_pos(QBX_ENTRY entry, int32_t index) {
    return Trap(entry, qbx_bool(0), [&] { return qbx_bool(E(entry)->ExtraDeleteAt(index)); });
}
// 0 is both a possible stored value and the failure result, so check the record when the index may
// be out of range.
int32_t qbx_entry_getextra(QBX_ENTRY entry, int32_t index) {
    return Trap(entry, int32_t(0), [&] { return E(entry)->ExtraGet(index); });
}

// --- folders -------------------------------------------------------------------

QBX_ENTRY qbx_folder_getfile(QBX_ENTRY folder, const char *name, qbx_bool create) {
    return Trap(folder, QBX_ENTRY(nullptr),
                [&] { return H(FolderOf(folder)->GetFileByName(name, create != 0)); });
}
uint32_t qbx_folder_getpwdhash(QBX_ENTRY folder) {
    return Pass(folder, uint32_t(0), [&] { return FolderOf(folder)->GetPwdHash(); });
}
qbx_bool qbx_folder_entryexist(QBX_ENTRY folder, const char *name) {
    return Trap(folder, qbx_bool(0), [&] { return qbx_bool(FolderOf(folder)->EntryExists(name)); });
}
qbx_bool qbx_folder_setpasswd(QBX_ENTRY folder, const char *password) {
    return Trap(folder, qbx_bool(0),
                [&] { return qbx_bool(FolderOf(folder)->SetPasswd(password)); });
}
qbx_bool qbx_folder_isencrypted(QBX_ENTRY folder) {
    return Trap(folder, qbx_bool(0),
                [&] { return qbx_bool(FolderOf(folder)->IsEncryptedBranch()); });
}
int32_t qbx_folder_encrypt(QBX_ENTRY folder, const char *password, uint32_t opslimit,
                           uint32_t memlimitKiB) {
    return Trap(folder, int32_t(-1), [&] {
        TFolderEntry *f = FolderOf(folder);
        // Encryption of a branch is run by the document, which is reached through the folder's own
        // storage pointer; the caller needs no document handle. Password and cost are prepared as
        // in qbx_encrypt().
        return f->GetStorage()->EncryptBranch(f, password ? password : "",
                                              password ? strlen(password) : 0,
                                              KdfParams(opslimit, memlimitKiB));
    });
}
int32_t qbx_folder_decrypt(QBX_ENTRY folder, const char *password) {
    return Trap(folder, int32_t(-1), [&] {
        TFolderEntry *f = FolderOf(folder);
        return f->GetStorage()->DecryptBranch(f, password);
    });
}
qbx_bool qbx_folder_set_encryptpasswd(QBX_ENTRY folder, const char *password, uint32_t opslimit,
                                      uint32_t memlimitKiB) {
    return Trap(folder, qbx_bool(0), [&] {
        FolderOf(folder)->ChangeBranchPassword(password ? password : "",
                                               password ? strlen(password) : 0,
                                               KdfParams(opslimit, memlimitKiB));
        return qbx_bool(1);
    });
}
// Takes three flags in a row, with case sensitivity in the middle; the two time sorts below have
// no such flag, so their second argument is the recursive one.
int32_t qbx_folder_sortbyhint(QBX_ENTRY folder, qbx_bool ascending, qbx_bool caseSensitive,
                              qbx_bool recursive) {
    return Trap(folder, int32_t(-1), [&] {
        return int32_t(
            FolderOf(folder)->SortByHint(ascending != 0, caseSensitive != 0, recursive != 0));
    });
}
int32_t qbx_folder_sortbycreatetime(QBX_ENTRY folder, qbx_bool ascending, qbx_bool recursive) {
    return Trap(folder, int32_t(-1), [&] {
        return int32_t(FolderOf(folder)->SortByCreateTime(ascending != 0, recursive != 0));
    });
}
int32_t qbx_folder_sortbymodifytime(QBX_ENTRY folder, qbx_bool ascending, qbx_bool recursive) {
    return Trap(folder, int32_t(-1), [&] {
        return int32_t(FolderOf(folder)->SortByModifyTime(ascending != 0, recursive != 0));
    });
}

// --- files ---------------------------------------------------------------------

int32_t qbx_file_exportto(QBX_ENTRY file, const char *outsidePath) {
    return Trap(file, int32_t(-1), [&] { return FileOf(file)->ExportTo(outsidePath); });
}
int32_t qbx_file_read(QBX_ENTRY file, ReadContentCallback callback, intptr_t user) {
    return Trap(file, int32_t(-1), [&] { return FileOf(file)->ReadContent(callback, user); });
}
// A nonzero flag asks for the size as stored, 0 for the size after unpacking. Failure also gives
// 0, so only the record separates it from an empty file.
int32_t qbx_file_getsize(QBX_ENTRY file, qbx_bool stored) {
    return Trap(file, int32_t(0), [&] {
        return stored ? FileOf(file)->GetStoredSize() : FileOf(file)->GetUnpackedSize();
    });
}
int32_t qbx_file_getpackmethod(QBX_ENTRY file) {
    return Pass(file, int32_t(-2), [&] { return FileOf(file)->GetPackMethod(); });
}
int32_t qbx_file_getpacklevel(QBX_ENTRY file) {
    return Pass(file, int32_t(-1), [&] { return FileOf(file)->GetPackLevel(); });
}

// Takes no handle and bypasses both wrappers, so an earlier error record survives a call to it.
int32_t _qbx_comparetime(const TEntryTime *first, const TEntryTime *second) {
    return MyTools::_qbx_comparetime(first, second);
}

} // extern "C"
