// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Commands that look after a whole document: check, optimize, mirror, passwd,
// lock, unlock.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// Runs the commands that act on a document as a whole. A handler opens the document, works on its
// handle through the qbx_ library calls and returns an exit code; a nonzero code from a helper is
// passed straight up. State reaches the library's callbacks as the address of a local carried in
// an intptr_t, and the signal flag is the one global. Password changes branch on encryption: plain
// passwords and a branch's rewrapped key need a Save afterwards, while encrypting, decrypting and
// rewrapping the document's key return without one. New passwords pass through NewPassword and are
// wiped once the library call returns.
struct CheckTally {
    // The damaged files are also among the checked ones, while cancelled and unreadable count what
    // was never read. With ten files, one of them damaged and three in a folder whose password was
    // refused, the summary says 7 files checked, 1 damaged, 3 not checked.
    long checked = 0, damaged = 0, cancelled = 0, unreadable = 0;
};

// The user value is the address of the long in FilesBelow; the cast here and the variable there
// must keep the same type.
uint8_t CountFiles(int isFolder, const char *, const char *, int32_t, intptr_t user) {
    if (!isFolder) ++*reinterpret_cast<long *>(user);
    return 1;
}

// Files in the subtree of folder, for the summary when it is skipped.
long FilesBelow(QBX_DOC doc, const std::string &folder) {
    // Starts at zero because the callback only adds to it, so an enumeration that reports nothing
    // yields 0.
    long n = 0;
    qbx_enum_entries(doc, folder.c_str(), CountFiles, 1, reinterpret_cast<intptr_t>(&n));
    return n;
}

// Adds up the piece sizes in the long long that CheckFile passes by address. The bytes themselves
// are ignored, since only the total is compared later.
uint8_t CountPiece(const void *, int32_t size, intptr_t user) {
    *reinterpret_cast<long long *>(user) += size;
    return 1;
}

// Reads one file through, in memory, piece by piece: nothing is written outside.
void CheckFile(QBX_DOC doc, const std::string &path, bool verbose, CheckTally &tally) {
    std::string shown = ShowPath(path);
    // Cleared before the lookup so that the flag tested below tells about this file and not about
    // an earlier refusal.
    ClearPasswordCancelled();
    QBX_ENTRY file = qbx_get_file(doc, path.c_str(), 0);
    if (!file) {
        if (PasswordCancelled()) {
            ++tally.cancelled;
            printf("SKIPPED %s: password not given\n", shown.c_str());
        } else {
            ++tally.unreadable;
            printf("SKIPPED %s: %s\n", shown.c_str(),
                   *_error_getid() ? Printable(_error_getid()).c_str() : "cannot be addressed");
        }
        return;
    }
    long long got = 0;
    int32_t n = qbx_file_read(file, CountPiece, reinterpret_cast<intptr_t>(&got));
    std::string problem;
    // A negative result is taken as an error only when an error id is set. Otherwise the byte
    // count decides: 900 bytes received where 1000 are recorded gives "unpacked size 900, expected
    // 1000".
    if (n < 0 && *_error_getid()) {
        problem = Printable(_error_getid());
    } else {
        long long want = qbx_file_getsize(file, 0);
        if (got != want)
            problem = "unpacked size " + std::to_string(got) + ", expected " + std::to_string(want);
    }
    // Counted once the read was attempted, whatever its outcome, so that damaged never exceeds
    // checked.
    ++tally.checked;
    if (!problem.empty()) {
        ++tally.damaged;
        printf("DAMAGED %s: %s\n", shown.c_str(), problem.c_str());
    } else if (verbose) {
        printf("ok      %s\n", shown.c_str());
    }
}

const char *Files(long n) {
    return n == 1 ? "file" : "files";
}

// The handler may interrupt the library at any instruction, so the flag has the type that a signal
// handler may write. It is set by StopOptimize, acted on in ShowProgress and read again for the
// summary line of RunOptimize.
volatile sig_atomic_t g_stopOptimize = 0;

// Does nothing but raise the flag, because printing or calling the library from a signal handler
// is not allowed. The stop itself happens at the next progress callback.
void StopOptimize(int) {
    g_stopOptimize = 1;
}

