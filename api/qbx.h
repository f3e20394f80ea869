// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
/* qbx.h: the public C interface of the qbx container library (libqbx.so).
 *
 * A document is one container file holding a tree of folders and files.
 * Open it with qbx_open, address entries by backslash-separated paths below
 * the root (letter case ignored; leading and trailing backslashes ignored; ""
 * is the root), save with qbx_save and close with qbx_close. Documents opened
 * here are buffered: nothing reaches the file before qbx_save.
 *
 * Errors. Every qbx_ export first clears the last-error record (five texts,
 * read back with the _error_get* exports); given a null handle it returns its
 * failure value at once and leaves the record empty. Each export below is
 * marked with how a library error leaves it:
 *   [trap]  the error fills the record and the export returns its failure
 *           value. qbx_open, qbx_copy, qbx_move, qbx_get_folder and
 *           qbx_get_file leave the record empty when the user cancelled a
 *           password prompt, so an empty id after their failure value means
 *           "cancelled"; the other [trap] exports record the cancel as
 *           "QBX.PasswdCanceled". An error of any other type is recorded as
 *           ".UnknownException".
 *   [pass]  not trapped: the record stays empty and the library's error passes
 *           to the caller as a C++ exception (EMyLocaleException of the
 *           foundation library, whose type the program shares). A C caller
 *           cannot catch it and the process ends, so it must avoid the cases
 *           listed after "raises". A [pass] export with no "raises" does not
 *           raise.
 *   [info]  never touches the record.
 *
 * Failure values: "-> X on failure" names the value returned for a null handle
 * and for a trapped error. Texts returned by the library stay owned by it:
 * names and hints until the entry changes, error texts until the next call.
 * Booleans are one byte (0 or 1). Entry handles stay valid until the entry is
 * purged or the document closed; folder-only and file-only exports must be
 * given a handle of that kind (nothing checks it). Not thread-safe: one error
 * record per process. Library version: 0x20002. */
#ifndef QBX_H
#define QBX_H

#include <stdint.h>

#include "qbx_types.h" /* TEntryTime and the callback types */

