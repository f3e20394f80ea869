// Binding to the storage library: the library is loaded at run time by name and
// every export is resolved by name; the program never links it.
#pragma once

#include <string>
#include <vector>

#include "qbx.h" // types of the exports only

// Loads one shared library by file name.
class _TDllLoader {
  public:
    // A name without "/" is looked for in the program's own folder first, then
    // through the system's library search; a path is loaded as it stands. On
    // failure raises EAppException "Fails to load '<fileName>'".
    explicit _TDllLoader(const std::string &fileName);
    virtual ~_TDllLoader();
    _TDllLoader(const _TDllLoader &) = delete;
    _TDllLoader &operator=(const _TDllLoader &) = delete;

    // The entry point of an exported name, or null when the library lacks it.
    void *GetProcAddress(const char *name) const;
    void *Module() const { return module_; }
    const std::string &FileName() const { return fileName_; }

  private:
    void *module_ = nullptr;
    std::string fileName_;
};

// The 81 exports in the order the program binds them (also the member order).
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
    X(qbx_file_getpacklevel)

// The library's version below which the program refuses to start.
constexpr int32_t kRequiredQbxVersion = 0x20002;

// The five texts of the library's last-error record.
struct TLibraryError {
    std::string Id, Msg, Where, Parameters, Comments;
};

// The process's binding to the library: one entry point per export, null when
// the library lacks it.
class TQBX_DllWrapper : public _TDllLoader {
  public:
    static constexpr int ExportCount = 81;
    static const char *const ExportNames[ExportCount];

    explicit TQBX_DllWrapper(const std::string &fileName);

#define QBX_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
    QBX_EXPORT_LIST(QBX_DECLARE_ENTRY)
#undef QBX_DECLARE_ENTRY

    // The names of the exports that did not resolve, in binding order.
    std::vector<std::string> MissingExports() const;

    // The last-error record; empty texts where the library gives none.
    TLibraryError LastError() const;

    // Raises EAppException "A later version of 'libqbx.so' required." when the
    // library's version is below kRequiredQbxVersion (or it has no version
    // export), and a loading failure when an export the program binds is missing:
    // calling it would jump to null.
    void CheckVersion() const;
};

// A second document open next to the main one for the length of one operation.
class TQBX_DocWrapper {
  public:
    // Opens path with the program's password callback; raises EMyLocaleException
    // "Can't load the Quillmark document '<path>'" when the library refuses.
    TQBX_DocWrapper(const char *path, bool readOnly, TQBX_DllWrapper *dll);
    ~TQBX_DocWrapper();
    TQBX_DocWrapper(const TQBX_DocWrapper &) = delete;
    TQBX_DocWrapper &operator=(const TQBX_DocWrapper &) = delete;

    QBX_DOC Handle() const { return handle_; }

  private:
    QBX_DOC handle_ = nullptr;
    TQBX_DllWrapper *dll_;
};
