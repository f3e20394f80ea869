// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Commands that change a document's tree: put, mkdir, hint, touch, mv, cp,
// rm, restore, purge. Each saves only when it succeeded.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "commands.h"
#include "document.h"
#include "output.h"

namespace qbxtool {

namespace {

// Parses a whole decimal number in [low, high].
bool ParseInt(const std::string &text, long low, long high, int32_t &out) {
    if (text.empty()) return false;
    // strtol reports a value out of range through errno and never clears it, so an error left by
    // an earlier call would otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // Trailing text fails at *end: "12x" stops at 'x', and "abc" stops at its first letter. out is
    // written after every test has passed, so a refused text leaves the caller's value as it was.
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    out = int32_t(v);
    return true;
}

// Last component of a local path, ignoring slashes at its end: for "dir/a.txt/" end is 8 and start
// is 4, which gives "a.txt". A path of slashes alone, or an empty one, gives "".
std::string BaseName(const std::string &path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "";
    size_t start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end - start + 1);
}

// The options of mv and cp as the library's bit set.
int MoveCopyOptions(const Args &args, int32_t &options, int32_t &index, int32_t defaultIndex) {
    // Tested before any bit is set, so options never holds both QBX_OPT_UNIQUE_NAME and
    // QBX_OPT_RECYCLE_CLASH.
    if (args.Has("unique") && args.Has("replace"))
        return ReportUsage(args, "--unique and --replace exclude each other");
    options =
        (args.Has("unique") ? QBX_OPT_UNIQUE_NAME : 0) |
        (args.Has("replace") ? QBX_OPT_RECYCLE_CLASH : 0) |
        (args.Has("with-removed") ? QBX_OPT_COPY_REMOVED_FILES | QBX_OPT_COPY_REMOVED_FOLDERS : 0);
    // The default differs by command: RunMv passes INT32_MAX and RunCp passes -1. Neither -1 nor
    // any other negative number can come from --index, whose range starts at 0.
    index = defaultIndex;
    if (args.Has("index") && !ParseInt(args.Value("index"), 0, INT32_MAX, index))
        return ReportUsage(args, "--index needs a number of 0 or more");
    return kExitOk;
}

// The path of an entry's parent folder plus the entry's current name.
std::string PathOf(const std::string &folder, QBX_ENTRY entry) {
    // The name is read from the entry at the time of the call, so calling this after a change
    // shows the name the entry has then, which may differ from the one the user typed.
    return ShowPath(JoinDocPath(folder, qbx_entry_getname(entry)));
}

// Works on document paths, which are split at backslashes, unlike BaseName: "a\b\c" gives "a\b",
// and "a" gives "", the root.
std::string ParentOf(const std::string &docPath) {
    size_t cut = docPath.find_last_of('\\');
    return cut == std::string::npos ? "" : docPath.substr(0, cut);
}

// Number of entries at every depth.
uint8_t CountAll(int, const char *, const char *, int32_t, intptr_t user) {
    // user carries the address of a long. It is incremented and not set, so the caller must start
    // it at zero.
    ++*reinterpret_cast<long *>(user);
    return 1;
}

} // namespace