// What ShowProgress remembers between calls. RunOptimize fills in only tty, by position, so that
// field has to stay first.
struct Progress {
    bool tty;
    // Set only on a terminal, where an unfinished line is left behind that RunOptimize has to
    // erase.
    bool shown = false;
    // Starts at -1, which no real tenth equals, so that the first report is printed even at 0.
    int lastTenth = -1;
};

// On a terminal one line is rewritten in place; in a log or pipe a new line appears only when
// another tenth of the work is reached.
void ShowProgress(int32_t total, int32_t moved, int32_t, intptr_t user, uint8_t *stop) {
    auto *p = reinterpret_cast<Progress *>(user);
    if (p->tty) {
        fprintf(stderr, "\roptimizing: %d blocks moved (of %d)", moved, total);
        p->shown = true;
    } else if (total > 0) {
        // Widened to 64 bits before multiplying, as ten times a large block count would overflow
        // an int32_t. With 57 of 200 blocks moved this gives 570 / 200 = 2, and nothing more is
        // printed until 60 blocks give 3. The test for total above keeps the division from hitting
        // zero.
        int tenth = int(int64_t(moved) * 10 / total);
        if (tenth != p->lastTenth) {
            fprintf(stderr, "optimizing: %d blocks moved (of %d)\n", moved, total);
            p->lastTenth = tenth;
        }
    }
    if (g_stopOptimize && stop) *stop = 1;
}

// A new password for passwd and lock; returns an exit code.
int NewPassword(Secret &out, std::initializer_list<const char *> env, const char *what,
                bool confirm) {
    // Tells apart the two ways ReadPassword can fail: two entries that differ are an ordinary
    // error, anything else counts as a cancelled entry with its own exit code.
    bool mismatch = false;
    if (!ReadPassword(out, env, what, confirm, &mismatch))
        return mismatch ? ReportError("the two passwords differ") : ReportCancelled();
    // Refused because the empty string is what RunPasswd hands to the library to remove a
    // password; accepting it would turn a change into a removal.
    if (out.Empty()) return ReportError("an empty password is not allowed");
    return kExitOk;
}

} // namespace

// Walks the folders depth first with an explicit stack, reading each file it can address. A folder
// or file that cannot be opened is counted and skipped, but a failed listing ends the command
// without a summary.
int RunCheck(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    QBX_DOC h = doc.Handle();
    CheckTally tally;
    // Folder by folder: the recursive enumeration does not tell where a
    // subfolder's entries end, so each folder is listed on its own.
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        // Copied, not referenced, since the next line destroys the element.
        std::string folder = folders.back();
        folders.pop_back();
        // Enter the folder first so that a password is asked once for it.
        ClearPasswordCancelled();
        if (!qbx_get_folder(h, folder.c_str(), 0)) {
            // The flag and the reason text are both taken before FilesBelow runs, because that
            // call wipes the error record the reason comes from.
            bool cancelled = PasswordCancelled();
            std::string why = cancelled         ? "password not given"
                              : *_error_getid() ? Printable(_error_getid())
                                                : "cannot be addressed";
            long n = FilesBelow(h, folder); // clears the error record
            (cancelled ? tally.cancelled : tally.unreadable) += n;
            printf("SKIPPED %s (%ld %s): %s\n", ShowFolder(folder).c_str(), n, Files(n),
                   why.c_str());
            // The subfolders are never pushed, so the files below are counted once, through n.
            continue;
        }
        std::vector<Child> children;
        if (int rc = ListChildren(h, folder, children)) return rc;
        // Files in order now; subfolders pushed so that they come out in order.
        std::vector<std::string> subfolders;
        for (const Child &c : children) {
            std::string path = JoinDocPath(folder, c.name);
            if (c.name.find('\\') != std::string::npos) {
                // Paths are split at backslashes: such a name leads elsewhere.
                ++tally.unreadable;
                printf("SKIPPED %s: name cannot be addressed\n", ShowPath(path).c_str());
            } else if (c.isFolder) {
                subfolders.push_back(path);
            } else {
                CheckFile(h, path, args.Has("verbose"), tally);
            }
        }
        // Pushed in reverse because the stack is read from its end. With A and B in the root, B
        // goes in first and A comes out first; A's own subfolders then land above B, so all of A
        // is finished before B starts.
        folders.insert(folders.end(), subfolders.rbegin(), subfolders.rend());
    }
    printf("%ld %s checked, %ld damaged", tally.checked, Files(tally.checked), tally.damaged);
    if (tally.cancelled + tally.unreadable)
        printf(", %ld not checked", tally.cancelled + tally.unreadable);
    printf("\n");
    // Damage outranks a refused password, which outranks other failures: one damaged file and five
    // skipped ones still end with kExitDamaged.
    if (tally.damaged) return kExitDamaged;
    if (tally.cancelled) return kExitCancelled;
    return tally.unreadable ? kExitFailed : kExitOk;
}

