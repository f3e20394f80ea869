// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Binding to the storage library: the library is loaded at run time by name and
// every export is resolved by name; the program never links it.
#pragma once

#include <string>
#include <vector>

#include "qbx.h"             // types of the exports only
#include "qbx_export_list.h" // their names, in binding order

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

// The library's version below which the program refuses to start.
constexpr int32_t kRequiredQbxVersion = 0x20002;

// The five texts of the library's last-error record.
struct TLibraryError {
    std::string Id, Msg, Where, Parameters, Comments;
};

// The process's binding to the library: one entry point per export of
// QBX_EXPORT_LIST (the member order), null when the library lacks it.
class TQBX_DllWrapper : public _TDllLoader {
  public:
    static constexpr int ExportCount = QBX_EXPORT_COUNT;
    static const char *const ExportNames[ExportCount];

    explicit TQBX_DllWrapper(const std::string &fileName);

#define QBX_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
    QBX_EXPORT_LIST(QBX_DECLARE_ENTRY)
#undef QBX_DECLARE_ENTRY

    // The names of the exports that did not resolve, in binding order.
    std::vector<std::string> MissingExports() const;

    // The last-error record; empty texts where the library gives none.
    TLibraryError LastError() const;

    // Whether result, the answer of qbx_import_file or qbx_export_file for
    // path in doc, is a success. Besides a count of bytes, -1 is one when it
    // concerns a file without content (empty and not packed): the library
    // answers -1 for that and records no error. Call it right after the call.
    bool Transferred(QBX_DOC doc, const char *path, int32_t result) const;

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
