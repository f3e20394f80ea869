/* qbx.h: the public C interface of the qbx container library (libqbx.so).
 *
 * A document is one container file holding a tree of folders and files.
 * Open it with qbx_open, address entries by backslash-separated paths below
 * the root (letter case ignored; leading and trailing backslashes ignored),
 * save with qbx_save and close with qbx_close. Documents opened here are
 * buffered: nothing reaches the file before qbx_save.
 *
 * Every qbx_ export clears the last-error record first; a failing export
 * returns its failure value and (for the trapping exports) fills the record,
 * read back with the _error_get* exports. An empty id after a failure value
 * of qbx_open, qbx_copy, qbx_move, qbx_get_folder or qbx_get_file means the
 * user cancelled a password prompt. Texts returned by the library stay owned
 * by it: names and hints until the entry changes, error texts until the next
 * call. Booleans are one byte (0 or 1). Not thread-safe: one error record per
 * process. Library version: 0x20002. */
#ifndef QBX_H
#define QBX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QBX_API __attribute__((visibility("default")))
#define QBX_VERSION 0x20002

typedef uint8_t qbx_bool;
typedef struct qbx_document *QBX_DOC; /* a document handle */
typedef struct qbx_entry *QBX_ENTRY;  /* a folder or file handle */

#ifndef QBX_TENTRYTIME_DEFINED
#define QBX_TENTRYTIME_DEFINED
/* Local time of an entry; note the day of month before the day of week. */
typedef struct TEntryTime {
    int16_t wYear;
    int16_t wMonth;     /* 1..12 */
    int16_t wDay;       /* day of month */
    int16_t wDayOfWeek; /* 0 = Sunday */
    int16_t wHour;
    int16_t wMinute;
    int16_t wSecond;
    int16_t wMilliseconds;
} TEntryTime;
#endif

#ifndef QBX_CALLBACKS_DEFINED
#define QBX_CALLBACKS_DEFINED
/* Asked for a password: (document path, "", 1) or (folder path, folder hint, 0).
   Returns the typed password (valid until the call returns), or null to cancel. */
typedef const char *(*GetPasswdCallback)(const char *name, const char *caption, int kind);
/* One call per child; return 0 to stop the walk. */
typedef uint8_t (*EnumEntriesCallback)(int isFolder, const char *name, const char *hint,
                                       int32_t attr, intptr_t user);
/* After every block moved while optimizing; set *stop to end it. */
typedef void (*OptimizeCallback)(int32_t total, int32_t moved, int32_t index, intptr_t user,
                                 uint8_t *stop);
#endif

/* Pack methods. */
#define QBX_PACK_NONE (-1)
#define QBX_PACK_ZLIB 0
#define QBX_PACK_LZ_QUORVID 255

/* Move and copy options. */
#define QBX_OPT_UNIQUE_NAME 1   /* on a clash, give the entry a "cpmv.xxxx" name */
#define QBX_OPT_RECYCLE_CLASH 2 /* on a clash, send the existing entry to the bin */
#define QBX_OPT_COPY_REMOVED_FILES 4
#define QBX_OPT_COPY_REMOVED_FOLDERS 8

/* Entry attribute bits the library interprets. */
#define QBX_ATTR_READONLY 2
#define QBX_ATTR_REMOVED 4

/* Library information (no effect on the error record). */
QBX_API int32_t _get_version(void);
QBX_API const char *_get_copyright(void);
QBX_API const char *_get_contactmsg(void);
QBX_API const char *_get_packname(int32_t method);

/* The last-error record. */
QBX_API const char *_error_getid(void);
QBX_API const char *_error_getmsg(void);
QBX_API const char *_error_getwhere(void);
QBX_API const char *_error_getparameters(void);
QBX_API const char *_error_getcomments(void);

