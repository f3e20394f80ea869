// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Commands that read a document: info, ls, tree, cat, get.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "document.h"
#include "output.h"
#include "password.h"

namespace qbxtool {

namespace {

struct Counts {
    int folders = 0, files = 0, recycledFolders = 0, recycledFiles = 0;
};

uint8_t CountEntry(int isFolder, const char *, const char *, int32_t attr, intptr_t user) {
    auto *c = reinterpret_cast<Counts *>(user);
    (isFolder ? c->folders : c->files)++;
    if (IsRecycled(attr)) (isFolder ? c->recycledFolders : c->recycledFiles)++;
    return 1;
}

// A read-only open reports the library's built-in defaults (ZLIB, 6) whatever
// the document holds, so the two values are read from the saved header: the
// int32 fields at offsets 17 and 21 behind the id 20010101. False for a new
// (128 bytes or shorter) or unreadable file.
bool ReadSavedPackDefaults(const std::string &path, int32_t &method, int32_t &level) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char h[129];
    size_t n = fread(h, 1, sizeof h, f);
    fclose(f);
    auto i32 = [&](int at) {
        return int32_t(uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
                       uint32_t(h[at + 3]) << 24);
    };
    if (n <= 128 || i32(0) != 20010101) return false;
    method = i32(17);
    level = i32(21);
    return true;
}

std::string Yes(bool b) {
    return b ? "yes" : "no";
}

// One ls -l line. file is null for a folder (its details would need its
// password).
void PrintLong(const Child &c, QBX_ENTRY file) {
    std::string name = Printable(c.name) + (c.isFolder ? "/" : "");
    std::string hint = c.hint.empty() ? "" : "  \"" + Printable(c.hint) + "\"";
    if (!file) {
        printf("%c %08x %10s %10s %-14s %-19s %s%s\n", c.isFolder ? 'd' : '-', unsigned(c.attr),
               "-", "-", "-", "-", name.c_str(), hint.c_str());
        return;
    }
    printf("- %08x %10d %10d %-14s %-19s %s%s\n", unsigned(c.attr), qbx_file_getsize(file, 0),
           qbx_file_getsize(file, 1), _get_packname(qbx_file_getpackmethod(file)),
           FormatTime(qbx_entry_gettime(file, 1)).c_str(), name.c_str(), hint.c_str());
}

// Folders first, each kind in document order.
std::vector<Child> FoldersFirst(std::vector<Child> children, bool all) {
    std::vector<Child> out;
    for (int pass = 0; pass < 2; ++pass)
        for (Child &c : children)
            if (c.isFolder == (pass == 0) && (all || !IsRecycled(c.attr))) out.push_back(c);
    return out;
}

// Copies the whole of fd to standard output.
int CopyToStdout(int fd) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return ReportError(std::string("cannot read the exported content: ") + strerror(errno));
        if (n == 0) return kExitOk;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(STDOUT_FILENO, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EPIPE) return kExitFailed; // the reader has gone
            if (w < 0)
                return ReportError(std::string("cannot write to standard output: ") +
                                   strerror(errno));
            done += w;
        }
    }
}

struct PieceWriter {
    int fd;
    int error; // errno of a failed write, else 0
};

// One piece of a stored file into the writer's file; stops at a failed write.
uint8_t WritePiece(const void *data, int32_t size, intptr_t user) {
    auto *w = reinterpret_cast<PieceWriter *>(user);
    const char *p = static_cast<const char *>(data);
    for (int32_t done = 0; done < size;) {
        ssize_t n = write(w->fd, p + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            w->error = errno;
            return 0;
        }
        done += int32_t(n);
    }
    return 1;
}

