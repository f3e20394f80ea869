// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
/* qbx_export_list.h: the names of the 94 exports of libqbx.so, in the order the
 * program binds them (the newest last); the one list the program's binding and the
 * interface tests expand. X(name) is expanded once per export; the signature is the declaration in
 * qbx.h (take it with decltype(&::name)). The interface tests check that the library exports
 * exactly these names. */
#ifndef QBX_EXPORT_LIST_H
#define QBX_EXPORT_LIST_H

// Holds the library's exports as one macro that applies a caller-supplied macro to each name in
// turn, so tables, pointer declarations and name strings built from it agree in content and order.
// It generates nothing by itself and includes nothing: code that takes a signature with decltype
// must include qbx.h as well. The count is a separate literal that the preprocessor does not tie
// to the list, so adding or dropping a name means changing both. Expanding the list with an X that
// yields "+1", after a leading 0, gives a constant to compare with it: 94 for the present entries.
#define QBX_EXPORT_COUNT 94

// X is a parameter, so two different expansions can stand in one source file without redefining a
// shared macro. Nothing separates the entries: X must bring its own semicolon or comma, and #name
// inside it gives the symbol's text, such as "qbx_open". Position carries meaning: in a zero-based
// table qbx_open is element 10 and qbx_create element 81, although qbx.h declares them side by
// side, so a name put in the middle shifts every later element. Each line but the last needs its
// closing backslash, and a // comment inside would swallow the entries after it, because lines are
// joined before comments are removed.
#define QBX_EXPORT_LIST(X)                                                                         \
    X(_get_version)                                                                                \
    X(_get_copyright)                                                                              \
    X(_get_contactmsg)                                                                             \
    X(_get_packname)                                                                               \
    X(_qbx_comparetime)                                                                            \
    X(_error_getid)                                                                                \
    X(_error_getmsg)                                                                               \
    X(_error_getwhere)                                                                             \
    X(_error_getparameters)                                                                        \
    X(_error_getcomments)                                                                          \
    X(qbx_open)                                                                                    \
    X(qbx_close)                                                                                   \
    X(qbx_save)                                                                                    \
    X(qbx_mark_removed)                                                                            \
    X(qbx_purge)                                                                                   \
    X(qbx_flush)                                                                                   \
    X(qbx_make_mirror)                                                                             \
    X(qbx_optimizeforsize)                                                                         \
    X(qbx_copy)                                                                                    \
    X(qbx_move)                                                                                    \
    X(qbx_rename)                                                                                  \
    X(qbx_export_file)                                                                             \
    X(qbx_import_file)                                                                             \
    X(qbx_updatefile_bytime)                                                                       \
    X(qbx_get_folder)                                                                              \
    X(qbx_get_file)                                                                                \
    X(qbx_get_filecount)                                                                           \
    X(qbx_get_foldercount)                                                                         \
    X(qbx_get_hint)                                                                                \
    X(qbx_get_attr)                                                                                \
    X(qbx_enum_entries)                                                                            \
    X(qbx_path_exists)                                                                             \
    X(qbx_ismodified)                                                                              \
    X(qbx_isreadonly)                                                                              \
    X(qbx_isbuffered)                                                                              \
    X(qbx_get_defpackmethod)                                                                       \
    X(qbx_get_defpacklevel)                                                                        \
    X(qbx_get_pwdhash)                                                                             \
    X(qbx_set_buffered)                                                                            \
    X(qbx_set_defpackmethod)                                                                       \
    X(qbx_set_defpacklevel)                                                                        \
    X(qbx_set_passwd)                                                                              \
    X(qbx_set_folderpasswd)                                                                        \
    X(qbx_set_integritycheck)                                                                      \
    X(qbx_lock)                                                                                    \
    X(qbx_unlock)                                                                                  \
    X(qbx_islocked)                                                                                \
    X(qbx_get_blockcount)                                                                          \
    X(qbx_get_totalsize)                                                                           \
    X(qbx_get_fragmentsize)                                                                        \
    X(qbx_get_streamsize)                                                                          \
    X(qbx_entry_gettime)                                                                           \
    X(qbx_entry_getname)                                                                           \
    X(qbx_entry_gethint)                                                                           \
    X(qbx_entry_getattr)                                                                           \
    X(qbx_entry_getappattr)                                                                        \
    X(qbx_entry_getowner)                                                                          \
    X(qbx_entry_getindex)                                                                          \
    X(qbx_entry_setname)                                                                           \
    X(qbx_entry_sethint)                                                                           \
    X(qbx_entry_setattr)                                                                           \
    X(qbx_entry_setappattr)                                                                        \
    X(qbx_entry_moveto)                                                                            \
    X(qbx_entry_unremove)                                                                          \
    X(qbx_entry_insextra)                                                                          \
    X(qbx_entry_setextra)                                                                          \
    X(qbx_entry_addextra)                                                                          \
    X(qbx_entry_delextra)                                                                          \
    X(qbx_entry_delextra_pos)                                                                      \
    X(qbx_entry_getextra)                                                                          \
    X(qbx_folder_getfile)                                                                          \
    X(qbx_folder_getpwdhash)                                                                       \
    X(qbx_folder_entryexist)                                                                       \
    X(qbx_folder_setpasswd)                                                                        \
    X(qbx_folder_sortbyhint)                                                                       \
    X(qbx_folder_sortbycreatetime)                                                                 \
    X(qbx_folder_sortbymodifytime)                                                                 \
    X(qbx_file_exportto)                                                                           \
    X(qbx_file_getsize)                                                                            \
    X(qbx_file_getpackmethod)                                                                      \
    X(qbx_file_getpacklevel)                                                                       \
    X(qbx_create)                                                                                  \
    X(qbx_file_read)                                                                               \
    X(qbx_set_progress)                                                                            \
    X(qbx_entry_settime)                                                                           \
    X(qbx_isencrypted)                                                                             \
    X(qbx_encrypt)                                                                                 \
    X(qbx_decrypt)                                                                                 \
    X(qbx_set_encryptpasswd)                                                                       \
    X(qbx_folder_isencrypted)                                                                      \
    X(qbx_folder_encrypt)                                                                          \
    X(qbx_folder_decrypt)                                                                          \
    X(qbx_folder_set_encryptpasswd)                                                                \
    X(qbx_get_encryptstate)

#endif /* QBX_EXPORT_LIST_H */