// Options and the local file are checked before the document is opened for writing. From there on
// every failure returns ahead of doc.Save().
int RunPut(const Args &args) {
    const std::string &local = args.positional[1];
    int32_t method = 0, level = 0;
    if (args.Has("method")) {
        std::string m = args.Value("method");
        if (m == "none")
            method = QBX_PACK_NONE;
        else if (m == "zlib")
            method = QBX_PACK_ZLIB;
        else if (m == "lz")
            method = QBX_PACK_LZ_QUORVID;
        else
            return ReportUsage(args, "--method is one of none, zlib, lz");
    }
    if (args.Has("level") && !ParseInt(args.Value("level"), 0, 9, level))
        return ReportUsage(args, "--level is a number from 0 to 9");
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted. The size it finds is
    // also the byte count printed at the end.
    if (stat(local.c_str(), &st) != 0)
        return ReportError("cannot read " + Printable(local) + ": " + strerror(errno));
    if (!S_ISREG(st.st_mode)) return ReportError(Printable(local) + " is not a regular file");
    // Its content would grow while it is read.
    if (SameFile(local, args.positional[0]))
        return ReportError(Printable(local) + " is the document itself");

    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    QBX_DOC h = doc.Handle();
    // Where it goes: PATH names the file, unless it is (or ends like) a folder.
    std::string raw = args.positional.size() > 2 ? args.positional[2] : "/";
    // The folder test below looks at raw, the text as typed, for a closing separator. Without PATH
    // raw is "/", so the file goes into the root under its local name.
    std::string target = DocPath(raw);
    bool intoFolder = raw.empty() || raw.back() == '/' || raw.back() == '\\';
    if (!intoFolder) {
        Found at;
        // Asks for a folder and not a file. A missing one is no error here: at.entry stays null
        // and target is taken as the new file's own path.
        if (int rc = FindEntry(h, target, false, true, at)) return rc;
        intoFolder = at.entry != nullptr;
    }
    if (intoFolder) target = JoinDocPath(target, BaseName(local));

    // Both values belong to the document and not to a single file, so they are set ahead of the
    // import. An option that was not given leaves the document's present default alone.
    if (args.Has("method")) qbx_set_defpackmethod(h, method);
    if (args.Has("level")) qbx_set_defpacklevel(h, level);
    Found old;
    // Looked up before the import, while target still names the previous version. The handle is
    // kept so that its name in the recycle bin can be read afterwards.
    if (int rc = FindEntry(h, target, true, false, old)) return rc;
    int32_t stored = qbx_import_file(h, target.c_str(), local.c_str());
    // -1 without a record: an empty file stored uncompressed (no content).
    if (stored < 0 && *_error_getid())
        return ReportLibraryError("cannot store " + Printable(local));
    Found now;
    // A second lookup of the same path, now for the file just stored. Its name, pack method, level
    // and stored size are what the report prints.
    if (int rc = RequireEntry(h, target, true, false, now)) return rc;
    if (int rc = doc.Save()) return rc;
    printf("%s -> %s (%lld bytes, %s level %d, %d bytes stored)\n", Printable(local).c_str(),
           PathOf(ParentOf(target), now.entry).c_str(), (long long)st.st_size,
           _get_packname(qbx_file_getpackmethod(now.entry)), qbx_file_getpacklevel(now.entry),
           qbx_file_getsize(now.entry, 1));
    if (old.entry)
        printf("previous version in the recycle bin as %s\n",
               PathOf(ParentOf(target), old.entry).c_str());
    return kExitOk;
}

int RunMkdir(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = FindEntry(doc.Handle(), path, false, true, at)) return rc;
    // An existing folder counts as success and skips the save. The lookup asked for folders, so a
    // file of that name does not end the command here.
    if (at.entry) {
        printf("%s exists already\n", ShowFolder(path).c_str());
        return kExitOk;
    }
    // The final 1 asks for the folder to be created; RunTree passes 0 where it wants to enter an
    // existing one.
    if (!qbx_get_folder(doc.Handle(), path.c_str(), 1))
        return ReportLibraryError("cannot create " + ShowPath(path));
    if (int rc = doc.Save()) return rc;
    printf("created %s\n", ShowFolder(path).c_str());
    return kExitOk;
}

int RunHint(const Args &args) {
    // Only setting needs the document writable; reading leaves it untouched.
    bool setting = args.positional.size() > 2;
    Document doc;
    if (int rc = doc.Open(args.positional[0], setting)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, true, at)) return rc;
    std::string shown = at.isFolder ? ShowFolder(path) : ShowPath(path);
    if (!setting) {
        const char *hint = qbx_entry_gethint(at.entry);
        // An entry without a hint prints an empty line and still succeeds.
        printf("%s\n", Printable(hint ? hint : "").c_str());
        return kExitOk;
    }
    const std::string &text = args.positional[2];
    if (!qbx_entry_sethint(at.entry, text.c_str()))
        return ReportLibraryError("cannot set the hint of " + shown);
    if (int rc = doc.Save()) return rc;
    printf("%s: \"%s\"\n", shown.c_str(), Printable(text).c_str());
    return kExitOk;
}