#ifdef __cplusplus
extern "C" {
#endif

#define QBX_API __attribute__((visibility("default")))
#define QBX_VERSION 0x20002

typedef uint8_t qbx_bool;
typedef struct qbx_document *QBX_DOC; /* a document handle */
typedef struct qbx_entry *QBX_ENTRY;  /* a folder or file handle */

/* Pack methods. */
#define QBX_PACK_NONE (-1)
#define QBX_PACK_ZLIB 0
#define QBX_PACK_LZ_QUORVID 255
#define QBX_PACK_ENCRYPTED 256 /* reported for the files of an encrypted document */

/* Move and copy options (bits). Without 1 or 2, a name clash in the
 * destination is an error ("TFolderEntry.ActionOnExistErr"). */
#define QBX_OPT_UNIQUE_NAME 1          /* on a clash, give the entry a "cpmv.xxxx" name */
#define QBX_OPT_RECYCLE_CLASH 2        /* on a clash, send the existing entry to the bin */
#define QBX_OPT_COPY_REMOVED_FILES 4   /* copy the files of a folder that are in the bin too */
#define QBX_OPT_COPY_REMOVED_FOLDERS 8 /* the same for its subfolders */

/* Entry attribute bits the library interprets. */
#define QBX_ATTR_READONLY 2 /* the entry refuses changes ("_TEntryBase.ReadOnlyQBXFile") */
#define QBX_ATTR_REMOVED 4  /* the entry is in the recycle bin */

/* Library information [info]. */
QBX_API int32_t _get_version(void);        /* QBX_VERSION; refuse a library below yours */
QBX_API const char *_get_copyright(void);  /* the library's copyright text */
QBX_API const char *_get_contactmsg(void); /* web address, a line feed, e-mail address */
/* Display name of a pack method: 0 "ZLIB", 255 "LZ_QUORVID 0.1", -1 "NOT COMPRESSED",
   256 "ENCRYPTED", -2 "-ERROR-", anything else "UNKNOWN/ERROR". */
QBX_API const char *_get_packname(int32_t method);

/* The last-error record [info]: one text each, "" when the last qbx_ call succeeded
   (or failed untrapped). Reading never clears it. */
QBX_API const char *_error_getid(void); /* "Class.Reason"; "" after success or a cancel */
QBX_API const char *_error_getmsg(void);
QBX_API const char *_error_getwhere(void);      /* e.g. "TStructStorage::update()" */
QBX_API const char *_error_getparameters(void); /* "label = value" lines */
QBX_API const char *_error_getcomments(void);   /* advice for the user */

/* Documents. */
/* Opens the document at path, buffered; the file must exist, and an empty one
   becomes a new document. getPasswd (may be null: a protected document then fails
   as with a wrong password) is asked for the document password before this
   returns, and later for folder passwords. -> null on failure;
   an empty id then means the password prompt was cancelled. [trap] */
QBX_API QBX_DOC qbx_open(const char *path, qbx_bool readOnly, GetPasswdCallback getPasswd);
/* Creates the file at path, or empties an existing one, and opens it as a new
   document (writable, buffered). The file's lock is taken before it is emptied:
   a file another program has open is left alone and the call fails with
   "TMyFileStream.FileLocked". Use it for File > New instead of emptying the
   file and then opening it. -> null on failure. [trap] */
QBX_API QBX_DOC qbx_create(const char *path, GetPasswdCallback getPasswd);
/* Destroys the handle without saving; unsaved changes are lost. -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_close(QBX_DOC doc);
/* Writes the allocation table and the header. -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_save(QBX_DOC doc);
/* Flushes the file to the disk. -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_flush(QBX_DOC doc);
QBX_API qbx_bool qbx_ismodified(QBX_DOC doc); /* unsaved changes? -> 0 on failure. [pass] */
QBX_API qbx_bool qbx_isreadonly(QBX_DOC doc); /* opened read-only? -> 0 on failure. [pass] */
QBX_API qbx_bool qbx_isbuffered(QBX_DOC doc); /* -> 0 on failure. [pass] */
/* Buffered: changes wait for qbx_save; unbuffered: every change writes the
   allocation table at once. -> 1, 0 for a null handle. [pass] */
QBX_API qbx_bool qbx_set_buffered(QBX_DOC doc, qbx_bool buffered);
/* Pack method for files imported from now on -> -2 on failure. [pass] */
QBX_API int32_t qbx_get_defpackmethod(QBX_DOC doc);
/* Pack level 0..9 for files imported from now on -> -1 on failure. [pass] */
QBX_API int32_t qbx_get_defpacklevel(QBX_DOC doc);
/* -> 1 when changed; 0 when method is not -1, 0 or 255 or already the default.
   [pass] raises "TStructStorage.ReadOnlyQBXFile" on a read-only or locked document. */
QBX_API qbx_bool qbx_set_defpackmethod(QBX_DOC doc, int32_t method);
/* level is clamped to 0..9. -> 1 when changed, 0 when already the default.
   [pass] raises "TStructStorage.ReadOnlyQBXFile" on a read-only or locked document. */
QBX_API qbx_bool qbx_set_defpacklevel(QBX_DOC doc, int32_t level);
/* on: verify each file's checksum when it is read. -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_set_integritycheck(QBX_DOC doc, qbx_bool on);
/* The document password's hash, 0 for none -> 0 on failure. [pass] */
QBX_API uint32_t qbx_get_pwdhash(QBX_DOC doc);
/* Sets the document password; null or "" removes it. -> 1, 0 for a null handle.
   [pass] raises "TStructStorage.ReadOnlyQBXFile" on a read-only or locked document,
   "TStructStorage.EncryptedUnsupported" on an encrypted one (qbx_set_encryptpasswd). */
QBX_API qbx_bool qbx_set_passwd(QBX_DOC doc, const char *password);
/* Locks the document behind a non-empty password and saves at once. -> 1, 0 on
   failure (read-only, already locked, empty password). [trap] */
QBX_API qbx_bool qbx_lock(QBX_DOC doc, const char *password);
/* Unlocks; the change waits for qbx_save. -> 1, 0 on failure (read-only, not locked,
   wrong password: "TStructStorage.IncorrectUnlockPasswd"). [trap] */
QBX_API qbx_bool qbx_unlock(QBX_DOC doc, const char *password);
QBX_API qbx_bool qbx_islocked(QBX_DOC doc); /* -> 0 on failure. [trap] */
/* Copies the container file byte for byte to targetPath -> bytes copied; -1 on
   failure, also for an empty target path (then with an empty record). [trap] */
QBX_API int32_t qbx_make_mirror(QBX_DOC doc, const char *targetPath);
/* Compacts the file: moves blocks into the gaps and saves. callback (may be null)
   is called after every block moved and can stop early; user is passed to it.
   -> number of blocks moved; -1 on failure. [trap] */
QBX_API int32_t qbx_optimizeforsize(QBX_DOC doc, OptimizeCallback callback, intptr_t user);
/* Deletes for good what is in the recycle bin of the root folder, and with recursive
   of every folder below. -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_purge(QBX_DOC doc, qbx_bool recursive);
QBX_API int32_t qbx_get_blockcount(QBX_DOC doc);   /* blocks -> -1 on failure. [trap] */
QBX_API int32_t qbx_get_totalsize(QBX_DOC doc);    /* bytes in blocks -> -1 on failure. [trap] */
QBX_API int32_t qbx_get_fragmentsize(QBX_DOC doc); /* idle bytes -> -1 on failure. [trap] */
QBX_API int32_t qbx_get_streamsize(QBX_DOC doc);   /* file size -> -1 on failure. [trap] */

/* Paths. Looking a path up asks for the password of every protected folder on
   the way (through the callback given to qbx_open). */
/* The folder at path; with create, missing folders are made. -> null when missing
   and not created, and on failure (empty id: password cancelled). [trap] */
QBX_API QBX_ENTRY qbx_get_folder(QBX_DOC doc, const char *path, qbx_bool create);
/* The file at path; with create it and missing folders on the way are made.
   -> null when missing and not created, and on failure (empty id: password
   cancelled). [trap] */
QBX_API QBX_ENTRY qbx_get_file(QBX_DOC doc, const char *path, qbx_bool create);
/* A file or a folder at path? -> 0 on failure. [pass] raises on a cancelled or
   wrong folder password ("QBX.PasswdCanceled", "TFolderEntry.IncorrectPasswd"). */
QBX_API qbx_bool qbx_path_exists(QBX_DOC doc, const char *path);
/* Hint of the folder at path, else of the file, else "" -> "" on failure. [trap] */
QBX_API const char *qbx_get_hint(QBX_DOC doc, const char *path);
/* Attributes of the folder at path, else of the file, else 0 -> 0 on failure. [trap] */
QBX_API int32_t qbx_get_attr(QBX_DOC doc, const char *path);
/* Files of the folder at path whose attributes match filter: -1 counts all, 0 those
   with no attribute bit set, any other value those sharing a bit with it.
   -> 0 also when there is no such folder, and on failure. [pass] raises like
   qbx_path_exists. */
QBX_API int32_t qbx_get_filecount(QBX_DOC doc, const char *path, int32_t filter);
/* The same for the subfolders. [pass] raises like qbx_path_exists. */
QBX_API int32_t qbx_get_foldercount(QBX_DOC doc, const char *path, int32_t filter);
/* Calls callback for each child of the folder at path, its files first, then its
   folders (each folder followed by its own children when recursive); user is passed
   through. No password is asked. -> 1 when every call returned nonzero; 0 when one
   stopped the walk, and on failure (no such folder:
   "TStructStorage.EnumFolderNotExist"). [trap] */
QBX_API qbx_bool qbx_enum_entries(QBX_DOC doc, const char *path, EnumEntriesCallback callback,
                                  qbx_bool recursive, intptr_t user);
/* Renames the folder at path, else the file. -> 0 when neither exists, and on
   failure. [trap] */
QBX_API qbx_bool qbx_rename(QBX_DOC doc, const char *path, const char *newName);
/* Moves the file at path, else the folder, to the recycle bin (it is renamed
   "name.~.N" and flagged QBX_ATTR_REMOVED). -> 0 when neither exists, and on
   failure. [trap] */
QBX_API qbx_bool qbx_mark_removed(QBX_DOC doc, const char *path);
/* Copies the file at source, else the folder, into the folder destFolder at index
   (its place among the children of its kind, clamped to the list); options are
   QBX_OPT_ bits. -> the new entry; destFolder's own handle when it is the source's
   folder and QBX_OPT_UNIQUE_NAME is not set (nothing is copied); null on failure
   (empty id: password cancelled). [trap] */
QBX_API QBX_ENTRY qbx_copy(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                           int32_t options);
/* Moves like qbx_copy copies; within the same folder it only reorders. Over the
   border of an encrypted branch the contents are stored anew (see "Encrypted
   branches"). -> the moved entry; null on failure (empty id: password
   cancelled). [trap] */
QBX_API QBX_ENTRY qbx_move(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                           int32_t options);
/* Stores the outside file as the file at path (made with its folders if missing;
   an existing file goes to the recycle bin first), packed with the document's
   default method. -> bytes written to the document (the packed size when packed);
   -1 on failure. [trap] */
QBX_API int32_t qbx_import_file(QBX_DOC doc, const char *path, const char *outsidePath);
/* Sets the callback (null for none) that qbx_import_file, qbx_updatefile_bytime,
   qbx_export_file and qbx_file_exportto of doc call as the content goes, with the
   bytes done, the bytes in all and user. When it returns 0 the call stops and
   fails with "QBX.Stopped", leaving things as they were before it: an import
   leaves no new entry or folder (a replaced file is back under its name), an
   export leaves no target (an existing one unchanged). The callback must not
   call the library. -> 1; 0 for a null handle. [trap] */
QBX_API qbx_bool qbx_set_progress(QBX_DOC doc, ProgressCallback callback, intptr_t user);
/* Writes the file at path to outsidePath -> bytes written; -1 when there is no file
   at path, and on failure (for instance a checksum mismatch). [trap] */
QBX_API int32_t qbx_export_file(QBX_DOC doc, const char *path, const char *outsidePath);
/* Imports the outside file again when its modification time differs from the
   stored file's (the old one goes to the bin, the hint is kept). -> bytes stored;
   -2 when the times are equal (nothing done); -1 when there is no file at path,
   and on failure. [trap] */
QBX_API int32_t qbx_updatefile_bytime(QBX_DOC doc, const char *path, const char *outsidePath);
/* Sets the password of the folder at folderPath (its current one is asked first);
   null or "" removes it. -> 0 when there is no such folder, and on failure (an
   encrypted branch: "TFolderEntry.EncryptedBranch", as qbx_folder_setpasswd). [trap] */
QBX_API qbx_bool qbx_set_folderpasswd(QBX_DOC doc, const char *folderPath, const char *password);

/* Entries (folders or files). */
/* which: 0 the creation time, any other value the modification time; local time,
   by value. -> all 16 bytes zero for a null handle. [pass] */
QBX_API TEntryTime qbx_entry_gettime(QBX_ENTRY entry, int32_t which);
/* Sets the creation time (which 0) or the modification time (any other value)
   from a local time as qbx_entry_gettime gives it (wDayOfWeek is not read), and
   nothing else: a copy of an entry carries its times so. Allowed on an entry
   flagged QBX_ATTR_READONLY. -> 1; 0 on failure: a locked or read-only document,
   a time that is no valid date ("MyTools.InvalidTime"). [trap] */
QBX_API qbx_bool qbx_entry_settime(QBX_ENTRY entry, int32_t which, TEntryTime time);
QBX_API const char *qbx_entry_getname(QBX_ENTRY entry); /* -> "" for null. [pass] */
QBX_API const char *qbx_entry_gethint(QBX_ENTRY entry); /* -> "" for null. [pass] */
QBX_API int32_t qbx_entry_getattr(QBX_ENTRY entry);     /* -> 0 for null. [pass] */
QBX_API int32_t qbx_entry_getappattr(QBX_ENTRY entry);  /* the caller's own word. [pass] */
/* The parent folder -> null for the root and for null. [pass] */
QBX_API QBX_ENTRY qbx_entry_getowner(QBX_ENTRY entry);
/* Place among the parent's children of its kind -> -1 for the root and for null. [pass] */
QBX_API int32_t qbx_entry_getindex(QBX_ENTRY entry);
/* Moves the entry to newIndex (clamped) among its siblings of its kind -> its index
   afterwards; -1 for the root and for null. [pass] raises "_TEntryBase.LockedQBXFile"
   on a locked document, "_TEntryBase.ReadOnlyQBXFile" on a read-only one or when
   the parent folder carries QBX_ATTR_READONLY. */
QBX_API int32_t qbx_entry_moveto(QBX_ENTRY entry, int32_t newIndex);
/* Restores from the recycle bin, under its old name when that is free (else it keeps
   its bin name). -> 0 when the entry is not in the bin, and on failure. [trap] */
QBX_API qbx_bool qbx_entry_unremove(QBX_ENTRY entry);
/* Renames -> 1 (a name equal but for letter case changes nothing); 0 on failure:
   the root, an empty name, a name taken. [trap] */
QBX_API qbx_bool qbx_entry_setname(QBX_ENTRY entry, const char *name);
QBX_API qbx_bool qbx_entry_sethint(QBX_ENTRY entry, const char *hint);   /* 0 on failure. [trap] */
QBX_API qbx_bool qbx_entry_setattr(QBX_ENTRY entry, int32_t attr);       /* 0 on failure. [trap] */
QBX_API qbx_bool qbx_entry_setappattr(QBX_ENTRY entry, int32_t appattr); /* ditto. [trap] */
/* Extras: a list of 32-bit values per entry, kept by the caller's own rules. */
/* Inserts value at index (clamped) -> 1; 0 on failure. [trap] */
QBX_API qbx_bool qbx_entry_insextra(QBX_ENTRY entry, int32_t index, int32_t value);
/* -> 1 when the value at index is value afterwards; an index outside the list changes
   nothing. 0 on failure. [trap] */
QBX_API qbx_bool qbx_entry_setextra(QBX_ENTRY entry, int32_t index, int32_t value);
QBX_API qbx_bool qbx_entry_addextra(QBX_ENTRY entry, int32_t value); /* appends -> 1. [trap] */
/* Deletes the first extra equal to value -> 0 when there is none, and on failure. [trap] */
QBX_API qbx_bool qbx_entry_delextra(QBX_ENTRY entry, int32_t value);
/* Deletes the extra at index -> 0 when outside the list, and on failure. [trap] */
QBX_API qbx_bool qbx_entry_delextra_pos(QBX_ENTRY entry, int32_t index);
/* The extra at index -> 0 outside the list, and on failure. [trap] */
QBX_API int32_t qbx_entry_getextra(QBX_ENTRY entry, int32_t index);

/* Folders (a folder handle). */
/* The child file called name; with create it is made. -> null when missing and not
   created, and on failure. [trap] */
QBX_API QBX_ENTRY qbx_folder_getfile(QBX_ENTRY folder, const char *name, qbx_bool create);
/* The folder password's hash, 0 for none; 0 also for an encrypted branch, which
   stores no such hash (qbx_folder_isencrypted tells) -> 0 for null. [pass] */
QBX_API uint32_t qbx_folder_getpwdhash(QBX_ENTRY folder);
/* A child file or folder called name? -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_folder_entryexist(QBX_ENTRY folder, const char *name);
/* Sets the folder password; null or "" removes it. -> 0 on failure; an encrypted
   branch refuses it with "TFolderEntry.EncryptedBranch" (qbx_folder_set_encryptpasswd
   changes its password, qbx_folder_decrypt removes the encryption). [trap] */
QBX_API qbx_bool qbx_folder_setpasswd(QBX_ENTRY folder, const char *password);
/* Sorts the children by hint (files and folders each among themselves), with
   recursive in every folder below. -> number of swaps made; -1 on failure. [trap] */
QBX_API int32_t qbx_folder_sortbyhint(QBX_ENTRY folder, qbx_bool ascending, qbx_bool caseSensitive,
                                      qbx_bool recursive);
/* The same by creation time. -> swaps made; -1 on failure. [trap] */
QBX_API int32_t qbx_folder_sortbycreatetime(QBX_ENTRY folder, qbx_bool ascending,
                                            qbx_bool recursive);
/* The same by modification time. -> swaps made; -1 on failure. [trap] */
QBX_API int32_t qbx_folder_sortbymodifytime(QBX_ENTRY folder, qbx_bool ascending,
                                            qbx_bool recursive);

/* Files (a file handle). */
/* Writes the content to outsidePath -> bytes written; -1 on failure. [trap] */
QBX_API int32_t qbx_file_exportto(QBX_ENTRY file, const char *outsidePath);
/* Passes the content, unpacked, to callback in pieces, in order, writing nothing
   outside; user is passed through. A packed file is checked whole before its
   first piece; an unpacked one as it goes, so a checksum failure may come after
   some pieces were passed. -> bytes passed (fewer when the callback returned 0);
   -1 on failure and without a callback. [trap] */
QBX_API int32_t qbx_file_read(QBX_ENTRY file, ReadContentCallback callback, intptr_t user);
/* stored 0: the content's size; stored 1: the size of its packed stream in the
   document. -> 0 on failure. [trap] */
QBX_API int32_t qbx_file_getsize(QBX_ENTRY file, qbx_bool stored);
QBX_API int32_t qbx_file_getpackmethod(QBX_ENTRY file); /* -> -2 for null. [pass] */
QBX_API int32_t qbx_file_getpacklevel(QBX_ENTRY file);  /* -> -1 for null. [pass] */

/* Encryption. An encrypted document's contents and index (names, hints, times,
   extras, the tree) are encrypted with a random key, which is stored wrapped under
   a key derived from the password (Argon2id, then XChaCha20-Poly1305; see
   doc/file-format.md, "Encryption"). Its password is asked through qbx_open's
   callback like the password of a plain document; a wrong one fails with
   "TQbxDocHeader.IncorrectPasswd". A forgotten password cannot be recovered.
   opslimit and memlimitKiB are the key derivation's cost (1..16 passes, 8 KiB to
   1 GiB, a multiple of 1 KiB); 0 and 0 take the library's default, which takes a
   few tenths of a second. Files of an encrypted document report pack method 256
   ("ENCRYPTED"). */
/* Is the document encrypted? -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_isencrypted(QBX_DOC doc);
/* Rewrites the document, as it is in memory (unsaved changes included), as an
   encrypted one under the non-empty password, into a new file put in the old one's
   place: a failure or a kill at any point leaves the old document. Its plain
   password, if any, is replaced by this one. -> the number of contents converted;
   -1 on failure: already encrypted ("TStructStorage.EncryptedUnsupported"), an
   empty password ("TQbxCrypto.EmptyPasswd"), parameters out of range
   ("TQbxCrypto.BadKdfParams"), a read-only or locked document, a damaged content
   ("TFileEntry.ChkIntegrityErrors"). [trap] */
QBX_API int32_t qbx_encrypt(QBX_DOC doc, const char *password, uint32_t opslimit,
                            uint32_t memlimitKiB);
/* Rewrites an encrypted document as a plain one, the same way; password (null or
   "" for none) becomes its plain access password, which protects nothing of the
   bytes. -> the number of contents converted; -1 on failure (not encrypted:
   "TStructStorage.EncryptedUnsupported"). [trap] */
QBX_API int32_t qbx_decrypt(QBX_DOC doc, const char *password);
/* Wraps the encrypted document's key under a new non-empty password and writes the
   header and key record at once; nothing else is re-encrypted and the old password
   no longer opens it. -> 1; 0 on failure (not encrypted, an empty password,
   parameters out of range, read-only or locked). qbx_set_passwd refuses an
   encrypted document. [trap] */
QBX_API qbx_bool qbx_set_encryptpasswd(QBX_DOC doc, const char *password, uint32_t opslimit,
                                       uint32_t memlimitKiB);

/* Encrypted branches. A folder below the root can be encrypted on its own: the
   contents of every file below it and the names, hints, times and extras of
   everything below it are encrypted with a key of the branch, stored wrapped under
   a key derived from the branch's password (as for a document; the same cost
   parameters). The folder's own name, hint and times stay readable, as does the
   rest of the document. A branch below another encrypted branch, or in an
   encrypted document, may have a key of its own.
   A branch read from the file is locked: it shows no children (counts 0, an empty
   enumeration) until its password is given. Entering it asks that password
   through qbx_open's callback with kind 0, like a folder password: every path
   lookup through it (qbx_get_folder, qbx_get_file, qbx_path_exists, counts,
   copies and moves) asks. A wrong password fails with
   "TFolderEntry.IncorrectPasswd", a cancelled prompt as for a folder password
   (an empty id from the lookups, "QBX.PasswdCanceled" from the others); either
   way the branch stays locked. A branch whose key record is damaged stays locked
   for good, while the rest of the document opens and reads: entering it fails
   with "TQbxCrypto.DamagedKeyRecord" without a prompt, and damage of its
   encrypted bytes with "TQbxCrypto.DamagedStream". A locked branch takes no change and is saved
   back unchanged: changing, deleting or copying it (or a folder holding one), and copying or moving
   into it, fail with "TFolderEntry.BranchLocked" (so does qbx_purge of a recycle bin holding one:
   enter it first, and its contents are freed with it); moving the whole locked branch works. Once
   entered, it stays open until the document is closed. A copy or a move into, out of or between
   encrypted branches stores the contents anew where they land: sealed with the branch's key, or
   opened (in the pack method they had inside the seal); a move keeps the moved entries and their
   handles, and like any move it reaches the file with the next qbx_save. A content that cannot be
   read stops the move before anything moves ("TFileEntry.ChkIntegrityErrors",
   "TQbxCrypto.DamagedStream"). What a branch with a key of its own holds keeps its bytes when it
   moves along. A copy of an encrypted branch (also inside a copied folder) is an encrypted branch
   with the same password. */
/* Is the folder an encrypted branch, open or locked? -> 0 on failure. [trap] */
QBX_API qbx_bool qbx_folder_isencrypted(QBX_ENTRY folder);
/* Encrypts the branch the folder heads under the non-empty password: the document,
   as it is in memory (unsaved changes included), is rewritten into a new file put
   in the old one's place, as qbx_encrypt does; a failure or a kill at any point
   leaves the old document. An access password of the folder is replaced by this
   one. -> the number of contents converted; -1 on failure: the root
   ("TStructStorage.EncryptedUnsupported"; use qbx_encrypt), already an encrypted
   branch (the same id), an empty password ("TQbxCrypto.EmptyPasswd"), parameters
   out of range ("TQbxCrypto.BadKdfParams"), a locked branch anywhere in the
   document ("TFolderEntry.BranchLocked": enter it first), a read-only or locked
   document, a damaged content ("TFileEntry.ChkIntegrityErrors",
   "TQbxCrypto.DamagedStream"). [trap] */
QBX_API int32_t qbx_folder_encrypt(QBX_ENTRY folder, const char *password, uint32_t opslimit,
                                   uint32_t memlimitKiB);
/* Rewrites an open encrypted branch as a plain one, the same way; password (null or
   "" for none) becomes the folder's access password, which protects nothing of the
   bytes. -> the number of contents converted; -1 on failure: not an encrypted
   branch ("TStructStorage.EncryptedUnsupported"), a locked one or a locked branch
   anywhere in the document ("TFolderEntry.BranchLocked"), and as
   qbx_folder_encrypt. [trap] */
QBX_API int32_t qbx_folder_decrypt(QBX_ENTRY folder, const char *password);
/* Wraps an open encrypted branch's key under a new non-empty password; nothing is
   re-encrypted. The new key record is written with the next qbx_save, as any change
   (at once in an unbuffered document; until then the file opens with the old
   password). -> 1; 0 on failure: not an open encrypted
   branch ("TFolderEntry.NotEncrypted"), a locked one ("TFolderEntry.BranchLocked"),
   an empty password, parameters out of range, a read-only or locked document.
   [trap] */
QBX_API qbx_bool qbx_folder_set_encryptpasswd(QBX_ENTRY folder, const char *password,
                                              uint32_t opslimit, uint32_t memlimitKiB);

/* What the folder at path is, without asking any password (as qbx_enum_entries):
   -> 0 a plain folder (also the root of an encrypted document), 1 an open
   encrypted branch, 2 a locked one; -1 when there is no such folder (also below a
   locked branch, whose children are not known), and on failure. [trap] */
QBX_API int32_t qbx_get_encryptstate(QBX_DOC doc, const char *path);

/* Compares two entry times -> -1, 0 or 1; 0 when either is null. [info] */
QBX_API int32_t _qbx_comparetime(const TEntryTime *first, const TEntryTime *second);

#ifdef __cplusplus
}
#endif

#endif /* QBX_H */
