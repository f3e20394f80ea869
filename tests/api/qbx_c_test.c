// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
/* The public header used from plain C: every listed export is declared for C
 * and links; make a document with a folder and a file, save it, open it again
 * and read the names and the content back. */
#define _POSIX_C_SOURCE 200809L

#include "qbx.h"
#include "qbx_export_list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Taking each address needs a C declaration in qbx.h and a definition in the
 * library. */
typedef void (*any_function)(void);
// The exports have different signatures, so each address is cast to one common pointer type. The
// pointers are stored and not called through that type. The comma after each name lets the list
// expand straight into the initializer.
#define QBX_ADDRESS(name) (any_function) name,
static const any_function exports[] = {QBX_EXPORT_LIST(QBX_ADDRESS)};
#undef QBX_ADDRESS
// Compares the number of addresses in the array with the constant, so a name added to the list
// without raising the count stops the compile.
_Static_assert(sizeof exports / sizeof exports[0] == QBX_EXPORT_COUNT,
               "QBX_EXPORT_COUNT counts the list");

static int passed = 0;
static int failed = 0;

// A failed check is counted and the run goes on, so code that needs a handle afterwards has to
// test it itself. The id printed is the one the library holds once the condition has been
// evaluated.
static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "FAILED: %s (error id '%s')\n", what, _error_getid());
    }
}

// Gives 1 when every byte was taken and the close succeeded, since buffered bytes may fail to
// reach the disk until fclose. The close stands first in the condition, so the file is closed
// after a short write too. With n 0 it leaves an empty file.
static int write_file(const char *path, const char *bytes, size_t n) {
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    size_t put = fwrite(bytes, 1, n, f);
    return fclose(f) == 0 && put == n;
}

// Gives the number of bytes read, at most size, or -1 when the file cannot be opened. No
// terminating zero is added, so callers compare by length.
static long read_file(const char *path, char *buffer, size_t size) {
    FILE *f = fopen(path, "rb");
    if (!f) return -1;
    size_t got = fread(buffer, 1, size, f);
    fclose(f);
    return (long)got;
}

// Kind 1 gets the document's password and kind 0 the branch's; any other kind gets NULL. The
// answers are string literals, so the pointers stay valid after the return.
static const char *answer_password(const char *name, const char *caption, int kind) {
    (void)name;
    (void)caption;
    return kind == 1 ? "from C" : kind == 0 ? "branch from C" : NULL;
}

// Folders add 10 and files 1, so one total tells both counts. Its address also serves as the user
// value of the enumeration.
static int names_seen = 0;
static qbx_bool count_entry(int isFolder, const char *name, const char *hint, int32_t attr,
                            intptr_t user) {
    (void)hint;
    (void)attr;
    // A user value that did not come through the callback unchanged, or an empty name, adds
    // nothing, and the expected 11 is then missed.
    if (user == (intptr_t)&names_seen && name && name[0]) names_seen += isFolder ? 10 : 1;
    return 1;
}