int RunTouch(const Args &args) {
    std::string text = args.Value("time");
    // A leading '@' is optional: "@86400" and "86400" mean the same moment.
    if (!text.empty() && text[0] == '@') text.erase(0, 1);
    errno = 0;
    char *end = nullptr;
    const long long secs = text.empty() ? -1 : strtoll(text.c_str(), &end, 10);
    // The library takes local times; it keeps them in UTC.
    time_t t = time_t(secs);
    struct tm tm {};
    if (!args.Has("time") || errno != 0 || *end != 0 || secs < 0 || !localtime_r(&t, &tm))
        return ReportUsage(args, "--time needs the seconds since 1970 (a whole number)");
    // struct tm counts years from 1900 and months from 0. With the local zone at UTC, 86400
    // arrives as year 70, month 0, day 2 and is stored as 1970, 1, 2.
    TEntryTime when{};
    when.wYear = int16_t(tm.tm_year + 1900);
    when.wMonth = int16_t(tm.tm_mon + 1);
    when.wDay = int16_t(tm.tm_mday);
    when.wHour = int16_t(tm.tm_hour);
    when.wMinute = int16_t(tm.tm_min);
    when.wSecond = int16_t(tm.tm_sec);

    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    const std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, true, at)) return rc;
    long count = 0;
    // Sets both times of an entry, numbers 0 and 1, and counts it once both calls have succeeded.
    // The cast gives the two return statements the same type, which a lambda without a declared
    // return type needs.
    auto touch = [&](QBX_ENTRY entry, const std::string &shown) {
        if (!qbx_entry_settime(entry, 0, when) || !qbx_entry_settime(entry, 1, when))
            return ReportLibraryError("cannot set the times of " + shown);
        ++count;
        return int(kExitOk);
    };
    if (int rc = touch(at.entry, at.isFolder ? ShowFolder(path) : ShowPath(path))) return rc;
    // Folder by folder with a list of our own: a document's nesting is not
    // ours to trust with the call stack.
    std::vector<std::string> folders;
    // --recursive has no effect on a file. The starting folder has been touched already, so the
    // loop handles its contents alone.
    if (at.isFolder && args.Has("recursive")) folders.push_back(path);
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        std::vector<Child> children;
        if (int rc = ListChildren(doc.Handle(), folder, children)) return rc;
        for (const Child &c : children) {
            // Such a name cannot be addressed by path. The entry is neither changed nor counted,
            // and a folder is skipped with everything below it.
            if (c.name.find('\\') != std::string::npos) continue;
            const std::string childPath = JoinDocPath(folder, c.name);
            Found child;
            // The kind is passed along so that a file and a folder of the same name are not
            // mistaken for each other. A failure at any depth returns before the save, even when
            // other entries were touched already.
            if (int rc = RequireEntry(doc.Handle(), childPath, !c.isFolder, c.isFolder, child))
                return rc;
            const std::string shown = c.isFolder ? ShowFolder(childPath) : ShowPath(childPath);
            if (int rc = touch(child.entry, shown)) return rc;
            // Pushed after its own times are set, so each folder taken from the list needs work on
            // its children only. Recycled entries are not filtered out.
            if (c.isFolder) folders.push_back(childPath);
        }
    }
    if (int rc = doc.Save()) return rc;
    printf("%ld %s set to %lld\n", count, count == 1 ? "entry" : "entries", secs);
    return kExitOk;
}

int RunMv(const Args &args) {
    int32_t options, index;
    if (int rc = MoveCopyOptions(args, options, index, INT32_MAX)) return rc;
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    std::string src = DocPath(args.positional[1]), dest = DocPath(args.positional[2]);
    // dest is the folder to move into, not the new path. The report therefore joins it with the
    // name of the returned entry.
    QBX_ENTRY moved = qbx_move(doc.Handle(), src.c_str(), dest.c_str(), index, options);
    if (!moved) return ReportLibraryError("cannot move " + ShowPath(src));
    if (int rc = doc.Save()) return rc;
    printf("%s -> %s\n", ShowPath(src).c_str(), PathOf(dest, moved).c_str());
    return kExitOk;
}

int RunCp(const Args &args) {
    int32_t options, index;
    if (int rc = MoveCopyOptions(args, options, index, -1)) return rc;
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    QBX_DOC h = doc.Handle();
    std::string src = DocPath(args.positional[1]), dest = DocPath(args.positional[2]);
    // Into its own folder the library copies nothing unless a new name is
    // allowed; say so instead of reporting success.
    Found source, target;
    // The source may be a file or a folder, but the destination must be an existing folder. Both
    // handles are needed for the comparison below.
    if (int rc = RequireEntry(h, src, true, true, source)) return rc;
    if (int rc = RequireEntry(h, dest, false, true, target)) return rc;
    // Compares folders by handle and not by path text. Copying "a\x" into "a" is refused here, and
    // --replace does not change that.
    if (qbx_entry_getowner(source.entry) == target.entry && !(options & QBX_OPT_UNIQUE_NAME))
        return ReportError(ShowPath(src) + " is in " + ShowPath(dest) +
                           " already; use --unique to copy it there");
    QBX_ENTRY copy = qbx_copy(h, src.c_str(), dest.c_str(), index, options);
    if (!copy) return ReportLibraryError("cannot copy " + ShowPath(src));
    if (int rc = doc.Save()) return rc;
    printf("%s -> %s\n", ShowPath(src).c_str(), PathOf(dest, copy).c_str());
    return kExitOk;
}

