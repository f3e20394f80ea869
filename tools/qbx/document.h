// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The document a command works on, lookups that tell "missing" from "failed",
// the walk over a folder's children, and private temporary files.
#pragma once

#include <string>
#include <vector>

#include "qbx.h"

namespace qbxtool {

// An open document, closed (without saving) when dropped.
class Document {
  public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();

    // Opens path read-only or writable; returns an exit code (kExitOk on success).
    int Open(const std::string &path, bool writable);
    // Writes the changes (qbx_save); returns an exit code.
    int Save();
    QBX_DOC Handle() const { return handle_; }
    const std::string &Path() const { return path_; }

  private:
    QBX_DOC handle_ = nullptr;
    std::string path_;
};

// The entry at a path: a file first, then a folder (the order of the library's
// own removal).
struct Found {
    QBX_ENTRY entry = nullptr;
    bool isFolder = false;
};
// Returns kExitOk with out.entry null when nothing is there, else the exit
// code of the reported failure (wrong or cancelled password).
int FindEntry(QBX_DOC doc, const std::string &docPath, bool files, bool folders, Found &out);
// The same as FindEntry, but a missing entry is reported as an error too.
int RequireEntry(QBX_DOC doc, const std::string &docPath, bool files, bool folders, Found &out);

struct Child {
    bool isFolder;
    std::string name, hint;
    int32_t attr;
};
// The children of the folder at docPath in the library's order (files, then
// folders); no password is asked. Returns an exit code.
int ListChildren(QBX_DOC doc, const std::string &docPath, std::vector<Child> &out);

inline bool IsRecycled(int32_t attr) {
    return (attr & QBX_ATTR_REMOVED) != 0;
}

// A read-write file without a name in $TMPDIR or /tmp (O_TMPFILE; where the
// file system has none, a private file unlinked at once): a killed run leaves
// nothing of it behind. Its descriptor, or -1 (reported).
int UnnamedTempFile();

// Size of an outside file, -1 when it cannot be read.
long long OutsideFileSize(const std::string &path);
// True when both paths name one existing file (links followed).
bool SameFile(const std::string &a, const std::string &b);

} // namespace qbxtool