int RunOptimize(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    QBX_DOC h = doc.Handle();
    // Has to be read before the blocks are moved, as the summary compares it with the size
    // afterwards.
    int32_t before = qbx_get_streamsize(h);
    Progress progress{isatty(STDERR_FILENO) != 0};
    struct sigaction stop = {}, old;
    stop.sa_handler = StopOptimize;
    sigemptyset(&stop.sa_mask);
    // From here until the old action is put back, Ctrl+C no longer ends the process in the middle
    // of a move but asks for a stop between callbacks.
    sigaction(SIGINT, &stop, &old);
    int32_t moved = qbx_optimizeforsize(h, ShowProgress, reinterpret_cast<intptr_t>(&progress));
    sigaction(SIGINT, &old, nullptr);
    if (progress.shown) fprintf(stderr, "\r\033[K"); // clear the progress line
    // Tested only after the signal action is restored and the progress line erased, so the message
    // starts on an empty line.
    if (moved < 0) return ReportLibraryError("cannot optimize");
    // Optimizing saves the document itself.
    if (qbx_ismodified(h))
        if (int rc = doc.Save()) return rc;
    printf("%d blocks moved%s; file size %d -> %d bytes\n", moved,
           g_stopOptimize ? " (stopped)" : "", before, qbx_get_streamsize(h));
    return kExitOk;
}

int RunMirror(const Args &args) {
    const std::string &target = args.positional[1];
    struct stat st;
    // Uses lstat so that a symbolic link counts as existing even when it points nowhere.
    bool exists = lstat(target.c_str(), &st) == 0;
    // Comes before the --force test, so that --force cannot make the document overwrite itself.
    // Both tests run before the document is opened.
    if (exists && SameFile(target, args.positional[0]))
        return ReportError(Printable(target) + " is the document itself");
    if (exists && !args.Has("force"))
        return ReportError(Printable(target) + " exists (use --force to replace it)");
    Document doc;
    if (int rc = doc.Open(args.positional[0], false)) return rc;
    int32_t n = qbx_make_mirror(doc.Handle(), target.c_str());
    if (n < 0) return ReportLibraryError("cannot mirror to " + Printable(target));
    printf("%d bytes mirrored to %s\n", n, Printable(target).c_str());
    return kExitOk;
}

