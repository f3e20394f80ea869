// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Writes the seed documents of the qbx_open_fuzz target into a folder:
//
//   qbx_make_seeds fuzz/corpus/qbx
//
// Small valid documents that between them hold every pack method, nested and
// removed entries, extras, an idle block, a locked document, a document and
// folder protected by the fuzz target's fixed password, documents encrypted
// with it, and encrypted branches: under it (the target opens them) and under
// another password (they stay locked in the target's walk).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qbx.h"
#include "qbx_fuzz_one.h"

namespace {

// Set from argv[1] before the first Create, because Create and Import build their outside paths
// from it. The folder must already exist: opening an output stream does not make one.
std::string g_dir;
int g_failures = 0;

// A failure is counted and the run goes on, so one run reports every failed step it reaches.
void Check(bool ok, const char *what) {
    if (ok) return;
    ++g_failures;
    fprintf(stderr, "failed: %s (%s)\n", what, _error_getid());
}

// Each line ends in the length so far modulo 13, so "zlib" gives "zlib 0", "zlib 7", "zlib 1". The
// final resize cuts the last line to reach exactly n bytes.
std::string Text(size_t n, const char *word) {
    std::string s;
    while (s.size() < n)
        s += std::string(word) + " " + std::to_string(s.size() % 13) + "\n";
    s.resize(n);
    return s;
}

void Import(QBX_DOC doc, const char *path, const std::string &bytes) {
    const std::string outside = g_dir + "/.seed-input";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import reads it.
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << bytes;
    Check(qbx_import_file(doc, path, outside.c_str()) >= 0, path);
    std::remove(outside.c_str());
}

QBX_DOC Create(const char *name) {
    const std::string path = g_dir + "/" + name;
    // Leaves an empty file, so a repeated run does not build on the previous seed.
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    QBX_DOC doc = qbx_open(path.c_str(), 0, nullptr);
    Check(doc != nullptr, name);
    // Stops here because the callers use the handle without testing it.
    if (!doc) exit(1);
    return doc;
}

void Finish(QBX_DOC doc) {
    Check(qbx_save(doc), "save");
    Check(qbx_close(doc), "close");
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_dir = argv[1];

    Finish(Create("seed-empty.qmf"));

    QBX_DOC doc = Create("seed-tree.qmf");
    Import(doc, "readme.txt", Text(200, "zlib"));
    qbx_set_defpackmethod(doc, QBX_PACK_NONE);
    Import(doc, "raw.bin", std::string("\x00\x01\x02\xff raw bytes \x7f", 16));
    qbx_set_defpackmethod(doc, QBX_PACK_LZ_QUORVID);
    Import(doc, "Notes\\lz.txt", Text(300, "quorvid"));
    qbx_set_defpackmethod(doc, QBX_PACK_ZLIB);
    Import(doc, "Notes\\Deep\\Deeper\\leaf.txt", "leaf");
    Import(doc, "Notes\\old.txt", "old");
    Check(qbx_mark_removed(doc, "Notes\\old.txt"), "mark removed");
    Check(qbx_get_file(doc, "Notes\\empty", 1) != nullptr, "empty file");
    QBX_ENTRY notes = qbx_get_folder(doc, "Notes", 0);
    Check(qbx_entry_sethint(notes, "notes hint"), "hint");
    Check(qbx_entry_setappattr(notes, 3), "appattr");
    Check(qbx_entry_addextra(notes, 42) && qbx_entry_addextra(notes, -7), "extras");
    Check(qbx_get_folder(doc, "Removed folder\\inner", 1) != nullptr, "folder");
    Check(qbx_mark_removed(doc, "Removed folder"), "mark folder removed");
    Finish(doc);

    doc = Create("seed-fragmented.qmf");
    qbx_set_defpackmethod(doc, QBX_PACK_NONE);
    Import(doc, "one", Text(300, "one"));
    Import(doc, "two", Text(300, "two"));
    Import(doc, "three", Text(300, "three"));
    Check(qbx_save(doc), "save");
    Check(qbx_mark_removed(doc, "two"), "remove two");
    Check(qbx_purge(doc, 1), "purge");
    Finish(doc);

    doc = Create("seed-protected.qmf");
    Import(doc, "Locked\\secret.txt", Text(100, "secret"));
    Import(doc, "Open\\plain.txt", Text(100, "plain"));
    Check(qbx_set_folderpasswd(doc, "Locked", QbxFuzz::kPassword), "folder password");
    Check(qbx_set_passwd(doc, QbxFuzz::kPassword), "document password");
    Finish(doc);

    // Encrypted under the fixed password at the cheapest key derivation, so
    // that a run spends its time in the library, not in the derivation.
    doc = Create("seed-encrypted.qmf");
    Import(doc, "readme.txt", Text(200, "zlib"));
    qbx_set_defpackmethod(doc, QBX_PACK_NONE);
    Import(doc, "Notes\\raw.bin", std::string("\x00\x01\x02\xff raw bytes \x7f", 16));
    qbx_set_defpackmethod(doc, QBX_PACK_LZ_QUORVID);
    Import(doc, "Notes\\lz.txt", Text(300, "quorvid"));
    Import(doc, "Notes\\old.txt", "old");
    Check(qbx_mark_removed(doc, "Notes\\old.txt"), "mark removed");
    Check(qbx_get_file(doc, "Notes\\empty", 1) != nullptr, "empty file");
    Check(qbx_entry_sethint(qbx_get_folder(doc, "Notes", 0), "notes hint"), "hint");
    Check(qbx_entry_addextra(qbx_get_folder(doc, "Notes", 0), 42), "extra");
    Import(doc, "Locked\\secret.txt", Text(100, "secret"));
    Check(qbx_set_folderpasswd(doc, "Locked", QbxFuzz::kPassword), "folder password");
    Check(qbx_encrypt(doc, QbxFuzz::kPassword, 1, 8) >= 0, "encrypt");
    Check(qbx_isencrypted(doc), "encrypted");
    Check(qbx_close(doc), "close");

    doc = Create("seed-encrypted-locked.qmf");
    Import(doc, "kept.txt", Text(80, "locked"));
    Check(qbx_encrypt(doc, QbxFuzz::kPassword, 1, 8) >= 0, "encrypt");
    Check(qbx_lock(doc, QbxFuzz::kPassword), "lock");
    Check(qbx_close(doc), "close");

    // A plain document with encrypted branches: one the target opens, holding
    // every pack method, a hint, an extra, a removed file and a branch of its
    // own, and one it cannot open.
    doc = Create("seed-encrypted-branch.qmf");
    Import(doc, "Open\\plain.txt", Text(100, "plain"));
    Import(doc, "Bank\\readme.txt", Text(200, "zlib"));
    qbx_set_defpackmethod(doc, QBX_PACK_NONE);
    Import(doc, "Bank\\raw.bin", std::string("\x00\x01\x02\xff raw bytes \x7f", 16));
    qbx_set_defpackmethod(doc, QBX_PACK_LZ_QUORVID);
    Import(doc, "Bank\\Cards\\lz.txt", Text(300, "quorvid"));
    Import(doc, "Bank\\old.txt", "old");
    Check(qbx_mark_removed(doc, "Bank\\old.txt"), "mark removed");
    Check(qbx_entry_sethint(qbx_get_folder(doc, "Bank\\Cards", 0), "cards hint"), "hint");
    Check(qbx_entry_addextra(qbx_get_folder(doc, "Bank\\Cards", 0), 42), "extra");
    Import(doc, "Bank\\Vault\\inner.txt", Text(60, "inner"));
    Import(doc, "Other\\kept.txt", Text(80, "other"));
    Check(qbx_folder_encrypt(qbx_get_folder(doc, "Bank\\Vault", 0), QbxFuzz::kPassword, 1, 8) >= 0,
          "encrypt the inner branch");
    Check(qbx_folder_encrypt(qbx_get_folder(doc, "Bank", 0), QbxFuzz::kPassword, 1, 8) >= 0,
          "encrypt the branch");
    Check(qbx_folder_encrypt(qbx_get_folder(doc, "Other", 0), "not the fuzz password", 1, 8) >= 0,
          "encrypt the other branch");
    Check(qbx_close(doc), "close");

    // The same in an encrypted document.
    doc = Create("seed-encrypted-doc-branch.qmf");
    Import(doc, "Open\\plain.txt", Text(100, "plain"));
    Import(doc, "Bank\\readme.txt", Text(200, "zlib"));
    Import(doc, "Other\\kept.txt", Text(80, "other"));
    Check(qbx_encrypt(doc, QbxFuzz::kPassword, 1, 8) >= 0, "encrypt");
    Check(qbx_folder_encrypt(qbx_get_folder(doc, "Bank", 0), QbxFuzz::kPassword, 1, 8) >= 0,
          "encrypt the branch");
    Check(qbx_folder_encrypt(qbx_get_folder(doc, "Other", 0), "not the fuzz password", 1, 8) >= 0,
          "encrypt the other branch");
    Check(qbx_close(doc), "close");

    doc = Create("seed-locked.qmf");
    Import(doc, "kept.txt", Text(80, "locked"));
    Check(qbx_lock(doc, QbxFuzz::kPassword), "lock");
    Check(qbx_close(doc), "close");

    return g_failures ? 1 : 0;
}