int main(void) {
    // mkdtemp writes the final name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qm-ctest-XXXXXX";
    char doc_path[64], in_path[64], out_path[64];
    // The text is 16 characters and sizeof counts 17 with the terminating zero, hence the "sizeof
    // content - 1" in every size check.
    const char content[] = "plain C content\n";
    char back[64];
    QBX_DOC doc;
    QBX_ENTRY folder, file;

    (void)exports;
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    snprintf(doc_path, sizeof doc_path, "%s/doc.qmf", dir);
    snprintf(in_path, sizeof in_path, "%s/in.txt", dir);
    snprintf(out_path, sizeof out_path, "%s/out.txt", dir);

    check(_get_version() >= QBX_VERSION, "_get_version");
    check(strcmp(_get_packname(QBX_PACK_LZ_QUORVID), "LZ_QUORVID 0.1") == 0, "_get_packname");

    // The document starts as an existing file of zero bytes, which the qbx_open below turns into a
    // new document.
    check(write_file(doc_path, "", 0) && write_file(in_path, content, sizeof content - 1),
          "outside files");
    doc = qbx_open(doc_path, 0, NULL);
    check(doc != NULL, "qbx_open new");
    if (doc) {
        // The last argument 1 creates the folder when it is missing; with 0 the call just looks it
        // up.
        folder = qbx_get_folder(doc, "Letters", 1);
        check(folder != NULL, "qbx_get_folder create");
        check(qbx_entry_sethint(folder, "from C") == 1, "qbx_entry_sethint");
        check(qbx_import_file(doc, "Letters\\note.txt", in_path) > 0, "qbx_import_file");
        // Asked before the save, while the new folder, its hint and the import are still unsaved.
        check(qbx_ismodified(doc) == 1, "qbx_ismodified");
        check(qbx_save(doc) == 1, "qbx_save");
        check(qbx_close(doc) == 1, "qbx_close");
    }

    // The first handle is closed, so what is read below comes from the file. The 1 opens it
    // read-only, which the refusal further down depends on.
    doc = qbx_open(doc_path, 1, NULL);
    check(doc != NULL, "qbx_open again");
    if (doc) {
        TEntryTime t;
        // Looked up in lower case on purpose: the folder is found all the same, and its name comes
        // back as it was stored.
        folder = qbx_get_folder(doc, "letters", 0);
        check(folder != NULL && strcmp(qbx_entry_getname(folder), "Letters") == 0, "folder name");
        check(strcmp(qbx_get_hint(doc, "Letters"), "from C") == 0, "folder hint");
        file = qbx_folder_getfile(folder, "NOTE.TXT", 0);
        check(file != NULL && strcmp(qbx_entry_getname(file), "note.txt") == 0, "file name");
        check(qbx_entry_getowner(file) == folder, "file owner");
        check(qbx_file_getsize(file, 0) == (int32_t)(sizeof content - 1), "file size");
        check(qbx_export_file(doc, "Letters\\note.txt", out_path) == (int32_t)(sizeof content - 1),
              "qbx_export_file");
        // Cleared so that memcmp cannot match bytes that were not read from the file.
        memset(back, 0, sizeof back);
        check(read_file(out_path, back, sizeof back) == (long)(sizeof content - 1) &&
                  memcmp(back, content, sizeof content - 1) == 0,
              "exported content");
        t = qbx_entry_gettime(file, 0);
        check(t.wYear >= 2024 && t.wMonth >= 1 && t.wMonth <= 12, "qbx_entry_gettime");
        check(_qbx_comparetime(&t, &t) == 0, "_qbx_comparetime");
        // "Letters" gives 10 and the note inside it 1, so 11 shows that the enumeration also went
        // down into the folder. The count is read after the call because && evaluates from left to
        // right.
        check(qbx_enum_entries(doc, "", count_entry, 1, (intptr_t)&names_seen) == 1 &&
                  names_seen == 11,
              "qbx_enum_entries");
        // A plain lookup that finds nothing is no error: NULL comes with an empty id. The next
        // check gets NULL too, but with an id, because it asks to create.
        check(qbx_get_folder(doc, "Missing", 0) == NULL && _error_getid()[0] == '\0',
              "missing folder");
        check(qbx_get_folder(doc, "New", 1) == NULL &&
                  strcmp(_error_getid(), "_TEntryBase.ReadOnlyQBXFile") == 0,
              "read-only refusal recorded");
        check(qbx_close(doc) == 1, "qbx_close again");
    }

    /* Encrypted, reopened with its password, read back, and decrypted. */
    doc = qbx_open(doc_path, 0, NULL);
    check(doc != NULL, "qbx_open to encrypt");
    if (doc) {
        check(qbx_encrypt(doc, "from C", 1, 8) == 1, "qbx_encrypt");
        check(qbx_isencrypted(doc) == 1, "qbx_isencrypted");
        // The same password is set again, so answer_password still fits at the next open.
        check(qbx_set_encryptpasswd(doc, "from C", 1, 8) == 1, "qbx_set_encryptpasswd");
        check(qbx_close(doc) == 1, "qbx_close encrypted");
    }
    // The id names the document header, unlike the refusal of a locked branch below. NULL is
    // expected, so no handle is kept to close.
    check(qbx_open(doc_path, 1, NULL) == NULL &&
              strcmp(_error_getid(), "TQbxDocHeader.IncorrectPasswd") == 0,
          "encrypted without a password");
    doc = qbx_open(doc_path, 0, answer_password);
    check(doc != NULL, "qbx_open encrypted");
    if (doc) {
        file = qbx_get_file(doc, "Letters\\note.txt", 0);
        check(file != NULL && qbx_file_getpackmethod(file) == QBX_PACK_ENCRYPTED &&
                  strcmp(_get_packname(QBX_PACK_ENCRYPTED), "ENCRYPTED") == 0,
              "encrypted pack method");
        check(qbx_export_file(doc, "Letters\\note.txt", out_path) == (int32_t)(sizeof content - 1),
              "encrypted export");
        // The buffer still holds the same 16 bytes from the first export, which would otherwise
        // hide a failed read from memcmp.
        memset(back, 0, sizeof back);
        check(read_file(out_path, back, sizeof back) == (long)(sizeof content - 1) &&
                  memcmp(back, content, sizeof content - 1) == 0,
              "encrypted content");
        // NULL is enough for the prompt here, as the document was already opened with its
        // password.
        check(qbx_decrypt(doc, NULL) == 1 && qbx_isencrypted(doc) == 0, "qbx_decrypt");
        check(qbx_close(doc) == 1, "qbx_close decrypted");
    }
    // Opened without a prompt, which was refused while the document was encrypted.
    doc = qbx_open(doc_path, 1, NULL);
    check(doc != NULL && qbx_path_exists(doc, "Letters\\note.txt") == 1, "decrypted opens");
    if (doc) qbx_close(doc);

    /* A branch encrypted, locked after the reopen, entered through the prompt,
       its password changed, and decrypted. */
    doc = qbx_open(doc_path, 0, NULL);
    check(doc != NULL, "qbx_open to encrypt a branch");
    if (doc) {
        folder = qbx_get_folder(doc, "Letters", 0);
        check(folder != NULL && qbx_folder_isencrypted(folder) == 0, "plain branch");
        // Just the folder is encrypted here, so the document itself opens below without a prompt.
        check(qbx_folder_encrypt(folder, "branch from C", 1, 8) == 1, "qbx_folder_encrypt");
        check(qbx_folder_isencrypted(folder) == 1, "qbx_folder_isencrypted");
        check(qbx_close(doc) == 1, "qbx_close branch encrypted");
    }
    doc = qbx_open(doc_path, 0, NULL);
    // Still 11 from the enumeration above, so it has to be reset before 0 can mean that no name
    // was shown.
    names_seen = 0;
    check(doc != NULL &&
              qbx_enum_entries(doc, "Letters", count_entry, 1, (intptr_t)&names_seen) == 1 &&
              names_seen == 0,
          "locked branch shows nothing");
    check(doc != NULL && qbx_get_encryptstate(doc, "Letters") == 2, "qbx_get_encryptstate");
    // The enumeration of a locked branch succeeded with no names, but getting the folder itself
    // fails with an id of its own.
    check(qbx_get_folder(doc, "Letters", 0) == NULL &&
              strcmp(_error_getid(), "TFolderEntry.IncorrectPasswd") == 0,
          "locked branch without a password");
    if (doc) qbx_close(doc);
    doc = qbx_open(doc_path, 0, answer_password);
    check(doc != NULL, "qbx_open with a branch prompt");
    if (doc) {
        // Entering the folder needs the branch password, which answer_password gives for kind 0.
        folder = qbx_get_folder(doc, "Letters", 0);
        check(folder != NULL && qbx_folder_isencrypted(folder) == 1 &&
                  qbx_get_filecount(doc, "Letters", -1) == 1,
              "branch entered");
        check(qbx_folder_set_encryptpasswd(folder, "branch from C", 1, 8) == 1,
              "qbx_folder_set_encryptpasswd");
        check(qbx_export_file(doc, "Letters\\note.txt", out_path) == (int32_t)(sizeof content - 1),
              "branch export");
        check(qbx_folder_decrypt(folder, NULL) == 1 && qbx_folder_isencrypted(folder) == 0,
              "qbx_folder_decrypt");
        check(qbx_close(doc) == 1, "qbx_close branch decrypted");
    }
    doc = qbx_open(doc_path, 1, NULL);
    check(doc != NULL && qbx_path_exists(doc, "Letters\\note.txt") == 1, "decrypted branch opens");
    if (doc) qbx_close(doc);

    // rmdir removes an empty folder only, so the three files have to go first.
    unlink(out_path);
    unlink(in_path);
    unlink(doc_path);
    rmdir(dir);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