namespace {

// --cost OPS:KIB, the key derivation's cost; "" for the library's default.
bool ParseCost(const std::string &text, uint32_t &ops, uint32_t &memKiB) {
    // Zeroes stand for the library's default and are what an absent --cost passes on.
    ops = memKiB = 0;
    if (text.empty()) return true;
    unsigned long a = 0, b = 0;
    char colon = 0, rest = 0;
    // Exactly three conversions must succeed; the fourth exists to catch trailing characters.
    // "3:65536" converts three and is accepted, "3:64M" converts four and is refused, and "3"
    // converts one. The upper bounds also make the casts below lossless.
    if (sscanf(text.c_str(), "%lu%c%lu%c", &a, &colon, &b, &rest) != 3 || colon != ':' || a < 1 ||
        a > 16 || b < 8 || b > (1ul << 20))
        return false;
    ops = uint32_t(a);
    memKiB = uint32_t(b);
    return true;
}

// passwd on the document with --encrypt, --decrypt, or on an encrypted one.
int EncryptionPasswd(const Args &args, Document &doc) {
    QBX_DOC h = doc.Handle();
    const bool encrypted = qbx_isencrypted(h) != 0;
    uint32_t ops = 0, memKiB = 0;
    if (!ParseCost(args.Value("cost"), ops, memKiB))
        return ReportUsage(args, "--cost takes OPS:KIB, 1 to 16 passes and 8 to 1048576 KiB");
    if (args.Has("decrypt")) {
        if (!encrypted) return ReportError("the document is not encrypted");
        if (qbx_decrypt(h, nullptr) < 0) return ReportLibraryError("cannot decrypt");
        printf("document decrypted; it has no password now\n");
        return kExitOk;
    }
    // Only an encrypted document gets here with --remove: RunPasswd rejects it together with
    // --encrypt, and --decrypt has returned above.
    if (args.Has("remove"))
        return ReportError("an encrypted document keeps its password (use --decrypt)");
    Secret password;
    // A document without a password takes the new one from QBX_PASSWORD too.
    const bool has = encrypted || qbx_get_pwdhash(h) != 0;
    // With a password already in place, QBX_PASSWORD is the current one that opens the document.
    // Accepting it here would quietly set the old password again.
    int rc = has ? NewPassword(password, {"QBX_NEW_PASSWORD"}, "new document password", true)
                 : NewPassword(password, {"QBX_NEW_PASSWORD", "QBX_PASSWORD"},
                               "new document password", true);
    if (rc) return rc;
    // With --encrypt on a document that is encrypted already, this is passed over and the password
    // is changed below.
    if (args.Has("encrypt") && !encrypted) {
        // Writes the encrypted document in the old one's place and saves it.
        const int32_t n = qbx_encrypt(h, password.c_str(), ops, memKiB);
        // Wiped before the result is looked at, so that the failing path does not keep it either.
        // The other handlers follow the same order.
        password.Wipe();
        if (n < 0) return ReportLibraryError("cannot encrypt");
        printf("document encrypted (%d %s)\n", n, n == 1 ? "file" : "files");
        return kExitOk;
    }
    // Only the key is wrapped anew; nothing else is written.
    const bool ok = qbx_set_encryptpasswd(h, password.c_str(), ops, memKiB) != 0;
    password.Wipe();
    if (!ok) return ReportLibraryError("cannot change the encryption password");
    printf("encryption password changed\n");
    return kExitOk;
}

// passwd --folder on an encrypted branch, or with --encrypt or --decrypt; the
// folder is entered (its password asked) already.
int BranchEncryptionPasswd(const Args &args, Document &doc, const std::string &path,
                           QBX_ENTRY folder) {
    const bool encrypted = qbx_folder_isencrypted(folder) != 0;
    const std::string shown = ShowFolder(path);
    uint32_t ops = 0, memKiB = 0;
    if (!ParseCost(args.Value("cost"), ops, memKiB))
        return ReportUsage(args, "--cost takes OPS:KIB, 1 to 16 passes and 8 to 1048576 KiB");
    if (path.empty())
        return ReportError("the root is the document: passwd without --folder encrypts it");
    if (args.Has("decrypt")) {
        if (!encrypted) return ReportError(shown + " is not an encrypted branch");
        const int32_t n = qbx_folder_decrypt(folder, nullptr);
        if (n < 0) return ReportLibraryError("cannot decrypt " + shown);
        printf("branch %s decrypted (%d %s); it has no password now\n", shown.c_str(), n,
               n == 1 ? "file" : "files");
        return kExitOk;
    }
    if (args.Has("remove"))
        return ReportError("an encrypted branch keeps its password (use --decrypt)");
    Secret password;
    // A folder without a password takes the new one from QBX_FOLDER_PASSWORD too.
    const bool has = encrypted || qbx_folder_getpwdhash(folder) != 0;
    int rc = has ? NewPassword(password, {"QBX_NEW_PASSWORD"}, "new folder password", true)
                 : NewPassword(password, {"QBX_NEW_PASSWORD", "QBX_FOLDER_PASSWORD"},
                               "new folder password", true);
    if (rc) return rc;
    // An unencrypted folder can only be here because of --encrypt, since RunPasswd sends no other
    // one and --decrypt has returned.
    if (!encrypted) {
        // Writes the document with the branch encrypted in the old one's place.
        const int32_t n = qbx_folder_encrypt(folder, password.c_str(), ops, memKiB);
        password.Wipe();
        if (n < 0) return ReportLibraryError("cannot encrypt " + shown);
        printf("branch %s encrypted (%d %s)\n", shown.c_str(), n, n == 1 ? "file" : "files");
        return kExitOk;
    }
    // The branch's key is wrapped anew; the save writes its new key record.
    const bool ok = qbx_folder_set_encryptpasswd(folder, password.c_str(), ops, memKiB) != 0;
    password.Wipe();
    if (!ok) return ReportLibraryError("cannot change the encryption password of " + shown);
    // Needed for a branch, unlike the whole document, where the library call alone completes the
    // change.
    if (int rc = doc.Save()) return rc;
    printf("encryption password of %s changed\n", shown.c_str());
    return kExitOk;
}

} // namespace

