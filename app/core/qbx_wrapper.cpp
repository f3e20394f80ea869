// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "qbx_wrapper.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "app_exception.h"
#include "app_paths.h"
#include "my_exception.h"
#include "passwd_callback.h"

namespace {

// Loads the storage library at run time, binds its exports by name and wraps a second document in
// an object that closes it. The loader's constructor opens the module, the derived constructor
// then fills one function pointer per export, and a missing export simply stays null. CheckVersion
// turns such gaps into an exception, so it has to pass before code calls the pointers without
// testing them. LastError and Transferred interpret what the library reports after a call.
bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A null pointer from the library becomes an empty text, since constructing std::string from null
// is undefined.
std::string Text(const char *s) {
    return s ? std::string(s) : std::string();
}

} // namespace

_TDllLoader::_TDllLoader(const std::string &fileName) : fileName_(fileName) {
    if (fileName.find('/') == std::string::npos) {
        std::string beside = AppPaths::ProgramDir().toStdString() + "/" + fileName;
        if (IsFile(beside)) module_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Reached for a path, for a name with no file in the program's folder, and also when the file
    // there could not be loaded.
    if (!module_) module_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        // The message box carries the plain text; the loader's reason helps on a terminal.
        const char *why = dlerror();
        if (why) std::fprintf(stderr, "quillmark: %s\n", why);
        throw EAppException("Fails to load '" + fileName + "'");
    }
}

_TDllLoader::~_TDllLoader() {
    if (module_) dlclose(module_);
}

void *_TDllLoader::GetProcAddress(const char *name) const {
    return module_ ? dlsym(module_, name) : nullptr;
}

#define QBX_COUNT_ENTRY(name) +1
// Each entry of the list expands to "+1", so three exports would give 0 +1 +1 +1 == 3. A list and
// a count that disagree stop the build.
static_assert(0 QBX_EXPORT_LIST(QBX_COUNT_ENTRY) == TQBX_DllWrapper::ExportCount,
              "QBX_EXPORT_COUNT matches the list");
#undef QBX_COUNT_ENTRY

const char *const TQBX_DllWrapper::ExportNames[TQBX_DllWrapper::ExportCount] = {
#define QBX_ENTRY_NAME(name) #name,
    QBX_EXPORT_LIST(QBX_ENTRY_NAME)
#undef QBX_ENTRY_NAME
};

// The base constructor has already loaded the module or thrown, so every look-up here has a module
// to ask. Each member is looked up under its own name.
TQBX_DllWrapper::TQBX_DllWrapper(const std::string &fileName) : _TDllLoader(fileName) {
#define QBX_RESOLVE_ENTRY(name) name = reinterpret_cast<decltype(name)>(GetProcAddress(#name));
    QBX_EXPORT_LIST(QBX_RESOLVE_ENTRY)
#undef QBX_RESOLVE_ENTRY
}

std::vector<std::string> TQBX_DllWrapper::MissingExports() const {
    std::vector<std::string> missing;
#define QBX_CHECK_ENTRY(name)                                                                      \
    if (!name) missing.push_back(#name);
    QBX_EXPORT_LIST(QBX_CHECK_ENTRY)
#undef QBX_CHECK_ENTRY
    return missing;
}

TLibraryError TQBX_DllWrapper::LastError() const {
    TLibraryError e;
    if (_error_getmsg) e.Msg = Text(_error_getmsg());
    if (_error_getid) e.Id = Text(_error_getid());
    if (_error_getwhere) e.Where = Text(_error_getwhere());
    if (_error_getparameters) e.Parameters = Text(_error_getparameters());
    if (_error_getcomments) e.Comments = Text(_error_getcomments());
    return e;
}

bool TQBX_DllWrapper::Transferred(QBX_DOC doc, const char *path, int32_t result) const {
    if (result >= 0) return true;
    // The error id is read before the look-up below, so the test sees the record the transfer
    // itself left.
    if (result != -1 || !_error_getid || *_error_getid()) return false;
    // No error recorded: a missing file answers the same way, an empty one is there.
    QBX_ENTRY file = qbx_get_file(doc, path, 0);
    return file && qbx_file_getsize(file, 0) == 0;
}

void TQBX_DllWrapper::CheckVersion() const {
    // A library without the version export counts as version 0 and is refused as too old before
    // its exports are checked.
    int32_t version = _get_version ? _get_version() : 0;
    if (version < kRequiredQbxVersion)
        throw EAppException("A later version of 'libqbx.so' required.");
    std::vector<std::string> missing = MissingExports();
    if (!missing.empty()) {
        std::fprintf(stderr, "quillmark: %s lacks %zu of its exports, the first is %s\n",
                     FileName().c_str(), missing.size(), missing.front().c_str());
        throw EAppException("Fails to load '" + FileName() + "'");
    }
}

TQBX_DocWrapper::TQBX_DocWrapper(const char *path, bool readOnly, TQBX_DllWrapper *dll)
    : dll_(dll) {
    // dll is kept but not owned, so it must outlive this object, whose destructor closes the
    // document through it. A null path is passed on as an empty one.
    if (dll_ && dll_->qbx_open)
        handle_ =
            dll_->qbx_open(path ? path : "", readOnly ? 1 : 0, &QbxCallbacks::GetPasswdCallback);
    if (!handle_) {
        std::string msg = "Can't load the Quillmark document";
        if (path && *path) msg += std::string(" '") + path + "'";
        throw EMyLocaleException("", msg.c_str(), "TQBX_DocWrapper::TQBX_DocWrapper()", "", "");
    }
}

TQBX_DocWrapper::~TQBX_DocWrapper() {
    if (handle_ && dll_ && dll_->qbx_close) dll_->qbx_close(handle_);
}