int RunRm(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, true, at)) return rc;
    // Checked before marking, so a recycled entry is not marked a second time.
    if (IsRecycled(qbx_entry_getattr(at.entry)))
        return ReportError(ShowPath(path) + " is in the recycle bin already (see 'purge')");
    if (!qbx_mark_removed(doc.Handle(), path.c_str()))
        return ReportLibraryError("cannot remove " + ShowPath(path));
    if (int rc = doc.Save()) return rc;
    // The first path is the one given; the second takes the entry's name after the removal, which
    // is the name to hand to 'restore'.
    printf("%s -> recycle bin as %s\n", ShowPath(path).c_str(),
           PathOf(ParentOf(path), at.entry).c_str());
    return kExitOk;
}

int RunRestore(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    std::string path = DocPath(args.positional[1]);
    Found at;
    if (int rc = RequireEntry(doc.Handle(), path, true, true, at)) return rc;
    // The reverse of the test in RunRm: an entry that is not itself marked as recycled is refused,
    // and nothing is saved.
    if (!IsRecycled(qbx_entry_getattr(at.entry)))
        return ReportError(ShowPath(path) + " is not in the recycle bin");
    if (!qbx_entry_unremove(at.entry))
        return ReportLibraryError("cannot restore " + ShowPath(path));
    if (int rc = doc.Save()) return rc;
    // The name is read again after the restore, so the second path shows what the entry is called
    // from now on.
    printf("restored %s as %s\n", ShowPath(path).c_str(), PathOf(ParentOf(path), at.entry).c_str());
    return kExitOk;
}

namespace {

// Enters every locked encrypted branch the purge deletes (its password asked
// like a folder password): the library deletes only a branch whose contents it
// knows, so that their chains are freed with it.
int EnterPurgedBranches(QBX_DOC doc, bool top) {
    struct Item {
        std::string path;
        // True when the folder itself or one above it is to be purged; children inherit it.
        bool purged;
    };
    std::vector<Item> todo{{"", false}};
    while (!todo.empty()) {
        const Item item = todo.back();
        todo.pop_back();
        std::vector<Child> children;
        if (int rc = ListChildren(doc, item.path, children)) return rc;
        for (const Child &c : children) {
            // A name with a backslash cannot be addressed by path.
            if (!c.isFolder || c.name.find('\\') != std::string::npos) continue;
            const std::string path = JoinDocPath(item.path, c.name);
            // With top set, a recycled folder counts only directly under the root, where item.path
            // is empty. If "a" is recycled there, "a\d" inherits the mark, while a recycled "b\c"
            // under a kept "b" does not. Without top, a recycled folder counts at any depth.
            const bool purged = item.purged || (IsRecycled(c.attr) && (!top || item.path.empty()));
            if (purged && qbx_get_encryptstate(doc, path.c_str()) == 2) {
                // Called for its effect of opening the branch; at is not used afterwards. This
                // comes before the folder is queued, so its contents can be listed and locked
                // branches nested in it are found in turn.
                Found at;
                if (int rc = RequireEntry(doc, path, false, true, at)) return rc;
            }
            todo.push_back({path, purged});
        }
    }
    return kExitOk;
}

} // namespace

int RunPurge(const Args &args) {
    Document doc;
    if (int rc = doc.Open(args.positional[0], true)) return rc;
    QBX_DOC h = doc.Handle();
    // Done before the first count, so both counts are taken with these branches already open.
    if (int rc = EnterPurgedBranches(h, args.Has("top"))) return rc;
    long before = 0, after = 0;
    if (!qbx_enum_entries(h, "", CountAll, 1, reinterpret_cast<intptr_t>(&before)))
        return ReportLibraryError("cannot count the entries");
    // The second argument is 0 for --top and 1 for a purge at every depth.
    if (!qbx_purge(h, args.Has("top") ? 0 : 1)) return ReportLibraryError("cannot purge");
    if (!qbx_enum_entries(h, "", CountAll, 1, reinterpret_cast<intptr_t>(&after)))
        return ReportLibraryError("cannot count the entries");
    if (int rc = doc.Save()) return rc;
    // The difference includes what lay inside deleted folders: 12 entries before and 9 after print
    // 3. With nothing to purge the document is still saved and 0 is printed.
    printf("purged %ld entries\n", before - after);
    return kExitOk;
}

} // namespace qbxtool