/* Documents. */
QBX_API QBX_DOC qbx_open(const char *path, qbx_bool readOnly, GetPasswdCallback getPasswd);
/* Creates the file at path, or empties an existing one, and opens it as a new
   document (writable, buffered). The file's lock is taken before it is emptied:
   a file another program has open is left alone and the call fails with
   "TMyFileStream.FileLocked". Use it for File > New instead of emptying the
   file and then opening it. */
QBX_API QBX_DOC qbx_create(const char *path, GetPasswdCallback getPasswd);
QBX_API qbx_bool qbx_close(QBX_DOC doc);
QBX_API qbx_bool qbx_save(QBX_DOC doc);
QBX_API qbx_bool qbx_flush(QBX_DOC doc);
QBX_API qbx_bool qbx_ismodified(QBX_DOC doc);
QBX_API qbx_bool qbx_isreadonly(QBX_DOC doc);
QBX_API qbx_bool qbx_isbuffered(QBX_DOC doc);
QBX_API qbx_bool qbx_set_buffered(QBX_DOC doc, qbx_bool buffered);
QBX_API int32_t qbx_get_defpackmethod(QBX_DOC doc);
QBX_API int32_t qbx_get_defpacklevel(QBX_DOC doc);
QBX_API qbx_bool qbx_set_defpackmethod(QBX_DOC doc, int32_t method);
QBX_API qbx_bool qbx_set_defpacklevel(QBX_DOC doc, int32_t level);
QBX_API qbx_bool qbx_set_integritycheck(QBX_DOC doc, qbx_bool on);
QBX_API uint32_t qbx_get_pwdhash(QBX_DOC doc);
QBX_API qbx_bool qbx_set_passwd(QBX_DOC doc, const char *password);
QBX_API qbx_bool qbx_lock(QBX_DOC doc, const char *password);
QBX_API qbx_bool qbx_unlock(QBX_DOC doc, const char *password);
QBX_API qbx_bool qbx_islocked(QBX_DOC doc);
QBX_API int32_t qbx_make_mirror(QBX_DOC doc, const char *targetPath);
QBX_API int32_t qbx_optimizeforsize(QBX_DOC doc, OptimizeCallback callback, intptr_t user);
QBX_API qbx_bool qbx_purge(QBX_DOC doc, qbx_bool recursive);
QBX_API int32_t qbx_get_blockcount(QBX_DOC doc);
QBX_API int32_t qbx_get_totalsize(QBX_DOC doc);
QBX_API int32_t qbx_get_fragmentsize(QBX_DOC doc);
QBX_API int32_t qbx_get_streamsize(QBX_DOC doc);

/* Paths. */
QBX_API QBX_ENTRY qbx_get_folder(QBX_DOC doc, const char *path, qbx_bool create);
QBX_API QBX_ENTRY qbx_get_file(QBX_DOC doc, const char *path, qbx_bool create);
QBX_API qbx_bool qbx_path_exists(QBX_DOC doc, const char *path);
QBX_API const char *qbx_get_hint(QBX_DOC doc, const char *path);
QBX_API int32_t qbx_get_attr(QBX_DOC doc, const char *path);
QBX_API int32_t qbx_get_filecount(QBX_DOC doc, const char *path, int32_t filter);
QBX_API int32_t qbx_get_foldercount(QBX_DOC doc, const char *path, int32_t filter);
QBX_API qbx_bool qbx_enum_entries(QBX_DOC doc, const char *path, EnumEntriesCallback callback,
                                  qbx_bool recursive, intptr_t user);
QBX_API qbx_bool qbx_rename(QBX_DOC doc, const char *path, const char *newName);
QBX_API qbx_bool qbx_mark_removed(QBX_DOC doc, const char *path);
QBX_API QBX_ENTRY qbx_copy(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                           int32_t options);
QBX_API QBX_ENTRY qbx_move(QBX_DOC doc, const char *source, const char *destFolder, int32_t index,
                           int32_t options);