// A stored name usable as one file name in the current folder.
bool PlainFileName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The encrypted branches of the document, with their state (1 open, 2 locked),
// found without asking any password: the folders are listed, not entered.
int EncryptedBranches(QBX_DOC doc, std::vector<std::pair<std::string, int32_t>> &out) {
    std::vector<std::string> todo{""};
    while (!todo.empty()) {
        const std::string folder = todo.back();
        todo.pop_back();
        std::vector<Child> children;
        if (int rc = ListChildren(doc, folder, children)) return rc;
        std::vector<std::string> subfolders;
        for (const Child &c : children) {
            // A name with a backslash cannot be addressed by path.
            if (!c.isFolder || c.name.find('\\') != std::string::npos) continue;
            const std::string path = JoinDocPath(folder, c.name);
            const int32_t state = qbx_get_encryptstate(doc, path.c_str());
            if (state > 0) out.emplace_back(path, state);
            if (state != 2) subfolders.push_back(path);
        }
        todo.insert(todo.end(), subfolders.rbegin(), subfolders.rend());
    }
    return kExitOk;
}

} // namespace

int RunInfo(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    QBX_DOC h = doc.Handle();
    int32_t size = qbx_get_streamsize(h), blocks = qbx_get_blockcount(h);
    int32_t total = qbx_get_totalsize(h), idle = qbx_get_fragmentsize(h);
    if (size < 0 || blocks < 0 || total < 0 || idle < 0)
        return ReportLibraryError("cannot read the statistics");
    int32_t method = qbx_get_defpackmethod(h), level = qbx_get_defpacklevel(h);
    ReadSavedPackDefaults(doc.Path(), method, level);
    Counts counts;
    if (!qbx_enum_entries(h, "", CountEntry, 1, reinterpret_cast<intptr_t>(&counts)))
        return ReportLibraryError("cannot count the entries");
    std::vector<std::pair<std::string, int32_t>> branches;
    if (int rc = EncryptedBranches(h, branches)) return rc;

    printf("document:      %s\n", Printable(doc.Path()).c_str());
    printf("file size:     %d bytes\n", size);
    printf("blocks:        %d (%d bytes, %d bytes idle)\n", blocks, total, idle);
    printf("default pack:  %s, level %d\n", _get_packname(method), level);
    const bool encrypted = qbx_isencrypted(h) != 0;
    printf("password:      %s\n", Yes(encrypted || qbx_get_pwdhash(h) != 0).c_str());
    printf("encrypted:     %s\n", Yes(encrypted).c_str());
    printf("locked:        %s\n", Yes(qbx_islocked(h)).c_str());
    for (const auto &[path, state] : branches)
        printf("branch:        %s encrypted, %s\n", ShowFolder(path).c_str(),
               state == 2 ? "locked" : "open");
    printf("folders:       %d (%d in the recycle bin)\n", counts.folders, counts.recycledFolders);
    printf("files:         %d (%d in the recycle bin)\n", counts.files, counts.recycledFiles);
    return kExitOk;
}

int RunLs(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    std::string path = DocPath(args.positional.size() > 1 ? args.positional[1] : "");
    bool longForm = args.Has("long"), all = args.Has("all");
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, !path.empty(), true, at)) return rc;
    if (!at.isFolder) {
        std::string name = qbx_entry_getname(at.entry);
        Child c{false, name, qbx_entry_gethint(at.entry), qbx_entry_getattr(at.entry)};
        if (longForm)
            PrintLong(c, at.entry);
        else
            printf("%s\n", Printable(name).c_str());
        return kExitOk;
    }
    std::vector<Child> children;
    if (int rc = ListChildren(doc.Handle(), path, children)) return rc;
    for (const Child &c : FoldersFirst(children, all)) {
        if (longForm)
            PrintLong(c, c.isFolder ? nullptr : qbx_folder_getfile(at.entry, c.name.c_str(), 0));
        else
            printf("%s%s\n", Printable(c.name).c_str(), c.isFolder ? "/" : "");
    }
    return kExitOk;
}

