// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// One run of arbitrary bytes as a document through the C interface, shared by
// the libFuzzer target and by the test that replays fuzz/corpus/qbx. The bytes
// become a file that is opened read-only (passwords answered with a fixed
// text); every folder is walked, every file read and exported into a scratch
// folder and removed again. A document that opened is then also opened for
// writing, given a new file, compacted, purged and saved, and read once more.
//
// A damaged document may fail anywhere with a foundation error. What it must
// never cause is a crash, a sanitizer report, an error of another type escaping
// a non-trapping export, or an export reporting the unknown exception (a
// broken invariant inside the library): the last is returned as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "my_exception.h"
#include "qbx.h"

namespace QbxFuzz {

// The password of the seed documents and of their protected folders.
constexpr const char *kPassword = "fuzz";

inline const char *AnswerPassword(const char *, const char *, int) {
    return kPassword;
}

struct TResult {
    bool opened = false; // the read-only open gave a document
    int folders = 0;     // folders reached by their path
    int files = 0;       // files seen in those folders
    int exported = 0;    // files exported without an error
    std::string finding; // what the document must not have caused, or empty
};

namespace detail {

struct TChildren {
    std::vector<std::pair<bool, std::string>> list;
};

inline uint8_t CollectChild(int isFolder, const char *name, const char *hint, int32_t,
                            intptr_t user) {
    auto *children = reinterpret_cast<TChildren *>(user);
    children->list.emplace_back(isFolder != 0, name ? name : "");
    volatile size_t touch = strlen(hint ? hint : "");
    (void)touch;
    return 1;
}

inline uint8_t CountEntry(int, const char *name, const char *hint, int32_t, intptr_t user) {
    volatile size_t touch = strlen(name ? name : "") + strlen(hint ? hint : "");
    (void)touch;
    ++*reinterpret_cast<int *>(user);
    return 1;
}

inline bool WriteFile(const std::string &path, const void *data, size_t size) {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) break;
        p += n;
        size -= size_t(n);
    }
    ::close(fd);
    return size == 0;
}

} // namespace detail

class TRunner {
  public:
    // dir: an existing scratch folder of the caller's, used for every run.
    explicit TRunner(std::string dir) : dir_(std::move(dir)) {}

    TResult Run(const uint8_t *data, size_t size) {
        r_ = TResult();
        const std::string doc = dir_ + "/input.qmf";
        if (!detail::WriteFile(doc, data, size)) {
            r_.finding = "cannot write the input file";
            return r_;
        }
        ReadOnlyPass(doc);
        if (r_.opened) WritablePass(doc);
        ::unlink(doc.c_str());
        return r_;
    }

  private:
    static constexpr int kMaxFolders = 4096;

    // Records an unknown exception reported by the last export.
    void Note(const char *what) {
        if (r_.finding.empty() && strcmp(_error_getid(), ".UnknownException") == 0)
            r_.finding = std::string(what) + " reported an unknown exception";
    }

    // The non-trapping exports pass foundation errors to the caller.
    template <class F> static void Guarded(F &&f) {
        try {
            f();
        } catch (const EMyLocaleException &) {
        }
    }

    void ReadOnlyPass(const std::string &path) {
        QBX_DOC doc = qbx_open(path.c_str(), 1, AnswerPassword);
        Note("qbx_open");
        if (!doc) return;
        r_.opened = true;
        qbx_get_blockcount(doc);
        qbx_get_totalsize(doc);
        qbx_get_fragmentsize(doc);
        qbx_get_streamsize(doc);
        qbx_get_defpackmethod(doc);
        qbx_isencrypted(doc);
        Note("document statistics");

        int entries = 0;
        qbx_enum_entries(doc, "", detail::CountEntry, 1, reinterpret_cast<intptr_t>(&entries));
        Note("qbx_enum_entries recursive");

        std::vector<std::string> todo{""};
        int exports = 0;
        while (!todo.empty() && r_.folders < kMaxFolders) {
            const std::string folderPath = todo.back();
            todo.pop_back();
            QBX_ENTRY folder = qbx_get_folder(doc, folderPath.c_str(), 0);
            Note("qbx_get_folder");
            if (!folder) continue;
            ++r_.folders;
            qbx_get_hint(doc, folderPath.c_str());
            Note("qbx_get_hint");
            qbx_get_attr(doc, folderPath.c_str());
            Note("qbx_get_attr");
            Guarded([&] { qbx_get_filecount(doc, folderPath.c_str(), 0); });
            Guarded([&] { qbx_get_foldercount(doc, folderPath.c_str(), -1); });
            ReadEntry(folder);
            qbx_folder_getpwdhash(folder);
            qbx_folder_isencrypted(folder);
            qbx_get_encryptstate(doc, folderPath.c_str());
            Note("qbx_get_encryptstate");

            detail::TChildren children;
            qbx_enum_entries(doc, folderPath.c_str(), detail::CollectChild, 0,
                             reinterpret_cast<intptr_t>(&children));
            Note("qbx_enum_entries");
            for (const auto &[isFolder, name] : children.list) {
                // Such names cannot be addressed by a path (and an empty one
                // would name the folder itself again).
                if (name.empty() || name.find('\\') != std::string::npos) continue;
                const std::string full = folderPath.empty() ? name : folderPath + "\\" + name;
                if (isFolder) {
                    todo.push_back(full);
                    continue;
                }
                ++r_.files;
                QBX_ENTRY file = qbx_folder_getfile(folder, name.c_str(), 0);
                Note("qbx_folder_getfile");
                if (!file) continue;
                ReadEntry(file);
                qbx_file_getsize(file, 0);
                qbx_file_getsize(file, 1);
                Note("qbx_file_getsize");
                qbx_file_getpackmethod(file);
                qbx_file_getpacklevel(file);
                // Outside names are our own: a document's names never reach the file system.
                const std::string out = dir_ + "/export-" + std::to_string(exports++);
                if (qbx_export_file(doc, full.c_str(), out.c_str()) >= 0) ++r_.exported;
                Note("qbx_export_file");
                ::unlink(out.c_str());
            }
        }
        if (!qbx_close(doc) && r_.finding.empty()) r_.finding = "qbx_close failed";
    }