QBX_API int32_t qbx_import_file(QBX_DOC doc, const char *path, const char *outsidePath);
QBX_API int32_t qbx_export_file(QBX_DOC doc, const char *path, const char *outsidePath);
QBX_API int32_t qbx_updatefile_bytime(QBX_DOC doc, const char *path, const char *outsidePath);
QBX_API qbx_bool qbx_set_folderpasswd(QBX_DOC doc, const char *folderPath, const char *password);

/* Entries (folders or files). */
QBX_API TEntryTime qbx_entry_gettime(QBX_ENTRY entry, int32_t which);
QBX_API const char *qbx_entry_getname(QBX_ENTRY entry);
QBX_API const char *qbx_entry_gethint(QBX_ENTRY entry);
QBX_API int32_t qbx_entry_getattr(QBX_ENTRY entry);
QBX_API int32_t qbx_entry_getappattr(QBX_ENTRY entry);
QBX_API QBX_ENTRY qbx_entry_getowner(QBX_ENTRY entry);
QBX_API int32_t qbx_entry_getindex(QBX_ENTRY entry);
QBX_API int32_t qbx_entry_moveto(QBX_ENTRY entry, int32_t newIndex);
QBX_API qbx_bool qbx_entry_unremove(QBX_ENTRY entry);
QBX_API qbx_bool qbx_entry_setname(QBX_ENTRY entry, const char *name);
QBX_API qbx_bool qbx_entry_sethint(QBX_ENTRY entry, const char *hint);
QBX_API qbx_bool qbx_entry_setattr(QBX_ENTRY entry, int32_t attr);
QBX_API qbx_bool qbx_entry_setappattr(QBX_ENTRY entry, int32_t appattr);
QBX_API qbx_bool qbx_entry_insextra(QBX_ENTRY entry, int32_t index, int32_t value);
QBX_API qbx_bool qbx_entry_setextra(QBX_ENTRY entry, int32_t index, int32_t value);
QBX_API qbx_bool qbx_entry_addextra(QBX_ENTRY entry, int32_t value);
QBX_API qbx_bool qbx_entry_delextra(QBX_ENTRY entry, int32_t value);
QBX_API qbx_bool qbx_entry_delextra_pos(QBX_ENTRY entry, int32_t index);
QBX_API int32_t qbx_entry_getextra(QBX_ENTRY entry, int32_t index);

/* Folders. */
QBX_API QBX_ENTRY qbx_folder_getfile(QBX_ENTRY folder, const char *name, qbx_bool create);
QBX_API uint32_t qbx_folder_getpwdhash(QBX_ENTRY folder);
QBX_API qbx_bool qbx_folder_entryexist(QBX_ENTRY folder, const char *name);
QBX_API qbx_bool qbx_folder_setpasswd(QBX_ENTRY folder, const char *password);
QBX_API int32_t qbx_folder_sortbyhint(QBX_ENTRY folder, qbx_bool ascending, qbx_bool caseSensitive,
                                      qbx_bool recursive);
QBX_API int32_t qbx_folder_sortbycreatetime(QBX_ENTRY folder, qbx_bool ascending,
                                            qbx_bool recursive);
QBX_API int32_t qbx_folder_sortbymodifytime(QBX_ENTRY folder, qbx_bool ascending,
                                            qbx_bool recursive);

/* Files. */
QBX_API int32_t qbx_file_exportto(QBX_ENTRY file, const char *outsidePath);
QBX_API int32_t qbx_file_getsize(QBX_ENTRY file, qbx_bool stored);
QBX_API int32_t qbx_file_getpackmethod(QBX_ENTRY file);
QBX_API int32_t qbx_file_getpacklevel(QBX_ENTRY file);

/* Time comparison: -1, 0 or 1; 0 when either is null. */
QBX_API int32_t _qbx_comparetime(const TEntryTime *first, const TEntryTime *second);

#ifdef __cplusplus
}
#endif

#endif /* QBX_H */
