// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Document handling shared by the commands.
#include "document.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "output.h"
#include "password.h"

namespace qbxtool {

// The handle is null when Open was not called or failed, and there is nothing to close then.
// Passwords are wiped here as well as in Open, since later lookups can prompt again.
Document::~Document() {
    if (handle_) qbx_close(handle_);
    WipePasswords();
}

// Call it once per object: a second call would replace handle_ without closing the first. The
// library's flag is the reverse of writable, 0 for writing and 1 for read-only. If the integrity
// setting fails, the handle stays set and the destructor closes it.
int Document::Open(const std::string &path, bool writable) {
    path_ = path;
    handle_ = qbx_open(path.c_str(), writable ? 0 : 1, AskPassword);
    // Placed before the result is tested, so the passwords are wiped after a failed opening too.
    WipePasswords();
    if (!handle_) return ReportLibraryError("cannot open " + Printable(path));
    // Reading must always verify the stored checksums.
    if (!qbx_set_integritycheck(handle_, 1)) return ReportLibraryError("integrity check");
    return kExitOk;
}

int Document::Save() {
    if (!qbx_save(handle_)) return ReportLibraryError("cannot save " + Printable(path_));
    return kExitOk;
}

// With both kinds allowed, a file hides a folder of the same path. A failed file lookup returns at
// once, without trying the folder.
int FindEntry(QBX_DOC doc, const std::string &docPath, bool files, bool folders, Found &out) {
    out = Found{};
    // The lookups answer null both for "missing" and for a cancelled prompt;
    // the callback's own flag tells them apart.
    ClearPasswordCancelled();
    // The empty path is the root, which can only be a folder.
    if (files && !docPath.empty()) {
        out.entry = qbx_get_file(doc, docPath.c_str(), 0);
        if (!out.entry && (*_error_getid() || PasswordCancelled()))
            return ReportLibraryError("cannot look up " + ShowPath(docPath));
        if (out.entry) return kExitOk;
    }
    if (folders) {
        out.entry = qbx_get_folder(doc, docPath.c_str(), 0);
        if (!out.entry && (*_error_getid() || PasswordCancelled()))
            return ReportLibraryError("cannot look up " + ShowPath(docPath));
        out.isFolder = out.entry != nullptr;
    }
    return kExitOk;
}

int RequireEntry(QBX_DOC doc, const std::string &docPath, bool files, bool folders, Found &out) {
    // Passes the exit code on unchanged, so a cancelled password stays 4 and does not become "no
    // file".
    if (int rc = FindEntry(doc, docPath, files, folders, out)) return rc;
    if (out.entry) return kExitOk;
    const char *what = files && folders ? "file or folder" : files ? "file" : "folder";
    return ReportError(std::string("no ") + what + " " + ShowPath(docPath));
}

namespace {
// The user value carries the address of ListChildren's vector. Null texts become empty ones, as a
// std::string must not be built from null.
uint8_t CollectChild(int isFolder, const char *name, const char *hint, int32_t attr,
                     intptr_t user) {
    auto *out = reinterpret_cast<std::vector<Child> *>(user);
    out->push_back(Child{isFolder != 0, name ? name : "", hint ? hint : "", attr});
    return 1;
}
} // namespace

// After a failure, out may already hold some of the children.
int ListChildren(QBX_DOC doc, const std::string &docPath, std::vector<Child> &out) {
    out.clear();
    if (!qbx_enum_entries(doc, docPath.c_str(), CollectChild, 0, reinterpret_cast<intptr_t>(&out)))
        return ReportLibraryError("cannot list " + ShowPath(docPath));
    return kExitOk;
}

int UnnamedTempFile() {
    std::string base = "/tmp";
    struct stat st;
    // An unset, empty or unusable TMPDIR falls back to /tmp.
    if (const char *t = getenv("TMPDIR"); t && *t && stat(t, &st) == 0 && S_ISDIR(st.st_mode))
        base = t;
    int fd = -1;
#ifdef O_TMPFILE
    do {
        fd = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
#endif
    // Also reached when the first open failed. The name is removed only after mkostemp has filled
    // it in; the open descriptor keeps the file alive until the caller closes it.
    if (fd < 0) {
        std::string pattern = base + "/qbx-XXXXXX";
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) unlink(pattern.c_str());
    }
    if (fd < 0) ReportError("cannot create a temporary file in " + base + ": " + strerror(errno));
    return fd;
}

// Compares device and inode, so different spellings and hard links match. A path that does not
// exist matches nothing.
bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

long long OutsideFileSize(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

} // namespace qbxtool