// Sorts the request into four cases: document or folder, encrypting or plain. Contradictory
// options are refused before the document is opened.
int RunPasswd(const Args &args) {
    const bool encryption = args.Has("encrypt") || args.Has("decrypt");
    if (args.Has("encrypt") && args.Has("decrypt"))
        return ReportUsage(args, "--encrypt and --decrypt exclude each other");
    if (args.Has("remove") && args.Has("encrypt"))
        return ReportUsage(args, "--remove and --encrypt exclude each other");
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    QBX_DOC h = doc.Handle();
    if (!args.Has("folder") && (encryption || qbx_isencrypted(h)))
        return EncryptionPasswd(args, doc);
    // For a folder the same test has to wait until its entry is found, because --cost is valid
    // when the branch turns out to be encrypted.
    if (args.Has("cost") && !args.Has("folder"))
        return ReportUsage(args, "--cost goes with an encrypting password");
    bool remove = args.Has("remove");
    Secret password;
    if (!args.Has("folder")) {
        if (!remove) {
            bool has = qbx_get_pwdhash(h) != 0;
            int rc =
                has ? NewPassword(password, {"QBX_NEW_PASSWORD"}, "new document password", true)
                    : NewPassword(password, {"QBX_NEW_PASSWORD", "QBX_PASSWORD"},
                                  "new document password", true);
            if (rc) return rc;
        }
        // Raises (through main) when the document is locked.
        qbx_set_passwd(h, remove ? "" : password.c_str());
        password.Wipe();
        if (int rc = doc.Save()) return rc;
        printf("document password %s\n", remove ? "removed" : "set");
        return kExitOk;
    }
    std::string path = DocPath(args.Value("folder"));
    Found at;
    if (int rc = RequireEntry(h, path, false, true, at)) return rc;
    // An encrypted branch is handled there even without --encrypt, so a plain password is never
    // set on one.
    if (encryption || qbx_folder_isencrypted(at.entry))
        return BranchEncryptionPasswd(args, doc, path, at.entry);
    if (args.Has("cost")) return ReportUsage(args, "--cost goes with an encrypting password");
    if (!remove) {
        bool has = qbx_folder_getpwdhash(at.entry) != 0;
        int rc = has ? NewPassword(password, {"QBX_NEW_PASSWORD"}, "new folder password", true)
                     : NewPassword(password, {"QBX_NEW_PASSWORD", "QBX_FOLDER_PASSWORD"},
                                   "new folder password", true);
        if (rc) return rc;
    }
    bool ok = qbx_folder_setpasswd(at.entry, remove ? "" : password.c_str());
    password.Wipe();
    if (!ok) return ReportLibraryError("cannot set the password of " + ShowPath(path));
    if (int rc = doc.Save()) return rc;
    printf("password of %s %s\n", ShowFolder(path).c_str(), remove ? "removed" : "set");
    return kExitOk;
}

int RunLock(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    Secret password;
    // Asks for confirmation, since a mistyped lock password would leave the document locked behind
    // an unknown one.
    if (int rc =
            NewPassword(password, {"QBX_LOCK_PASSWORD", "QBX_PASSWORD"}, "lock password", true))
        return rc;
    bool ok = qbx_lock(doc.Handle(), password.c_str());
    password.Wipe();
    if (!ok) return ReportLibraryError("cannot lock");
    if (int rc = doc.Save()) return rc;
    printf("document locked\n");
    return kExitOk;
}

int RunUnlock(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    Secret password;
    bool mismatch;
    // No confirmation is asked, so the only failure to report is a cancelled entry. A wrong
    // password is found by qbx_unlock.
    if (!ReadPassword(password, {"QBX_LOCK_PASSWORD", "QBX_PASSWORD"}, "lock password", false,
                      &mismatch))
        return ReportCancelled();
    bool ok = qbx_unlock(doc.Handle(), password.c_str());
    password.Wipe();
    if (!ok) return ReportLibraryError("cannot unlock");
    // Without the save the document on disk would stay locked.
    if (int rc = doc.Save()) return rc;
    printf("document unlocked\n");
    return kExitOk;
}

} // namespace qbxtool