int RunTree(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    std::string path = DocPath(args.positional.size() > 1 ? args.positional[1] : "");
    bool all = args.Has("all");
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, false, true, at)) return rc;
    printf("%s\n", ShowFolder(path).c_str());

    // Depth first with an explicit stack: a document's nesting is not ours to
    // trust with the call stack.
    struct Item {
        Child child;
        std::string folderPath; // of the folder holding child
        int depth;
    };
    std::vector<Item> stack;
    auto pushChildren = [&](const std::string &folder, int depth) {
        std::vector<Child> children;
        if (int rc = ListChildren(doc.Handle(), folder, children)) return rc;
        std::vector<Child> shown = FoldersFirst(children, all);
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            stack.push_back(Item{*it, folder, depth});
        return int(kExitOk);
    };
    if (int rc = pushChildren(path, 1)) return rc;
    bool cancelled = false, refused = false;
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        const Child &c = item.child;
        // A name with a backslash cannot be addressed by path; its content is
        // not listed.
        bool enter = c.isFolder && c.name.find('\\') == std::string::npos;
        std::string note;
        const std::string folder = enter ? JoinDocPath(item.folderPath, c.name) : std::string();
        if (enter) {
            // Entered as ls enters it: a protected branch is listed only with
            // its password, and its line says why it is not.
            ClearPasswordCancelled();
            const bool locked = qbx_get_encryptstate(doc.Handle(), folder.c_str()) == 2;
            if (!qbx_get_folder(doc.Handle(), folder.c_str(), 0)) {
                enter = false;
                if (PasswordCancelled()) {
                    cancelled = true;
                    note = locked ? "  [encrypted: not listed, password not given]"
                                  : "  [password-protected: not listed, password not given]";
                } else {
                    refused = true;
                    note = std::string("  [not listed: ") +
                           (*_error_getid() ? Printable(_error_getid()) : "cannot be entered") +
                           "]";
                }
            }
        }
        printf("%*s%s%s%s%s\n", item.depth * 2, "", Printable(c.name).c_str(),
               c.isFolder ? "/" : "",
               c.hint.empty() ? "" : ("  \"" + Printable(c.hint) + "\"").c_str(), note.c_str());
        if (enter)
            if (int rc = pushChildren(folder, item.depth + 1)) return rc;
    }
    if (cancelled) return kExitCancelled;
    return refused ? kExitFailed : kExitOk;
}

int RunCat(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, false, at)) return rc;
    // The content passes through a file without a name, so nothing of it is
    // left when the run is killed, and a damaged entry prints nothing.
    int fd = UnnamedTempFile();
    if (fd < 0) return kExitFailed;
    PieceWriter out{fd, 0};
    int32_t n = qbx_file_read(at.entry, WritePiece, reinterpret_cast<intptr_t>(&out));
    if (out.error) {
        close(fd);
        return ReportError(std::string("cannot write the temporary file: ") + strerror(out.error));
    }
    if (n < 0 && *_error_getid()) {
        close(fd);
        return ReportLibraryError("cannot read " + ShowPath(path));
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return ReportError(std::string("cannot read the temporary file: ") + strerror(errno));
    }
    int rc = CopyToStdout(fd);
    close(fd);
    return rc;
}

int RunGet(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, false, at)) return rc;
    std::string out;
    if (args.positional.size() > 2) {
        out = args.positional[2];
    } else {
        out = qbx_entry_getname(at.entry);
        if (!PlainFileName(out))
            return ReportError("the stored name \"" + Printable(out) +
                               "\" is not a usable file name here; give OUTFILE");
    }
    // The export empties its target first: never the document itself.
    if (SameFile(out, doc.Path())) return ReportError(Printable(out) + " is the document itself");
    struct stat st;
    if (!args.Has("force") && lstat(out.c_str(), &st) == 0)
        return ReportError(Printable(out) + " exists (use --force to replace it)");
    int32_t n = qbx_file_exportto(at.entry, out.c_str());
    if (n < 0 && *_error_getid()) return ReportLibraryError("cannot export " + ShowPath(path));
    printf("%s -> %s (%lld bytes)\n", ShowPath(path).c_str(), Printable(out).c_str(),
           OutsideFileSize(out));
    return kExitOk;
}

} // namespace qbxtool