    void ReadEntry(QBX_ENTRY e) {
        TEntryTime created = qbx_entry_gettime(e, 0);
        TEntryTime modified = qbx_entry_gettime(e, 1);
        _qbx_comparetime(&created, &modified);
        volatile size_t touch = strlen(qbx_entry_getname(e)) + strlen(qbx_entry_gethint(e));
        (void)touch;
        qbx_entry_getattr(e);
        qbx_entry_getappattr(e);
        qbx_entry_getindex(e);
        qbx_entry_getowner(e);
        qbx_entry_getextra(e, 0);
        Note("qbx_entry_getextra");
    }

    void WritablePass(const std::string &path) {
        QBX_DOC doc = qbx_open(path.c_str(), 0, AnswerPassword);
        Note("qbx_open writable");
        if (!doc) return;
        const std::string added = dir_ + "/added.txt";
        static const char kAdded[] = "a file added to a damaged document, then compacted";
        const int32_t addedSize = int32_t(sizeof kAdded - 1);
        detail::WriteFile(added, kAdded, size_t(addedSize));
        bool ok = qbx_import_file(doc, "fuzz-added", added.c_str()) >= 0;
        Note("qbx_import_file");
        ::unlink(added.c_str());
        ok = qbx_purge(doc, 1) && ok;
        Note("qbx_purge");
        ok = qbx_save(doc) && ok;
        Note("qbx_save");
        ok = qbx_optimizeforsize(doc, nullptr, 0) >= 0 && ok;
        Note("qbx_optimizeforsize");
        ok = qbx_save(doc) && ok;
        Note("qbx_save after optimizing");
        // An encrypted document's key wrapped anew (the same password, the
        // cheapest derivation): the header and key record rewritten.
        if (qbx_isencrypted(doc)) {
            ok = qbx_set_encryptpasswd(doc, kPassword, 1, 8) && ok;
            Note("qbx_set_encryptpasswd");
        }
        // The locked branches at the top entered with the fixed password, and
        // those it opens given their key wrapped anew, written by a save.
        detail::TChildren top;
        qbx_enum_entries(doc, "", detail::CollectChild, 0, reinterpret_cast<intptr_t>(&top));
        bool rewrapped = false;
        for (const auto &[isFolder, name] : top.list) {
            if (!isFolder || name.empty() || name.find('\\') != std::string::npos) continue;
            if (qbx_get_encryptstate(doc, name.c_str()) != 2) continue;
            QBX_ENTRY branch = qbx_get_folder(doc, name.c_str(), 0);
            Note("qbx_get_folder of a locked branch");
            if (branch && qbx_folder_set_encryptpasswd(branch, kPassword, 1, 8)) rewrapped = true;
            Note("qbx_folder_set_encryptpasswd");
        }
        if (rewrapped) {
            ok = qbx_save(doc) && ok;
            Note("qbx_save after a branch's new key record");
        }
        if (!qbx_close(doc) && r_.finding.empty()) r_.finding = "qbx_close writable failed";

        doc = qbx_open(path.c_str(), 1, AnswerPassword);
        Note("qbx_open after saving");
        if (!doc) {
            if (ok && r_.finding.empty())
                r_.finding = "a document saved without error does not open";
            return;
        }
        int entries = 0;
        qbx_enum_entries(doc, "", detail::CountEntry, 1, reinterpret_cast<intptr_t>(&entries));
        Note("qbx_enum_entries after saving");
        // What was stored and saved without an error must come back unchanged.
        const std::string out = dir_ + "/export-added";
        const int32_t got = qbx_export_file(doc, "fuzz-added", out.c_str());
        Note("qbx_export_file after saving");
        if (ok && r_.finding.empty()) {
            char back[sizeof kAdded] = {};
            int fd = ::open(out.c_str(), O_RDONLY);
            const ssize_t n = fd >= 0 ? ::read(fd, back, sizeof back) : -1;
            if (fd >= 0) ::close(fd);
            if (got != addedSize || n != addedSize || memcmp(back, kAdded, size_t(addedSize)) != 0)
                r_.finding = std::string("the added file came back wrong (") + _error_getid() + ")";
        }
        ::unlink(out.c_str());
        qbx_close(doc);
    }

    std::string dir_;
    TResult r_;
};

} // namespace QbxFuzz
