// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The C interface of libqbx.so as the application uses it: the library is
// loaded with dlopen, every export is looked up by name, and all calls go
// through those pointers. The exception class comes from the program's own copy
// of the foundation library, so a catch here proves that errors raised inside
// the library match the program's type.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "my_exception.h"
#include "qbx.h"
#include "qbx_export_list.h"

namespace {

#define QBX_COUNT_ONE(name) +1
constexpr int kExportCount = 0 QBX_EXPORT_LIST(QBX_COUNT_ONE);
#undef QBX_COUNT_ONE
static_assert(kExportCount == 94 && kExportCount == QBX_EXPORT_COUNT,
              "the interface has 94 exports");

// Pointers to the exports, typed after the declarations in qbx.h.
struct QbxLib {
// The leading :: is needed because the member has the same name as the function whose type it
// takes. The operand of decltype is not evaluated, so naming the function here does not make the
// test program link against the library.
#define QBX_POINTER(name) decltype(&::name) name = nullptr;
    QBX_EXPORT_LIST(QBX_POINTER)
#undef QBX_POINTER
    void *module = nullptr;
    // Filled when dlopen fails, in which case missing stays empty because no lookup was tried. A
    // test therefore has to look at module first and at missing second.
    std::string loadError;
    std::vector<std::string> missing;
};

// Loads the library on the first call and hands the same object to later callers; the
// initialisation of a local static runs once. There is no dlclose, so the pointers stay usable
// until the program ends. A failed load is not raised here: the object comes back with a null
// module and null pointers, and the tests assert on that.
const QbxLib &Lib() {
    static const QbxLib lib = [] {
        QbxLib l;
        // RTLD_NOW makes an unresolved function reference inside the library fail here with a
        // readable text instead of at some later call. RTLD_LOCAL keeps the library's names from
        // serving libraries loaded afterwards, so the tests reach it through the pointers.
        l.module = dlopen(QBX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!l.module) {
            // dlerror may return null, and a std::string must not be assigned from a null pointer,
            // hence the fallback text.
            const char *e = dlerror();
            l.loadError = e ? e : "dlopen failed";
            return l;
        }
// Looks the export up under its plain C name and casts the result to the type declared for the
// member. A failed lookup is noted and the expansion goes on to the next name, so one run reports
// the whole list of missing exports.
#define QBX_RESOLVE(name)                                                                          \
    l.name = reinterpret_cast<decltype(l.name)>(dlsym(l.module, #name));                           \
    if (!l.name) l.missing.push_back(#name);
        QBX_EXPORT_LIST(QBX_RESOLVE)
#undef QBX_RESOLVE
        return l;
    }();
    return lib;
}

// Builds the set from the same list as the pointers, so the tests cannot drift from it. It is
// returned by value because the null-handle test erases names from its copy.
std::set<std::string> ExportNames() {
    return {
#define QBX_NAME(name) #name,
        QBX_EXPORT_LIST(QBX_NAME)
#undef QBX_NAME
    };
}

// The separator is added once something has been written: {"a", "b"} gives "a, b", and an empty
// vector gives an empty string.
std::string Join(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s;
}

// A xorshift generator: the same length and seed give the same bytes in each run, so a failure can
// be repeated, and a longer request begins with the bytes of a shorter one. The output has no
// pattern a packer could use, which makes it the counterpart of TextBytes.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    // The generator would stay at zero forever if it started there; the + 1 makes seed 0 start
    // from 1. The multiplier is odd, so different seeds give different starting states modulo
    // 2^32.
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x >> 24);
    }
    return s;
}

// Repetitive text that packs well. The number closing a line is the length built so far modulo 97:
// the first line ends in 0 and is 46 bytes long, the second ends in 46 and brings the total to 93,
// the third ends in 93. Lines thus differ slightly, and the same length gives the same text.
std::string TextBytes(size_t n) {
    std::string s;
    while (s.size() < n)
        s += "The quick brown fox jumps over the lazy dog " + std::to_string(s.size() % 97) + "\n";
    // The loop stops at or past n, in the middle of no particular line; cutting here gives exactly
    // n bytes.
    s.resize(n);
    return s;
}

// --- callbacks -------------------------------------------------------------

struct PasswdCall {
    // Copies of the texts, so the checks made after the call do not depend on how long the
    // caller's pointers live.
    std::string name, caption;
    int kind;
};
// Global because the password callback has no user value through which a test could pass its own
// state. SetUp resets it, so a test starts with a cancelling user and an empty log.
struct {
    const char *answer = nullptr; // null: the user cancels
    std::vector<PasswdCall> calls;
} g_passwd;

// Logs the request before answering, so a cancelled prompt is counted as well. A null text is
// stored as "<null>": a std::string cannot be built from null, and this way null stays distinct
// from an empty caption.
const char *ScriptedPasswd(const char *name, const char *caption, int kind) {
    g_passwd.calls.push_back({name ? name : "<null>", caption ? caption : "<null>", kind});
    return g_passwd.answer;
}

struct EnumCall {
    int isFolder;
    std::string name, hint;
    int32_t attr;
};
// What qbx_file_read passed: the bytes, the number of pieces, and after how
// many pieces to stop (0: never).
struct Pieces {
    std::string bytes;
    int count = 0;
    int stopAfter = 0;
};

// The user value must be the address of a Pieces object. The answer 0 stops the reading: with
// stopAfter = 1 the first piece raises count to 1, 1 < 1 is false, and no second piece should
// come. The null-handle test can pass 0 as the user value because the callback must not run there.
uint8_t CollectPiece(const void *data, int32_t size, intptr_t user) {
    auto *p = reinterpret_cast<Pieces *>(user);
    p->bytes.append(static_cast<const char *>(data), size_t(size));
    ++p->count;
    return p->stopAfter == 0 || p->count < p->stopAfter;
}

struct EnumLog {
    std::vector<EnumCall> calls;
    // The default is a count no walk reaches, so a fresh log lets the enumeration run to its end.
    size_t stopAt = SIZE_MAX; // the call that answers false
    int foreignUser = 0;      // calls whose user value was not this log
};
// The log the running test expects to receive. LogEntry dereferences it even when the user value
// is wrong, and SetUp does not touch it, so a test has to point it at its own log before
// enumerating.
EnumLog *g_enumLog = nullptr;

// Compares the user value with the expected address before using it as a pointer, so a damaged
// value is counted and ends the walk instead of being dereferenced. With stopAt = 3 the first two
// calls answer 1 and the third answers 0, which leaves exactly three logged calls.
uint8_t LogEntry(int isFolder, const char *name, const char *hint, int32_t attr, intptr_t user) {
    if (user != reinterpret_cast<intptr_t>(g_enumLog)) {
        ++g_enumLog->foreignUser;
        return 0;
    }
    auto *log = reinterpret_cast<EnumLog *>(user);
    log->calls.push_back({isFolder, name ? name : "<null>", hint ? hint : "<null>", attr});
    return log->calls.size() < log->stopAt ? 1 : 0;
}

struct OptimizeCall {
    int32_t total, moved, index;
    intptr_t user;
};
// Kept outside the user value on purpose of use: the optimize callback does not need that value as
// a pointer, so the test can pass an arbitrary number and check that it arrives unchanged.
struct {
    std::vector<OptimizeCall> calls;
    size_t stopAt = SIZE_MAX;
} g_optimize;

// Asks for a stop by writing 1 to *stop and otherwise leaves the flag as the library set it. With
// stopAt = 1 the very first report ends the run.
void LogOptimize(int32_t total, int32_t moved, int32_t index, intptr_t user, uint8_t *stop) {
    g_optimize.calls.push_back({total, moved, index, user});
    if (g_optimize.calls.size() >= g_optimize.stopAt) *stop = 1;
}

// What the progress callback was told, and when it answers stop.
struct ProgressLog {
    int calls = 0;
    int32_t lastDone = 0, total = -1;
    bool backwards = false;     // done went down
    int32_t stopAt = INT32_MAX; // answer 0 once done reaches it
};

uint8_t LogProgress(int32_t done, int32_t total, intptr_t user) {
    auto *log = reinterpret_cast<ProgressLog *>(user);
    ++log->calls;
    if (done < log->lastDone) log->backwards = true;
    log->lastDone = done;
    log->total = total;
    return done < log->stopAt;
}

// Shared by the two counting callbacks below. The null-handle test passes them along and expects
// this to stay 0.
int g_callbackCalls = 0;
uint8_t CountEntry(int, const char *, const char *, int32_t, intptr_t) {
    ++g_callbackCalls;
    return 1;
}
void CountOptimize(int32_t, int32_t, int32_t, intptr_t, uint8_t *) {
    ++g_callbackCalls;
}

// --- fixture ---------------------------------------------------------------

struct Record {
    std::string id, msg, where, parameters, comments;
};

// Gives a test its own temporary folder and reset callback scripts, and keeps a list of the
// documents it opened. Open adds to that list, Close removes from it, and TearDown closes what is
// left before the folder is deleted, so a test that ends early on a failed assertion still
// releases its documents.
class QbxApi : public ::testing::Test {
  protected:
    const QbxLib &q = Lib();

    // A fatal failure here makes the framework skip the test body, so no test goes on to call a
    // null export pointer.
    void SetUp() override {
        ASSERT_NE(q.module, nullptr) << q.loadError;
        ASSERT_TRUE(q.missing.empty()) << "missing exports: " << Join(q.missing);
        // mkdtemp replaces the six X characters in place and needs a writable, zero-terminated
        // buffer, hence the copy into a vector with a 0 appended.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-apitest-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        // Assigning {} brings back the member defaults as well as emptying the logs: a null answer
        // here and SIZE_MAX for stopAt below.
        g_passwd = {};
        g_optimize = {};
        g_callbackCalls = 0;
    }
    void TearDown() override {
        // Documents are closed before the folder goes. Results are not checked, since a test that
        // failed may leave a document in any state.
        for (QBX_DOC d : open_)
            q.qbx_close(d);
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not turn into a test failure.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    // Truncates an existing file. Writing an empty string leaves a file of zero length, which the
    // tests then open as a new document.
    static void WriteFile(const std::string &path, const std::string &bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // A file that is missing or cannot be opened reads as an empty string, so tests that care
    // about existence ask the file system instead.
    static std::string ReadFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An outside file with the given bytes.
    std::string Outside(const std::string &name, const std::string &bytes) const {
        // The path is returned as a std::string. Calls of the form Outside(...).c_str() inside an
        // argument list work because that temporary lives until the end of the full expression;
        // storing the bare pointer for later would leave it dangling.
        std::string p = Path(name);
        WriteFile(p, bytes);
        return p;
    }

    // Remembers successful opens and returns null for the others without reporting a failure,
    // because several tests expect the open to be refused.
    QBX_DOC Open(const std::string &path, bool readOnly, GetPasswdCallback cb = nullptr) {
        QBX_DOC d = q.qbx_open(path.c_str(), readOnly ? 1 : 0, cb);
        if (d) open_.push_back(d);
        return d;
    }
    void Close(QBX_DOC d) {
        // Taken off the list before closing, so TearDown does not close the same handle a second
        // time.
        open_.erase(std::remove(open_.begin(), open_.end(), d), open_.end());
        EXPECT_EQ(q.qbx_close(d), 1) << Id();
    }
    // A new document: the program makes an empty file and opens it.
    QBX_DOC NewDoc(const std::string &name = "doc.qmf") {
        WriteFile(Path(name), "");
        QBX_DOC d = Open(Path(name), false);
        // A fatal assertion cannot be used in a function that returns a value, so a failed open
        // still comes back as null and the callers check the result themselves.
        EXPECT_NE(d, nullptr) << Id();
        return d;
    }

    std::string Id() const { return q._error_getid(); }
    // Copies the five texts at once. Tests can then call further exports, which may change the
    // record, and still compare against this state.
    Record Rec() const {
        return {q._error_getid(), q._error_getmsg(), q._error_getwhere(), q._error_getparameters(),
                q._error_getcomments()};
    }
    bool RecordEmpty() const {
        Record r = Rec();
        return r.id.empty() && r.msg.empty() && r.where.empty() && r.parameters.empty() &&
               r.comments.empty();
    }
    // Leaves a failure in the record.
    void FillRecord(QBX_DOC d) {
        // The empty path names the root, whose renaming is refused, so a known id lands in the
        // record without the tree being changed. Tests call this before a success to tell a record
        // that was emptied from one that was simply not written.
        EXPECT_EQ(q.qbx_rename(d, "", "x"), 0);
        EXPECT_EQ(Id(), "_TEntryBase.RenameRootErr");
    }

    // Runs f; the id of the foundation error it raised, "" when none, or a
    // marker when something else escaped.
    template <class F> static std::string Raised(F &&f) {
        try {
            f();
        } catch (const EMyLocaleException &e) {
            return e.Id();
        } catch (...) {
            // The marker equals neither the empty string nor an error id, so an exception whose
            // type does not match across the library boundary shows up as a failed comparison
            // instead of ending the test program.
            return "<not an EMyLocaleException>";
        }
        return "";
    }

    std::string dir_;
    std::vector<QBX_DOC> open_;
};

// --- loading ---------------------------------------------------------------

TEST(QbxExports, EveryExportResolvesByName) {
    const QbxLib &q = Lib();
    // Has to be fatal: with glibc a null handle asks dlsym for its default search, which covers
    // the program's own symbols, and the two lookups below would then say nothing about the
    // library.
    ASSERT_NE(q.module, nullptr) << q.loadError;
    EXPECT_TRUE(q.missing.empty()) << "missing exports: " << Join(q.missing);
    // Everything else is hidden: internal functions cannot be reached by name.
    EXPECT_EQ(dlsym(q.module, "_Z14PackMethodNamei"), nullptr);
    EXPECT_EQ(dlsym(q.module, "_Z17MyInternalFailurePKc"), nullptr);
}

// The dynamic symbol table holds the listed exports and, from C++, only the
// exception classes whose type must be shared with the program.
TEST(QbxExports, OnlyTheInterfaceAndTheExceptionClassesAreExported) {
    // The symbol table is read with an external tool; where it is not installed the test is
    // skipped rather than failed.
    if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
    // The quotes keep a path with spaces in one piece, and 2>&1 puts the tool's error text into
    // the same output, so the assertion on the exit status can print it.
    std::string cmd = std::string("nm -D --defined-only '") + QBX_LIBRARY_PATH + "' 2>&1";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    // A pipe may deliver its data in several parts, so reading goes on until fread returns 0.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;

    const std::set<std::string> wanted = ExportNames();
    const std::regex versionNode("QBX_[0-9]+");
    // Matches type information, type names, vtables and non-const members of classes whose names
    // begin with EMy, for example "_ZTI18EMyLocaleException", where 18 is the length of the class
    // name. A const member starts with "_ZNK" and does not match, nor does a function outside such
    // a class.
    const std::regex exceptionClass("_Z(T[ISV]|N)[0-9]+EMy[A-Za-z]+.*");
    std::set<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        ASSERT_GE(f.size(), 2u) << line;
        // The type letter and the name are taken from the end of the line, so it does not matter
        // whether an address column stands in front of them.
        const std::string type = f[f.size() - 2];
        std::string name = f.back();
        // The tool appends the symbol version after an @ sign: "qbx_open@@QBX_1" is cut to
        // "qbx_open". Without an @ sign, find gives npos and substr keeps the whole name.
        name = name.substr(0, name.find('@'));
        // A symbol version defined by the library is listed as an absolute symbol under the
        // version's name; it is no function and is passed over.
        if (type == "A" && std::regex_match(name, versionNode)) continue; // version definition
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test. C++ names are checked and then skipped, so they do not enter the set
        // compared at the end.
        if (name.rfind("_Z", 0) == 0) {
            EXPECT_TRUE(std::regex_match(name, exceptionClass)) << "C++ symbol exported: " << line;
            continue;
        }
        EXPECT_TRUE(wanted.count(name)) << "unexpected symbol: " << line;
        // T marks a global symbol in the code section. An exported variable or a weak function
        // would carry another letter.
        EXPECT_EQ(type, "T") << line;
        found.insert(name);
    }
    // The loop reports names that should not be there; this comparison also reports names that are
    // wanted but absent.
    EXPECT_EQ(found, wanted);
}

// --- information and the error record --------------------------------------

TEST_F(QbxApi, InformationExportsAndPackNames) {
    EXPECT_EQ(q._get_version(), 0x20002);
    EXPECT_EQ(q._get_version(), 131074);

    const struct {
        int32_t method;
        const char *name;
    } packNames[] = {{0, "ZLIB"},          {255, "LZ_QUORVID 0.1"}, {-1, "NOT COMPRESSED"},
                     {-2, "-ERROR-"},      {256, "ENCRYPTED"},      {7, "UNKNOWN/ERROR"},
                     {1, "UNKNOWN/ERROR"}, {-3, "UNKNOWN/ERROR"},   {INT32_MIN, "UNKNOWN/ERROR"}};
    for (const auto &c : packNames)
        EXPECT_STREQ(q._get_packname(c.method), c.name) << c.method;

    EXPECT_STRNE(q._get_copyright(), "");
    // Web address, a line feed, e-mail address.
    std::string contact = q._get_contactmsg();
    size_t lf = contact.find('\n');
    ASSERT_NE(lf, std::string::npos) << contact;
    EXPECT_GT(lf, 0u);
    EXPECT_EQ(contact.find('\n', lf + 1), std::string::npos) << contact;
    EXPECT_NE(contact.find('@', lf), std::string::npos) << contact;
}

TEST_F(QbxApi, InformationAndRecordReadersLeaveTheRecordAlone) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    FillRecord(doc);
    // These are copies, so the calls below cannot change them through a shared buffer. The texts
    // are checked for known contents first, otherwise two empty records would compare equal and
    // prove nothing.
    const Record before = Rec();
    EXPECT_EQ(before.msg, "Can't rename root folder!");
    EXPECT_EQ(before.where, "_TEntryBase::_SetName()");
    EXPECT_NE(before.parameters.find("NewName = x"), std::string::npos) << before.parameters;

    TEntryTime t{};
    q._get_version();
    q._get_copyright();
    q._get_contactmsg();
    q._get_packname(0);
    q._qbx_comparetime(&t, &t);
    q._error_getid();
    q._error_getmsg();
    const Record after = Rec();
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.msg, before.msg);
    EXPECT_EQ(after.where, before.where);
    EXPECT_EQ(after.parameters, before.parameters);
}

// Every kind of export empties the record when it succeeds after a failure.
TEST_F(QbxApi, SuccessAfterFailureLeavesAnEmptyRecord) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // The handle is kept because the first case expects the second lookup to return the same
    // entry, not a new one of the same name.
    QBX_ENTRY folder = q.qbx_get_folder(doc, "Notes", 1);
    ASSERT_NE(folder, nullptr);
    WriteFile(Path("other.qmf"), "");

    const struct {
        const char *what;
        std::function<bool()> call; // true when the call succeeded
    } cases[] = {
        {"trapping path export", [&] { return q.qbx_get_folder(doc, "Notes", 0) == folder; }},
        {"trapping document export", [&] { return q.qbx_get_blockcount(doc) == 1; }}, // the FAT
        {"non-trapping document export", [&] { return q.qbx_isbuffered(doc) == 1; }},
        {"non-trapping path export", [&] { return q.qbx_path_exists(doc, "notes") == 1; }},
        {"entry export", [&] { return std::string(q.qbx_entry_getname(folder)) == "Notes"; }},
        {"trapping entry export", [&] { return q.qbx_entry_sethint(folder, "h") == 1; }},
        {"open", [&] { return Open(Path("other.qmf"), true) != nullptr; }},
    };
    // The record is filled again before each call. Without that, an export that leaves the record
    // untouched would pass on the emptiness left by the case before it.
    for (const auto &c : cases) {
        FillRecord(doc);
        EXPECT_TRUE(c.call()) << c.what;
        EXPECT_TRUE(RecordEmpty()) << c.what << " left " << Id();
    }
}

// A null handle gives the failure value, raises nothing and empties the record.
TEST_F(QbxApi, NullHandleGivesTheFailureValueAndAnEmptyRecord) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    const std::string source = Outside("source.txt", "content");
    const std::string target = Path("must-not-exist");
    const char *src = source.c_str();
    const char *dst = target.c_str();
    const TEntryTime zero{};
    auto zeroTime = [&](const TEntryTime &t) { return memcmp(&t, &zero, sizeof t) == 0; };

    using L = const QbxLib &;
    const struct {
        const char *name;
        std::function<bool(L)> failed;
    } cases[] = {
        {"qbx_close", [](L l) { return l.qbx_close(nullptr) == 0; }},
        {"qbx_save", [](L l) { return l.qbx_save(nullptr) == 0; }},
        {"qbx_flush", [](L l) { return l.qbx_flush(nullptr) == 0; }},
        {"qbx_ismodified", [](L l) { return l.qbx_ismodified(nullptr) == 0; }},
        {"qbx_isreadonly", [](L l) { return l.qbx_isreadonly(nullptr) == 0; }},
        {"qbx_isbuffered", [](L l) { return l.qbx_isbuffered(nullptr) == 0; }},
        {"qbx_set_buffered", [](L l) { return l.qbx_set_buffered(nullptr, 1) == 0; }},
        {"qbx_get_defpackmethod", [](L l) { return l.qbx_get_defpackmethod(nullptr) == -2; }},
        {"qbx_get_defpacklevel", [](L l) { return l.qbx_get_defpacklevel(nullptr) == -1; }},
        {"qbx_set_defpackmethod", [](L l) { return l.qbx_set_defpackmethod(nullptr, 255) == 0; }},
        {"qbx_set_defpacklevel", [](L l) { return l.qbx_set_defpacklevel(nullptr, 3) == 0; }},
        {"qbx_set_integritycheck", [](L l) { return l.qbx_set_integritycheck(nullptr, 1) == 0; }},
        {"qbx_get_pwdhash", [](L l) { return l.qbx_get_pwdhash(nullptr) == 0; }},
        {"qbx_set_passwd", [](L l) { return l.qbx_set_passwd(nullptr, "pw") == 0; }},
        {"qbx_lock", [](L l) { return l.qbx_lock(nullptr, "pw") == 0; }},
        {"qbx_unlock", [](L l) { return l.qbx_unlock(nullptr, "pw") == 0; }},
        {"qbx_islocked", [](L l) { return l.qbx_islocked(nullptr) == 0; }},
        {"qbx_make_mirror", [&](L l) { return l.qbx_make_mirror(nullptr, dst) == -1; }},
        {"qbx_optimizeforsize",
         [](L l) { return l.qbx_optimizeforsize(nullptr, CountOptimize, 1) == -1; }},
        {"qbx_purge", [](L l) { return l.qbx_purge(nullptr, 1) == 0; }},
        {"qbx_get_blockcount", [](L l) { return l.qbx_get_blockcount(nullptr) == -1; }},
        {"qbx_get_totalsize", [](L l) { return l.qbx_get_totalsize(nullptr) == -1; }},
        {"qbx_get_fragmentsize", [](L l) { return l.qbx_get_fragmentsize(nullptr) == -1; }},
        {"qbx_get_streamsize", [](L l) { return l.qbx_get_streamsize(nullptr) == -1; }},
        {"qbx_get_folder", [](L l) { return l.qbx_get_folder(nullptr, "a", 1) == nullptr; }},
        {"qbx_get_file", [](L l) { return l.qbx_get_file(nullptr, "a", 1) == nullptr; }},
        {"qbx_path_exists", [](L l) { return l.qbx_path_exists(nullptr, "") == 0; }},
        {"qbx_get_hint",
         [](L l) {
             const char *h = l.qbx_get_hint(nullptr, "");
             return h && !*h;
         }},
        {"qbx_get_attr", [](L l) { return l.qbx_get_attr(nullptr, "") == 0; }},
        {"qbx_get_filecount", [](L l) { return l.qbx_get_filecount(nullptr, "", -1) == 0; }},
        {"qbx_get_foldercount", [](L l) { return l.qbx_get_foldercount(nullptr, "", -1) == 0; }},
        {"qbx_enum_entries",
         [](L l) { return l.qbx_enum_entries(nullptr, "", CountEntry, 1, 0) == 0; }},
        {"qbx_rename", [](L l) { return l.qbx_rename(nullptr, "a", "b") == 0; }},
        {"qbx_mark_removed", [](L l) { return l.qbx_mark_removed(nullptr, "a") == 0; }},
        {"qbx_copy", [](L l) { return l.qbx_copy(nullptr, "a", "", -1, 0) == nullptr; }},
        {"qbx_move", [](L l) { return l.qbx_move(nullptr, "a", "", -1, 0) == nullptr; }},
        {"qbx_import_file", [&](L l) { return l.qbx_import_file(nullptr, "a", src) == -1; }},
        {"qbx_export_file", [&](L l) { return l.qbx_export_file(nullptr, "a", dst) == -1; }},
        {"qbx_updatefile_bytime",
         [&](L l) { return l.qbx_updatefile_bytime(nullptr, "a", src) == -1; }},
        {"qbx_set_folderpasswd", [](L l) { return l.qbx_set_folderpasswd(nullptr, "", "p") == 0; }},
        {"qbx_entry_gettime",
         [&](L l) {
             return zeroTime(l.qbx_entry_gettime(nullptr, 0)) &&
                    zeroTime(l.qbx_entry_gettime(nullptr, 1));
         }},
        {"qbx_entry_getname",
         [](L l) {
             const char *s = l.qbx_entry_getname(nullptr);
             return s && !*s;
         }},
        {"qbx_entry_gethint",
         [](L l) {
             const char *s = l.qbx_entry_gethint(nullptr);
             return s && !*s;
         }},
        {"qbx_entry_getattr", [](L l) { return l.qbx_entry_getattr(nullptr) == 0; }},
        {"qbx_entry_getappattr", [](L l) { return l.qbx_entry_getappattr(nullptr) == 0; }},
        {"qbx_entry_getowner", [](L l) { return l.qbx_entry_getowner(nullptr) == nullptr; }},
        {"qbx_entry_getindex", [](L l) { return l.qbx_entry_getindex(nullptr) == -1; }},
        {"qbx_entry_moveto", [](L l) { return l.qbx_entry_moveto(nullptr, 0) == -1; }},
        {"qbx_entry_unremove", [](L l) { return l.qbx_entry_unremove(nullptr) == 0; }},
        {"qbx_entry_setname", [](L l) { return l.qbx_entry_setname(nullptr, "n") == 0; }},
        {"qbx_entry_sethint", [](L l) { return l.qbx_entry_sethint(nullptr, "h") == 0; }},
        {"qbx_entry_setattr", [](L l) { return l.qbx_entry_setattr(nullptr, 1) == 0; }},
        {"qbx_entry_setappattr", [](L l) { return l.qbx_entry_setappattr(nullptr, 1) == 0; }},
        {"qbx_entry_insextra", [](L l) { return l.qbx_entry_insextra(nullptr, 0, 1) == 0; }},
        {"qbx_entry_setextra", [](L l) { return l.qbx_entry_setextra(nullptr, 0, 1) == 0; }},
        {"qbx_entry_addextra", [](L l) { return l.qbx_entry_addextra(nullptr, 1) == 0; }},
        {"qbx_entry_delextra", [](L l) { return l.qbx_entry_delextra(nullptr, 1) == 0; }},
        {"qbx_entry_delextra_pos", [](L l) { return l.qbx_entry_delextra_pos(nullptr, 0) == 0; }},
        {"qbx_entry_getextra", [](L l) { return l.qbx_entry_getextra(nullptr, 0) == 0; }},
        {"qbx_folder_getfile",
         [](L l) { return l.qbx_folder_getfile(nullptr, "a", 1) == nullptr; }},
        {"qbx_folder_getpwdhash", [](L l) { return l.qbx_folder_getpwdhash(nullptr) == 0; }},
        {"qbx_folder_entryexist", [](L l) { return l.qbx_folder_entryexist(nullptr, "a") == 0; }},
        {"qbx_folder_setpasswd", [](L l) { return l.qbx_folder_setpasswd(nullptr, "p") == 0; }},
        {"qbx_folder_sortbyhint",
         [](L l) { return l.qbx_folder_sortbyhint(nullptr, 1, 1, 1) == -1; }},
        {"qbx_folder_sortbycreatetime",
         [](L l) { return l.qbx_folder_sortbycreatetime(nullptr, 1, 1) == -1; }},
        {"qbx_folder_sortbymodifytime",
         [](L l) { return l.qbx_folder_sortbymodifytime(nullptr, 1, 1) == -1; }},
        {"qbx_file_exportto", [&](L l) { return l.qbx_file_exportto(nullptr, dst) == -1; }},
        {"qbx_file_read", [](L l) { return l.qbx_file_read(nullptr, CollectPiece, 0) == -1; }},
        {"qbx_set_progress", [](L l) { return l.qbx_set_progress(nullptr, nullptr, 0) == 0; }},
        {"qbx_entry_settime",
         [](L l) {
             return l.qbx_entry_settime(nullptr, 0, TEntryTime{2001, 5, 6, 0, 7, 8, 9, 10}) == 0;
         }},
        {"qbx_isencrypted", [](L l) { return l.qbx_isencrypted(nullptr) == 0; }},
        {"qbx_encrypt", [](L l) { return l.qbx_encrypt(nullptr, "pw", 1, 8) == -1; }},
        {"qbx_decrypt", [](L l) { return l.qbx_decrypt(nullptr, "pw") == -1; }},
        {"qbx_set_encryptpasswd",
         [](L l) { return l.qbx_set_encryptpasswd(nullptr, "pw", 1, 8) == 0; }},
        {"qbx_folder_isencrypted", [](L l) { return l.qbx_folder_isencrypted(nullptr) == 0; }},
        {"qbx_folder_encrypt", [](L l) { return l.qbx_folder_encrypt(nullptr, "pw", 1, 8) == -1; }},
        {"qbx_folder_decrypt", [](L l) { return l.qbx_folder_decrypt(nullptr, "pw") == -1; }},
        {"qbx_folder_set_encryptpasswd",
         [](L l) { return l.qbx_folder_set_encryptpasswd(nullptr, "pw", 1, 8) == 0; }},
        {"qbx_get_encryptstate", [](L l) { return l.qbx_get_encryptstate(nullptr, "") == -1; }},
        {"qbx_file_getsize",
         [](L l) {
             return l.qbx_file_getsize(nullptr, 0) == 0 && l.qbx_file_getsize(nullptr, 1) == 0;
         }},
        {"qbx_file_getpackmethod", [](L l) { return l.qbx_file_getpackmethod(nullptr) == -2; }},
        {"qbx_file_getpacklevel", [](L l) { return l.qbx_file_getpacklevel(nullptr) == -1; }},
    };

    std::set<std::string> covered;
    for (const auto &c : cases) {
        covered.insert(c.name);
        FillRecord(doc);
        bool failed = false;
        EXPECT_EQ(Raised([&] { failed = c.failed(q); }), "") << c.name;
        EXPECT_TRUE(failed) << c.name;
        EXPECT_TRUE(RecordEmpty()) << c.name << " left " << Id();
    }
    EXPECT_EQ(g_callbackCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(ReadFile(source), "content");

    // Every export that takes a handle is in the table.
    std::set<std::string> handleExports = ExportNames();
    for (const char *n : {"_get_version", "_get_copyright", "_get_contactmsg", "_get_packname",
                          "_qbx_comparetime", "_error_getid", "_error_getmsg", "_error_getwhere",
                          "_error_getparameters", "_error_getcomments", "qbx_open", "qbx_create"})
        handleExports.erase(n);
    EXPECT_EQ(covered, handleExports);
}

TEST_F(QbxApi, EntryTimesAndTheirComparison) {
    const TEntryTime zero{};
    TEntryTime t = q.qbx_entry_gettime(nullptr, 0);
    // The structure crosses the C interface by value, so the program and the library have to agree
    // on its size; a change stops the build here.
    static_assert(sizeof(TEntryTime) == 16, "sixteen bytes by value");
    EXPECT_EQ(memcmp(&t, &zero, sizeof t), 0);

    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    QBX_ENTRY f = q.qbx_get_file(doc, "a.txt", 1);
    ASSERT_NE(f, nullptr);
    // The import sets the modification time to the outside file's.
    const std::string outside = Outside("old.txt", "x");
    // UTIME_OMIT leaves the access time as it is. 946684800 is midnight UTC at the start of 2000,
    // and 43200 adds twelve hours. From noon, a local time zone may shift the hour or the day but
    // not the year or month checked below.
    struct timespec old[2] = {{0, UTIME_OMIT}, {946684800 + 43200, 0}}; // 2000-01-01 12:00 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, outside.c_str(), old, 0), 0);
    ASSERT_GE(q.qbx_import_file(doc, "b.txt", outside.c_str()), 0) << Id();
    QBX_ENTRY b = q.qbx_get_file(doc, "b.txt", 0);
    ASSERT_NE(b, nullptr);

    TEntryTime created = q.qbx_entry_gettime(b, 0);
    TEntryTime modified = q.qbx_entry_gettime(b, 1);
    TEntryTime modifiedToo = q.qbx_entry_gettime(b, 7); // any value other than 0
    EXPECT_EQ(memcmp(&modified, &modifiedToo, sizeof modified), 0);
    EXPECT_EQ(modified.wYear, 2000);
    EXPECT_EQ(modified.wMonth, 1);
    // The creation time comes from the moment of the import, not from the outside file, which is
    // why it is compared with a recent year and lies after the modification time.
    EXPECT_GE(created.wYear, 2024);
    EXPECT_EQ(q._qbx_comparetime(&modified, &created), -1);
    EXPECT_EQ(q._qbx_comparetime(&created, &modified), 1);
    EXPECT_EQ(q._qbx_comparetime(&created, &created), 0);
    // A null argument gives 0, the same answer as for two equal times.
    EXPECT_EQ(q._qbx_comparetime(nullptr, &created), 0);
}

// Times set through the interface come back as set, survive a save, change
// nothing else, and are refused where the document refuses changes.
TEST_F(QbxApi, EntryTimesCanBeSet) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    QBX_ENTRY f = q.qbx_get_file(doc, "A\\a.txt", 1);
    QBX_ENTRY folder = q.qbx_get_folder(doc, "A", 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(q.qbx_entry_setattr(f, QBX_ATTR_READONLY), 1);
    const TEntryTime created{2001, 3, 4, 5, 5, 6, 7, 890}, modified{2001, 9, 10, 0, 11, 12, 13, 14},
        summer{2001, 7, 1, 0, 12, 0, 0, 0};
    auto same = [](const TEntryTime &a, const TEntryTime &b) {
        return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
               a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
               a.wMilliseconds == b.wMilliseconds;
    };
    EXPECT_EQ(q.qbx_entry_settime(f, 0, created), 1) << Id();
    EXPECT_EQ(q.qbx_entry_settime(f, 1, modified), 1) << Id();
    EXPECT_EQ(q.qbx_entry_settime(folder, 1, summer), 1) << Id();
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 0), created));
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 1), modified));
    EXPECT_TRUE(same(q.qbx_entry_gettime(folder, 1), summer));
    EXPECT_EQ(q.qbx_entry_getattr(f), QBX_ATTR_READONLY);
    EXPECT_EQ(q.qbx_entry_gettime(q.qbx_get_file(doc, "A\\a.txt", 0), 0).wDayOfWeek,
              0); // a Sunday, not the 5 given
    EXPECT_EQ(q.qbx_ismodified(doc), 1);

    const TEntryTime bad[] = {{2001, 2, 29, 0, 0, 0, 0, 0},
                              {2001, 13, 1, 0, 0, 0, 0, 0},
                              {2001, 1, 1, 0, 24, 0, 0, 0},
                              {2001, 1, 1, 0, 0, 0, 0, 1000},
                              {1600, 1, 1, 0, 0, 0, 0, 0}};
    for (const TEntryTime &t : bad) {
        EXPECT_EQ(q.qbx_entry_settime(f, 1, t), 0) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        EXPECT_EQ(Id(), "MyTools.InvalidTime");
    }
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 1), modified));
    ASSERT_EQ(q.qbx_save(doc), 1);
    Close(doc);

    doc = Open(path, true);
    ASSERT_NE(doc, nullptr);
    f = q.qbx_get_file(doc, "A\\a.txt", 0);
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 0), created));
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 1), modified));
    EXPECT_EQ(q.qbx_entry_settime(f, 1, summer), 0);
    EXPECT_EQ(Id(), "_TEntryBase.ReadOnlyQBXFile");
    EXPECT_TRUE(same(q.qbx_entry_gettime(f, 1), modified));
}

// --- documents -------------------------------------------------------------

TEST_F(QbxApi, DocumentRoundTripThroughTheInterface) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    const std::string random = RandomBytes(20000, 1);
    const std::string text = TextBytes(30000);
    const std::string raw = RandomBytes(3000, 2);
    // Lives outside the blocks below because it links the two sessions: the first fills storedSize
    // at the import, the second compares it with what the reopened document reports.
    struct Stored {
        const char *path;
        int32_t method;
        std::string bytes;
        int32_t storedSize = 0;
    } files[] = {{"Notes\\Sub\\random.bin", 0, random},
                 {"Notes\\text.txt", 255, text},
                 {"raw.dat", -1, raw}};
    {
        QBX_DOC doc = Open(path, false);
        ASSERT_NE(doc, nullptr) << Id();
        // Opening an empty file makes a buffered document that does not count as modified,
        // although the new document has already been set up.
        EXPECT_EQ(q.qbx_isbuffered(doc), 1);
        EXPECT_EQ(q.qbx_isreadonly(doc), 0);
        EXPECT_EQ(q.qbx_ismodified(doc), 0);
        EXPECT_EQ(q.qbx_get_defpackmethod(doc), 0);
        EXPECT_EQ(q.qbx_get_defpacklevel(doc), 6);

        // Leading and repeated trailing backslashes are ignored, and the missing parent folder is
        // made on the way. The owner links are then followed upwards from Sub over Notes to the
        // root, which has no owner and the index -1.
        QBX_ENTRY sub = q.qbx_get_folder(doc, "\\Notes\\Sub\\\\", 1);
        ASSERT_NE(sub, nullptr) << Id();
        EXPECT_STREQ(q.qbx_entry_getname(sub), "Sub");
        QBX_ENTRY notes = q.qbx_entry_getowner(sub);
        ASSERT_NE(notes, nullptr);
        EXPECT_STREQ(q.qbx_entry_getname(notes), "Notes");
        QBX_ENTRY root = q.qbx_entry_getowner(notes);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(q.qbx_get_folder(doc, "\\", 0), root);
        EXPECT_EQ(q.qbx_entry_getowner(root), nullptr);
        EXPECT_EQ(q.qbx_entry_getindex(root), -1);

        for (Stored &f : files) {
            // The default method applies to the imports that follow, and files stored before keep
            // theirs, as the second session checks. The first file uses method 0, which a new
            // document already has, so the setter is called just for real changes.
            if (q.qbx_get_defpackmethod(doc) != f.method) {
                EXPECT_EQ(q.qbx_set_defpackmethod(doc, f.method), 1);
            }
            // Each pass overwrites the same outside file, so the contents compared later can come
            // from nowhere but the document.
            const std::string outside = Outside("in.bin", f.bytes);
            f.storedSize = q.qbx_import_file(doc, f.path, outside.c_str());
            ASSERT_GT(f.storedSize, 0) << f.path << " " << Id();
            QBX_ENTRY e = q.qbx_get_file(doc, f.path, 0);
            ASSERT_NE(e, nullptr) << f.path;
            EXPECT_EQ(q.qbx_file_getsize(e, 1), f.storedSize) << f.path;
        }
        EXPECT_EQ(q.qbx_entry_sethint(sub, "hint of sub"), 1);
        EXPECT_EQ(q.qbx_entry_setappattr(sub, 77), 1);
        // The list goes from 5 to 5, 9, then to 1, 5, 9 when 1 is inserted at position 0, and to
        // 1, 9 when the value 5 is deleted. A second deletion of 5 finds nothing and gives 0. The
        // second session expects 1 and 9.
        EXPECT_EQ(q.qbx_entry_addextra(sub, 5), 1);
        EXPECT_EQ(q.qbx_entry_addextra(sub, 9), 1);
        EXPECT_EQ(q.qbx_entry_insextra(sub, 0, 1), 1);
        EXPECT_EQ(q.qbx_entry_delextra(sub, 5), 1);
        EXPECT_EQ(q.qbx_entry_delextra(sub, 5), 0);
        // Set after the imports, so the stored files keep level 6 while the document itself comes
        // back with 9.
        EXPECT_EQ(q.qbx_set_defpacklevel(doc, 9), 1);
        EXPECT_EQ(q.qbx_ismodified(doc), 1);
        EXPECT_EQ(q.qbx_save(doc), 1) << Id();
        EXPECT_EQ(q.qbx_ismodified(doc), 0);
        EXPECT_EQ(q.qbx_flush(doc), 1) << Id();
        // After the flush the document's idea of its length has to equal the file's size on disk.
        EXPECT_EQ(q.qbx_get_streamsize(doc), int32_t(std::filesystem::file_size(path)));
        Close(doc);
    }
    {
        // Read only: contents, names, hints and extras as saved.
        QBX_DOC doc = Open(path, true);
        ASSERT_NE(doc, nullptr) << Id();
        EXPECT_EQ(q.qbx_isreadonly(doc), 1);
        // A read-only document reports the default settings, not the header's.
        EXPECT_EQ(q.qbx_get_defpackmethod(doc), 0);
        EXPECT_EQ(q.qbx_get_defpacklevel(doc), 6);
        // The path is written in another letter case than the names stored, so this also checks
        // that lookups ignore case.
        EXPECT_STREQ(q.qbx_get_hint(doc, "notes\\SUB"), "hint of sub");
        QBX_ENTRY sub = q.qbx_get_folder(doc, "Notes\\Sub", 0);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(q.qbx_entry_getappattr(sub), 77);
        EXPECT_EQ(q.qbx_entry_getextra(sub, 0), 1);
        EXPECT_EQ(q.qbx_entry_getextra(sub, 1), 9);
        // A position past the end of the list gives 0 rather than an error.
        EXPECT_EQ(q.qbx_entry_getextra(sub, 2), 0);
        EXPECT_EQ(q.qbx_get_filecount(doc, "Notes", -1), 1);
        EXPECT_EQ(q.qbx_get_foldercount(doc, "Notes", -1), 1);
        // Counts the folder's direct files: raw.dat alone, although two more files lie deeper in
        // the tree.
        EXPECT_EQ(q.qbx_get_filecount(doc, "", -1), 1);
        for (const Stored &f : files) {
            QBX_ENTRY e = q.qbx_get_file(doc, f.path, 0);
            ASSERT_NE(e, nullptr) << f.path;
            EXPECT_EQ(q.qbx_file_getpackmethod(e), f.method) << f.path;
            EXPECT_EQ(q.qbx_file_getpacklevel(e), 6) << f.path;
            EXPECT_EQ(q.qbx_file_getsize(e, 0), int32_t(f.bytes.size())) << f.path;
            EXPECT_EQ(q.qbx_file_getsize(e, 1), f.storedSize) << f.path;
            const std::string out = Path("out.bin");
            EXPECT_EQ(q.qbx_export_file(doc, f.path, out.c_str()), int32_t(f.bytes.size()))
                << f.path << " " << Id();
            EXPECT_TRUE(ReadFile(out) == f.bytes) << f.path;
            // Removed so that the second export has to write the file itself; a leftover from the
            // first would satisfy the comparison.
            std::filesystem::remove(out);
            EXPECT_EQ(q.qbx_file_exportto(e, out.c_str()), int32_t(f.bytes.size())) << f.path;
            EXPECT_TRUE(ReadFile(out) == f.bytes) << f.path;
            Pieces read;
            // The third way to the same content after export by path and export by entry. It also
            // checks that the return value is the number of bytes handed to the callback.
            EXPECT_EQ(q.qbx_file_read(e, CollectPiece, reinterpret_cast<intptr_t>(&read)),
                      int32_t(f.bytes.size()))
                << f.path << " " << Id();
            EXPECT_TRUE(read.bytes == f.bytes) << f.path;
        }
        // The own method packs text well; random data is not expected to shrink.
        EXPECT_LT(files[1].storedSize, int32_t(text.size()) / 4);
        // Method -1 stores the content as it is, so its 3000 bytes take 3000 bytes.
        EXPECT_EQ(files[2].storedSize, int32_t(raw.size()));
        // A source that does not exist gives -1 with an empty record, so here the empty id does
        // not stand for a cancelled password.
        EXPECT_EQ(q.qbx_export_file(doc, "Notes\\missing", Path("none").c_str()), -1);
        EXPECT_TRUE(RecordEmpty());
        Close(doc);
    }
    {
        // Writable again: the saved defaults come back.
        QBX_DOC doc = Open(path, false);
        ASSERT_NE(doc, nullptr) << Id();
        // -1 is the last method the import loop set, and 9 the level set after it. Both were saved
        // with the document, unlike in the read-only session, which reported 0 and 6.
        EXPECT_EQ(q.qbx_get_defpackmethod(doc), -1);
        EXPECT_EQ(q.qbx_get_defpacklevel(doc), 9);
        Close(doc);
    }
}

TEST_F(QbxApi, CloseWithoutSaveLeavesTheLastSavedFile) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    const std::string keep = TextBytes(5000);
    const std::string gone = RandomBytes(4000, 3);
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(q.qbx_import_file(doc, "A\\keep.txt", Outside("k", keep).c_str()), 0);
    ASSERT_GT(q.qbx_import_file(doc, "A\\gone.bin", Outside("g", gone).c_str()), 0);
    ASSERT_EQ(q.qbx_save(doc), 1);
    Close(doc);
    const std::string saved = ReadFile(path);

    // Tree changes only: not a byte reaches the file.
    doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(q.qbx_get_folder(doc, "B\\C", 1), nullptr);
    EXPECT_EQ(q.qbx_rename(doc, "A\\keep.txt", "renamed.txt"), 1);
    EXPECT_EQ(q.qbx_entry_sethint(q.qbx_get_folder(doc, "A", 0), "changed"), 1);
    EXPECT_EQ(q.qbx_set_defpackmethod(doc, 255), 1);
    EXPECT_EQ(q.qbx_ismodified(doc), 1);
    Close(doc);
    // Compares the whole file, so a change to the header or the FAT would be seen as well as one
    // in the blocks.
    EXPECT_EQ(ReadFile(path), saved);

    // Contents stored and freed without a save: the saved tree and its
    // contents are still what the file holds.
    doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    // The purge frees the blocks of gone.bin, and the import then needs room for 6000 bytes. If
    // the freed space were used again before a save, the tree still on disk would point at
    // overwritten bytes and the export of gone.bin below would fail.
    EXPECT_EQ(q.qbx_mark_removed(doc, "A\\gone.bin"), 1);
    EXPECT_EQ(q.qbx_purge(doc, 1), 1) << Id();
    EXPECT_GT(q.qbx_import_file(doc, "A\\new.bin", Outside("n", RandomBytes(6000, 4)).c_str()), 0);
    Close(doc);
    const std::string after = ReadFile(path);
    // The header says where the saved FAT lies, so as long as it is unchanged the file opens with
    // the old tree. The bytes behind it are not compared, since storing content without a save may
    // write there.
    EXPECT_EQ(after.substr(0, 128), saved.substr(0, 128)); // the header is untouched

    doc = Open(path, true);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_path_exists(doc, "A\\new.bin"), 0);
    EXPECT_EQ(q.qbx_path_exists(doc, "B"), 0);
    EXPECT_STREQ(q.qbx_get_hint(doc, "A"), "");
    const struct {
        const char *path;
        // A reference to the strings above, not a copy; they outlive the table.
        const std::string &bytes;
    } expect[] = {{"A\\keep.txt", keep}, {"A\\gone.bin", gone}};
    for (const auto &e : expect) {
        const std::string out = Path("out");
        EXPECT_EQ(q.qbx_export_file(doc, e.path, out.c_str()), int32_t(e.bytes.size()))
            << e.path << " " << Id();
        EXPECT_TRUE(ReadFile(out) == e.bytes) << e.path;
    }
}

TEST_F(QbxApi, DocumentPasswordAskedAtOpen) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(q.qbx_set_passwd(doc, "secret"), 1);
    const uint32_t hash = q.qbx_get_pwdhash(doc);
    // Zero is the header's initial value, so another value shows that the password was taken.
    EXPECT_NE(hash, 0u);
    ASSERT_NE(q.qbx_get_folder(doc, "Inside", 1), nullptr);
    ASSERT_EQ(q.qbx_save(doc), 1);
    Close(doc);

    // Cancelled: no document and an empty id.
    g_passwd.answer = nullptr;
    EXPECT_EQ(Open(path, true, ScriptedPasswd), nullptr);
    EXPECT_TRUE(RecordEmpty()) << Id();
    // One call means the library accepts the cancellation and does not ask again. The request
    // carries the document's path, no caption, and kind 1; a folder's request has kind 0.
    ASSERT_EQ(g_passwd.calls.size(), 1u);
    EXPECT_EQ(g_passwd.calls[0].name, path);
    EXPECT_EQ(g_passwd.calls[0].caption, "");
    EXPECT_EQ(g_passwd.calls[0].kind, 1);

    // No callback: the open fails like a wrong password.
    EXPECT_EQ(Open(path, true, nullptr), nullptr);
    EXPECT_EQ(Id(), "TQbxDocHeader.IncorrectPasswd");

    // Differs from the password in one capital letter, so it also shows that case matters here, in
    // contrast to names in paths.
    g_passwd.answer = "Secret";
    EXPECT_EQ(Open(path, true, ScriptedPasswd), nullptr);
    EXPECT_EQ(Id(), "TQbxDocHeader.IncorrectPasswd");
    EXPECT_EQ(std::string(q._error_getmsg()), "Incorrect document password !");

    g_passwd.answer = "secret";
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_TRUE(RecordEmpty());
    EXPECT_EQ(q.qbx_get_pwdhash(doc), hash);
    EXPECT_EQ(q.qbx_path_exists(doc, "Inside"), 1);
}

using ByteScan::Holds;

// Encryption through the interface. The key derivation runs at its cheapest
// (1 pass, 8 KiB), which readers accept; the default costs tenths of a second.
TEST_F(QbxApi, EncryptedDocumentThroughTheInterface) {
    const std::string path = Path("doc.qmf");
    const char *const secrets[] = {"FOLDER-SECRET", "HINT-SECRET", "NAME-SECRET", "BODY-SECRET"};
    const std::string body = "BODY-SECRET " + TextBytes(5000);
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr) << Id();
    // Stored unpacked, so that every secret is readable in the plain file.
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, QBX_PACK_NONE), 1);
    ASSERT_NE(q.qbx_get_folder(doc, "FOLDER-SECRET", 1), nullptr);
    ASSERT_EQ(q.qbx_entry_sethint(q.qbx_get_folder(doc, "FOLDER-SECRET", 0), "HINT-SECRET"), 1);
    ASSERT_GT(q.qbx_import_file(doc, "FOLDER-SECRET\\NAME-SECRET.txt", Outside("in", body).c_str()),
              0)
        << Id();
    ASSERT_EQ(q.qbx_save(doc), 1) << Id();
    for (const char *s : secrets)
        EXPECT_TRUE(Holds(ReadFile(path), s)) << "control: " << s;
    EXPECT_EQ(q.qbx_isencrypted(doc), 0);

    // Refusals leave the document as it is.
    const std::string plainBytes = ReadFile(path);
    const struct {
        const char *password;
        uint32_t ops, memKiB;
        const char *id;
    } refused[] = {{"", 0, 0, "TQbxCrypto.EmptyPasswd"},
                   {nullptr, 0, 0, "TQbxCrypto.EmptyPasswd"},
                   {"pw", 0, 8, "TQbxCrypto.BadKdfParams"},
                   {"pw", 1, 4, "TQbxCrypto.BadKdfParams"},
                   {"pw", 17, 8, "TQbxCrypto.BadKdfParams"}};
    for (const auto &c : refused) {
        EXPECT_EQ(q.qbx_encrypt(doc, c.password, c.ops, c.memKiB), -1) << c.id;
        EXPECT_EQ(Id(), c.id);
        EXPECT_EQ(q.qbx_isencrypted(doc), 0);
    }
    EXPECT_EQ(ReadFile(path), plainBytes);
    EXPECT_EQ(q.qbx_set_encryptpasswd(doc, "pw", 1, 8), 0);
    EXPECT_EQ(Id(), "TStructStorage.EncryptedUnsupported");
    EXPECT_EQ(q.qbx_decrypt(doc, nullptr), -1);
    EXPECT_EQ(Id(), "TStructStorage.EncryptedUnsupported");

    // An unsaved change goes into the encrypted document too.
    ASSERT_NE(q.qbx_get_folder(doc, "Unsaved", 1), nullptr);
    EXPECT_EQ(q.qbx_encrypt(doc, "first password", 1, 8), 1) << Id();
    EXPECT_TRUE(RecordEmpty());
    EXPECT_EQ(q.qbx_isencrypted(doc), 1);
    EXPECT_EQ(q.qbx_ismodified(doc), 0);
    EXPECT_EQ(q.qbx_get_pwdhash(doc), 0u);
    EXPECT_EQ(q.qbx_encrypt(doc, "again", 1, 8), -1);
    EXPECT_EQ(Id(), "TStructStorage.EncryptedUnsupported");
    EXPECT_EQ(Raised([&] { q.qbx_set_passwd(doc, "fast"); }),
              "TStructStorage.EncryptedUnsupported");
    Close(doc);
    const std::string sealed = ReadFile(path);
    for (const char *s : secrets)
        EXPECT_FALSE(Holds(sealed, s)) << s;
    ASSERT_GT(sealed.size(), 256u);
    EXPECT_EQ(uint8_t(sealed[4]), 2) << "header version 2: a library without encryption "
                                        "refuses it as a later format";

    // Cancelled, no callback, wrong: nothing opens, nothing is written, and no
    // password reaches the record.
    g_passwd.answer = nullptr;
    EXPECT_EQ(Open(path, false, ScriptedPasswd), nullptr);
    EXPECT_TRUE(RecordEmpty()) << Id();
    ASSERT_EQ(g_passwd.calls.size(), 1u);
    EXPECT_EQ(g_passwd.calls[0].kind, 1);
    EXPECT_EQ(Open(path, false, nullptr), nullptr);
    EXPECT_EQ(Id(), "TQbxDocHeader.IncorrectPasswd");
    for (const char *wrong : {"First password", "first passwor", ""}) {
        g_passwd.answer = wrong;
        EXPECT_EQ(Open(path, false, ScriptedPasswd), nullptr) << wrong;
        EXPECT_EQ(Id(), "TQbxDocHeader.IncorrectPasswd") << wrong;
        const Record r = Rec();
        for (const std::string &t : {r.id, r.msg, r.where, r.parameters, r.comments}) {
            EXPECT_EQ(t.find("first password"), std::string::npos) << t;
            if (*wrong) {
                EXPECT_EQ(t.find(wrong), std::string::npos) << t;
            }
        }
    }
    EXPECT_EQ(ReadFile(path), sealed);

    // The right password opens everything.
    g_passwd.answer = "first password";
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_isencrypted(doc), 1);
    EXPECT_EQ(q.qbx_path_exists(doc, "Unsaved"), 1);
    EXPECT_STREQ(q.qbx_get_hint(doc, "folder-secret"), "HINT-SECRET");
    QBX_ENTRY file = q.qbx_get_file(doc, "FOLDER-SECRET\\NAME-SECRET.txt", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(q.qbx_file_getpackmethod(file), QBX_PACK_ENCRYPTED);
    EXPECT_STREQ(q._get_packname(q.qbx_file_getpackmethod(file)), "ENCRYPTED");
    EXPECT_EQ(q.qbx_file_getsize(file, 0), int32_t(body.size()));
    const std::string out = Path("out");
    EXPECT_EQ(q.qbx_export_file(doc, "FOLDER-SECRET\\NAME-SECRET.txt", out.c_str()),
              int32_t(body.size()))
        << Id();
    EXPECT_EQ(ReadFile(out), body);

    // A new password rewraps the key: the file keeps its size, the old password
    // no longer opens it.
    EXPECT_EQ(q.qbx_set_encryptpasswd(doc, "", 1, 8), 0);
    EXPECT_EQ(Id(), "TQbxCrypto.EmptyPasswd");
    EXPECT_EQ(q.qbx_set_encryptpasswd(doc, "second password", 1, 8), 1) << Id();
    Close(doc);
    EXPECT_EQ(ReadFile(path).size(), sealed.size());
    EXPECT_EQ(Open(path, true, ScriptedPasswd), nullptr);
    EXPECT_EQ(Id(), "TQbxDocHeader.IncorrectPasswd");
    g_passwd.answer = "second password";
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();

    // A locked document refuses all three.
    ASSERT_EQ(q.qbx_lock(doc, "lock"), 1) << Id();
    EXPECT_EQ(q.qbx_decrypt(doc, nullptr), -1);
    EXPECT_EQ(Id(), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_EQ(q.qbx_set_encryptpasswd(doc, "third", 1, 8), 0);
    EXPECT_EQ(Id(), "TStructStorage.ReadOnlyQBXFile");
    ASSERT_EQ(q.qbx_unlock(doc, "lock"), 1) << Id();

    // Decrypted, with a plain access password: the bytes are readable again.
    EXPECT_EQ(q.qbx_decrypt(doc, "plain"), 1) << Id();
    EXPECT_EQ(q.qbx_isencrypted(doc), 0);
    EXPECT_NE(q.qbx_get_pwdhash(doc), 0u);
    Close(doc);
    for (const char *s : secrets)
        EXPECT_TRUE(Holds(ReadFile(path), s)) << s;
    g_passwd.answer = "plain";
    doc = Open(path, true, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    file = q.qbx_get_file(doc, "FOLDER-SECRET\\NAME-SECRET.txt", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(q.qbx_file_getpackmethod(file), QBX_PACK_NONE);
    Close(doc);
}

// A branch encrypted through its folder handle: what is below it leaves the
// file's bytes, the rest stays as it was; after a reopen it is locked until
// its password is given through the folder prompt.
TEST_F(QbxApi, EncryptedBranchThroughTheInterface) {
    const std::string path = Path("doc.qmf");
    const char *const secrets[] = {"SUBFOLDER-SECRET", "HINT-SECRET", "NAME-SECRET", "BODY-SECRET"};
    const std::string body = "BODY-SECRET " + TextBytes(5000);
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr) << Id();
    // Stored unpacked, so that every secret is readable in the plain file.
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, QBX_PACK_NONE), 1);
    QBX_ENTRY bank = q.qbx_get_folder(doc, "Bank", 1);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(q.qbx_entry_sethint(bank, "Bank hint"), 1);
    ASSERT_EQ(
        q.qbx_entry_sethint(q.qbx_get_folder(doc, "Bank\\SUBFOLDER-SECRET", 1), "HINT-SECRET"), 1);
    ASSERT_GT(q.qbx_import_file(doc, "Bank\\NAME-SECRET.txt", Outside("in", body).c_str()), 0)
        << Id();
    ASSERT_GT(q.qbx_import_file(doc, "Outside\\plain.txt",
                                Outside("plain", "PLAIN-CONTROL text").c_str()),
              0)
        << Id();
    ASSERT_EQ(q.qbx_folder_setpasswd(bank, "access"), 1) << Id();
    ASSERT_EQ(q.qbx_save(doc), 1) << Id();
    for (const char *s : secrets)
        EXPECT_TRUE(Holds(ReadFile(path), s)) << "control: " << s;
    EXPECT_EQ(q.qbx_folder_isencrypted(bank), 0);
    EXPECT_EQ(q.qbx_get_encryptstate(doc, "Bank"), 0);
    QBX_ENTRY root = q.qbx_get_folder(doc, "", 0);
    ASSERT_NE(root, nullptr);

    // Refusals leave the document as it is.
    const std::string plainBytes = ReadFile(path);
    const struct {
        QBX_ENTRY folder;
        const char *password;
        uint32_t ops, memKiB;
        const char *id;
    } refused[] = {{bank, "", 0, 0, "TQbxCrypto.EmptyPasswd"},
                   {bank, nullptr, 0, 0, "TQbxCrypto.EmptyPasswd"},
                   {bank, "pw", 0, 8, "TQbxCrypto.BadKdfParams"},
                   {bank, "pw", 1, 4, "TQbxCrypto.BadKdfParams"},
                   {bank, "pw", 17, 8, "TQbxCrypto.BadKdfParams"},
                   {root, "pw", 1, 8, "TStructStorage.EncryptedUnsupported"}};
    for (const auto &c : refused) {
        EXPECT_EQ(q.qbx_folder_encrypt(c.folder, c.password, c.ops, c.memKiB), -1) << c.id;
        EXPECT_EQ(Id(), c.id);
        EXPECT_EQ(q.qbx_folder_isencrypted(c.folder), 0);
    }
    EXPECT_EQ(q.qbx_folder_decrypt(bank, nullptr), -1);
    EXPECT_EQ(Id(), "TStructStorage.EncryptedUnsupported");
    EXPECT_EQ(q.qbx_folder_set_encryptpasswd(bank, "pw", 1, 8), 0);
    EXPECT_EQ(Id(), "TFolderEntry.NotEncrypted");
    EXPECT_EQ(ReadFile(path), plainBytes);
    EXPECT_NE(q.qbx_folder_getpwdhash(bank), 0u);

    // A file handle taken before the rewrite stays valid, and an unsaved change
    // goes into the encrypted branch too.
    QBX_ENTRY file = q.qbx_get_file(doc, "Bank\\NAME-SECRET.txt", 0);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(q.qbx_get_folder(doc, "Bank\\Unsaved", 1), nullptr);
    EXPECT_EQ(q.qbx_folder_encrypt(bank, "Bank password", 1, 8), 1) << Id();
    EXPECT_TRUE(RecordEmpty());
    EXPECT_EQ(q.qbx_folder_isencrypted(bank), 1);
    EXPECT_EQ(q.qbx_get_encryptstate(doc, "bank"), 1);
    EXPECT_EQ(q.qbx_isencrypted(doc), 0);
    EXPECT_EQ(q.qbx_ismodified(doc), 0);
    EXPECT_EQ(q.qbx_folder_getpwdhash(bank), 0u) << "the access password is replaced";
    Pieces pieces;
    EXPECT_EQ(q.qbx_file_read(file, CollectPiece, reinterpret_cast<intptr_t>(&pieces)),
              int32_t(body.size()))
        << Id();
    EXPECT_EQ(pieces.bytes, body);
    EXPECT_EQ(q.qbx_file_getpackmethod(file), QBX_PACK_ENCRYPTED);
    EXPECT_EQ(q.qbx_folder_encrypt(bank, "again", 1, 8), -1);
    EXPECT_EQ(Id(), "TStructStorage.EncryptedUnsupported");
    // A fast hash would be dropped at the save: both setters refuse.
    EXPECT_EQ(q.qbx_folder_setpasswd(bank, "fast"), 0);
    EXPECT_EQ(Id(), "TFolderEntry.EncryptedBranch");
    EXPECT_EQ(q.qbx_set_folderpasswd(doc, "Bank", "fast"), 0);
    EXPECT_EQ(Id(), "TFolderEntry.EncryptedBranch");
    EXPECT_EQ(q.qbx_folder_setpasswd(bank, nullptr), 0);
    EXPECT_EQ(Id(), "TFolderEntry.EncryptedBranch");
    EXPECT_EQ(q.qbx_ismodified(doc), 0);
    Close(doc);
    const std::string sealed = ReadFile(path);
    for (const char *s : secrets)
        EXPECT_FALSE(Holds(sealed, s)) << s;
    EXPECT_TRUE(Holds(sealed, "PLAIN-CONTROL")) << "the rest stays plain";
    EXPECT_TRUE(Holds(sealed, "Bank hint")) << "the branch's own hint stays plain";

    // Locked: no prompt, a cancelled and a wrong one open nothing, write nothing,
    // and no password reaches the record.
    doc = Open(path, false, nullptr);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_get_folder(doc, "Bank", 0), nullptr);
    EXPECT_EQ(Id(), "TFolderEntry.IncorrectPasswd");
    // What is locked is told without a prompt; nothing below it is known.
    const struct {
        const char *path;
        int32_t state;
    } states[] = {
        {"Bank", 2}, {"", 0}, {"Outside", 0}, {"Bank\\SUBFOLDER-SECRET", -1}, {"Missing", -1}};
    for (const auto &c : states) {
        EXPECT_EQ(q.qbx_get_encryptstate(doc, c.path), c.state) << c.path;
        EXPECT_TRUE(RecordEmpty()) << c.path << ": " << Id();
    }
    EXPECT_EQ(q.qbx_enum_entries(doc, "Bank", CountEntry, 1, 0), 1) << Id();
    EXPECT_EQ(g_callbackCalls, 0) << "a locked branch shows no children";
    {
        EnumLog log;
        g_enumLog = &log;
        EXPECT_EQ(q.qbx_enum_entries(doc, "", LogEntry, 0, reinterpret_cast<intptr_t>(&log)), 1);
        g_enumLog = nullptr;
        bool shown = false;
        for (const EnumCall &c : log.calls)
            if (c.isFolder && c.name == "Bank") shown = c.hint == "Bank hint";
        EXPECT_TRUE(shown) << "its own name and hint are shown";
    }
    EXPECT_EQ(q.qbx_path_exists(doc, "Outside\\plain.txt"), 1);
    Close(doc);
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    g_passwd.answer = nullptr;
    EXPECT_EQ(q.qbx_get_folder(doc, "Bank", 0), nullptr);
    EXPECT_TRUE(RecordEmpty()) << "cancelled: " << Id();
    EXPECT_EQ(q.qbx_get_file(doc, "Bank\\NAME-SECRET.txt", 0), nullptr);
    EXPECT_TRUE(RecordEmpty()) << "cancelled: " << Id();
    EXPECT_STREQ(q.qbx_get_hint(doc, "Bank\\SUBFOLDER-SECRET"), "");
    EXPECT_EQ(Id(), "QBX.PasswdCanceled");
    ASSERT_FALSE(g_passwd.calls.empty());
    EXPECT_EQ(g_passwd.calls[0].kind, 0);
    EXPECT_EQ(g_passwd.calls[0].name, "\\Bank\\");
    EXPECT_EQ(g_passwd.calls[0].caption, "Bank hint");
    for (const char *wrong : {"bank password", "Bank passwor", "", "access"}) {
        g_passwd.answer = wrong;
        EXPECT_EQ(q.qbx_get_folder(doc, "Bank", 0), nullptr) << wrong;
        EXPECT_EQ(Id(), "TFolderEntry.IncorrectPasswd") << wrong;
        const Record r = Rec();
        for (const std::string &t : {r.id, r.msg, r.where, r.parameters, r.comments}) {
            EXPECT_EQ(t.find("Bank password"), std::string::npos) << t;
            if (*wrong) {
                EXPECT_EQ(t.find(wrong), std::string::npos) << t;
            }
        }
    }
    // Saved locked: its key record and sealed bytes are written back as they were.
    const size_t record = sealed.find(std::string("QXK\x01", 4));
    ASSERT_NE(record, std::string::npos);
    ASSERT_LT(record + 132, sealed.size());
    uint32_t sealedLength = 0;
    memcpy(&sealedLength, sealed.data() + record + 128, 4);
    ASSERT_LE(record + 132 + sealedLength, sealed.size());
    const std::string branchBytes = sealed.substr(record, 132 + sealedLength);
    ASSERT_NE(q.qbx_get_folder(doc, "Outside\\New", 1), nullptr) << Id();
    EXPECT_EQ(q.qbx_save(doc), 1) << Id();
    Close(doc);
    EXPECT_NE(ReadFile(path), sealed);
    EXPECT_TRUE(Holds(ReadFile(path), branchBytes)) << "a locked branch is saved back unchanged";

    // The right password opens it all.
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    g_passwd.answer = "Bank password";
    bank = q.qbx_get_folder(doc, "Bank", 0);
    ASSERT_NE(bank, nullptr) << Id();
    EXPECT_EQ(q.qbx_folder_isencrypted(bank), 1);
    EXPECT_EQ(q.qbx_get_encryptstate(doc, "Bank"), 1);
    EXPECT_EQ(q.qbx_folder_getpwdhash(bank), 0u);
    EXPECT_STREQ(q.qbx_get_hint(doc, "Bank\\SUBFOLDER-SECRET"), "HINT-SECRET");
    EXPECT_EQ(q.qbx_path_exists(doc, "Bank\\Unsaved"), 1);
    const std::string out = Path("out");
    EXPECT_EQ(q.qbx_export_file(doc, "Bank\\NAME-SECRET.txt", out.c_str()), int32_t(body.size()))
        << Id();
    EXPECT_EQ(ReadFile(out), body);

    // A new password: written with the next save; the old one no longer opens it.
    EXPECT_EQ(q.qbx_folder_set_encryptpasswd(bank, "", 1, 8), 0);
    EXPECT_EQ(Id(), "TQbxCrypto.EmptyPasswd");
    EXPECT_EQ(q.qbx_folder_set_encryptpasswd(bank, "pw", 0, 8), 0);
    EXPECT_EQ(Id(), "TQbxCrypto.BadKdfParams");
    EXPECT_EQ(q.qbx_folder_set_encryptpasswd(bank, "second password", 1, 8), 1) << Id();
    EXPECT_EQ(q.qbx_ismodified(doc), 1);
    EXPECT_EQ(q.qbx_save(doc), 1) << Id();
    Close(doc);
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    g_passwd.answer = "Bank password";
    EXPECT_EQ(q.qbx_get_folder(doc, "Bank", 0), nullptr);
    EXPECT_EQ(Id(), "TFolderEntry.IncorrectPasswd");
    g_passwd.answer = "second password";
    bank = q.qbx_get_folder(doc, "Bank", 0);
    ASSERT_NE(bank, nullptr) << Id();

    // A read-only or locked document refuses all three.
    ASSERT_EQ(q.qbx_lock(doc, "lock"), 1) << Id();
    EXPECT_EQ(q.qbx_folder_decrypt(bank, nullptr), -1);
    EXPECT_EQ(Id(), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_EQ(q.qbx_folder_set_encryptpasswd(bank, "third", 1, 8), 0);
    EXPECT_EQ(Id(), "_TEntryBase.LockedQBXFile");
    ASSERT_EQ(q.qbx_unlock(doc, "lock"), 1) << Id();
    ASSERT_EQ(q.qbx_save(doc), 1) << Id();
    Close(doc);
    {
        QBX_DOC ro = Open(path, true, ScriptedPasswd);
        ASSERT_NE(ro, nullptr) << Id();
        QBX_ENTRY b = q.qbx_get_folder(ro, "Bank", 0);
        ASSERT_NE(b, nullptr) << Id();
        EXPECT_EQ(q.qbx_folder_decrypt(b, nullptr), -1);
        EXPECT_EQ(Id(), "TStructStorage.ReadOnlyQBXFile");
        EXPECT_EQ(q.qbx_folder_set_encryptpasswd(b, "third", 1, 8), 0);
        EXPECT_EQ(Id(), "_TEntryBase.ReadOnlyQBXFile");
        EXPECT_EQ(q.qbx_folder_encrypt(q.qbx_get_folder(ro, "Outside", 0), "pw", 1, 8), -1);
        EXPECT_EQ(Id(), "TStructStorage.ReadOnlyQBXFile");
        Close(ro);
    }

    // Decrypted, with a plain access password: the bytes are readable again.
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    bank = q.qbx_get_folder(doc, "Bank", 0);
    ASSERT_NE(bank, nullptr) << Id();
    EXPECT_EQ(q.qbx_folder_decrypt(bank, "plain access"), 1) << Id();
    EXPECT_EQ(q.qbx_folder_isencrypted(bank), 0);
    EXPECT_EQ(q.qbx_get_encryptstate(doc, "Bank"), 0);
    EXPECT_NE(q.qbx_folder_getpwdhash(bank), 0u);
    Close(doc);
    for (const char *s : secrets)
        EXPECT_TRUE(Holds(ReadFile(path), s)) << s;
    g_passwd.answer = "plain access";
    doc = Open(path, true, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    file = q.qbx_get_file(doc, "Bank\\NAME-SECRET.txt", 0);
    ASSERT_NE(file, nullptr) << Id();
    EXPECT_EQ(q.qbx_file_getpackmethod(file), QBX_PACK_NONE);
    EXPECT_EQ(q.qbx_folder_isencrypted(q.qbx_get_folder(doc, "Bank", 0)), 0);
    Close(doc);
}

// A note dragged into an encrypted branch and out again: the same handle, its
// content sealed where it lands and readable in clear where it leaves.
TEST_F(QbxApi, MovesIntoAndOutOfAnEncryptedBranch) {
    const std::string path = Path("doc.qmf");
    const std::string body = "MOVE-SECRET " + TextBytes(3000);
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr) << Id();
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, QBX_PACK_NONE), 1);
    ASSERT_GT(q.qbx_import_file(doc, "Outside\\note.txt", Outside("in", body).c_str()), 0) << Id();
    ASSERT_GT(q.qbx_import_file(doc, "Bank\\kept.txt", Outside("kept", "kept").c_str()), 0);
    ASSERT_EQ(q.qbx_folder_encrypt(q.qbx_get_folder(doc, "Bank", 0), "Bank password", 1, 8), 1)
        << Id();
    ASSERT_TRUE(Holds(ReadFile(path), "MOVE-SECRET")) << "control";
    QBX_ENTRY note = q.qbx_get_file(doc, "Outside\\note.txt", 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(q.qbx_move(doc, "Outside\\note.txt", "Bank", -1, 0), note) << Id();
    EXPECT_EQ(q.qbx_file_getpackmethod(note), QBX_PACK_ENCRYPTED);
    EXPECT_EQ(q.qbx_ismodified(doc), 1);
    ASSERT_EQ(q.qbx_save(doc), 1) << Id();
    Close(doc);
    EXPECT_FALSE(Holds(ReadFile(path), "MOVE-SECRET"));

    g_passwd.answer = "Bank password";
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    const std::string out = Path("out");
    EXPECT_EQ(q.qbx_export_file(doc, "Bank\\note.txt", out.c_str()), int32_t(body.size())) << Id();
    EXPECT_EQ(ReadFile(out), body);
    note = q.qbx_get_file(doc, "Bank\\note.txt", 0);
    EXPECT_EQ(q.qbx_move(doc, "Bank\\note.txt", "Outside", -1, 0), note) << Id();
    EXPECT_EQ(q.qbx_file_getpackmethod(note), QBX_PACK_NONE);
    ASSERT_EQ(q.qbx_save(doc), 1) << Id();
    Close(doc);
    EXPECT_TRUE(Holds(ReadFile(path), "MOVE-SECRET"));
    doc = Open(path, true, nullptr);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_export_file(doc, "Outside\\note.txt", out.c_str()), int32_t(body.size()))
        << Id();
    EXPECT_EQ(ReadFile(out), body);
    Close(doc);

    // Unbuffered, a branch's new password is written at once, as every change.
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    ASSERT_EQ(q.qbx_set_buffered(doc, 0), 1);
    QBX_ENTRY bank = q.qbx_get_folder(doc, "Bank", 0);
    ASSERT_NE(bank, nullptr) << Id();
    ASSERT_EQ(q.qbx_folder_set_encryptpasswd(bank, "Other password", 1, 8), 1) << Id();
    Close(doc);
    doc = Open(path, true, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_get_folder(doc, "Bank", 0), nullptr);
    EXPECT_EQ(Id(), "TFolderEntry.IncorrectPasswd");
    g_passwd.answer = "Other password";
    EXPECT_NE(q.qbx_get_folder(doc, "Bank", 0), nullptr) << Id();
    Close(doc);
}

// Damaged encrypted bytes are reported, never passed on, and the file is left
// as it is; reading goes through the library as the program reads.
TEST_F(QbxApi, DamagedEncryptedDocumentIsAnError) {
    const std::string path = Path("doc.qmf");
    const std::string body = "BODY " + TextBytes(200000);
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, QBX_PACK_NONE), 1);
    ASSERT_GT(q.qbx_import_file(doc, "a.txt", Outside("in", body).c_str()), 0) << Id();
    ASSERT_EQ(q.qbx_encrypt(doc, "pw", 1, 8), 1) << Id();
    Close(doc);
    const std::string good = ReadFile(path);
    auto le32 = [&](size_t at) {
        return int32_t(uint32_t(uint8_t(good[at])) | uint32_t(uint8_t(good[at + 1])) << 8 |
                       uint32_t(uint8_t(good[at + 2])) << 16 |
                       uint32_t(uint8_t(good[at + 3])) << 24);
    };
    const size_t fatStart = size_t(le32(9));
    ASSERT_GT(fatStart, 256u + body.size());
    ASSERT_LT(fatStart, good.size());
    g_passwd.answer = "pw";

    // Damage found at open.
    const struct {
        const char *name;
        size_t at; // a byte flipped; npos: the file cut by one byte
        const char *id;
    } atOpen[] = {{"wrapped key", 255, "TQbxDocHeader.IncorrectPasswd"},
                  {"salt", 128 + 24, "TQbxDocHeader.IncorrectPasswd"},
                  {"encrypted index", fatStart + 40, "TQbxCrypto.DamagedStream"},
                  {"index's last byte", good.size() - 1, "TQbxCrypto.DamagedStream"},
                  {"cut by a byte", std::string::npos, "TStructStorage.FATOutOfFile"}};
    for (const auto &c : atOpen) {
        std::string bad = good;
        if (c.at == std::string::npos)
            bad.pop_back();
        else
            bad[c.at] = char(bad[c.at] ^ 0x10);
        WriteFile(path, bad);
        EXPECT_EQ(Open(path, false, ScriptedPasswd), nullptr) << c.name;
        EXPECT_EQ(Id(), c.id) << c.name;
        EXPECT_EQ(ReadFile(path), bad) << c.name;
    }

    // A flipped byte in the middle of the content: the index opens, the content
    // does not, and nothing of it reaches the target or the reader.
    std::string bad = good;
    bad[256 + body.size() / 2] = char(bad[256 + body.size() / 2] ^ 0x10);
    WriteFile(path, bad);
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    // The checksum over the stored bytes finds it first; without the check the
    // decryption does.
    const std::string out = Path("out");
    for (const char *id : {"TFileEntry.ChkIntegrityErrors", "TQbxCrypto.DamagedStream"}) {
        EXPECT_EQ(q.qbx_export_file(doc, "a.txt", out.c_str()), -1) << id;
        EXPECT_EQ(Id(), id);
        EXPECT_FALSE(std::filesystem::exists(out)) << id;
        Pieces pieces;
        EXPECT_EQ(q.qbx_file_read(q.qbx_get_file(doc, "a.txt", 0), CollectPiece,
                                  reinterpret_cast<intptr_t>(&pieces)),
                  -1)
            << id;
        EXPECT_EQ(Id(), id);
        EXPECT_TRUE(pieces.bytes.empty()) << id;
        ASSERT_EQ(q.qbx_set_integritycheck(doc, 0), 1);
    }
    Close(doc);
    EXPECT_EQ(ReadFile(path), bad);
}

// The application learns of a cancelled prompt from the empty id after a
// failure; only the lookups that create or hand out entries stay silent.
TEST_F(QbxApi, CancelledFolderPasswordSilentInLookupsRecordedElsewhere) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    QBX_ENTRY secret = q.qbx_get_folder(doc, "Secret", 1);
    ASSERT_NE(secret, nullptr);
    // Set before the password because the prompt shows the folder's hint as its caption, which is
    // checked after the reopening.
    EXPECT_EQ(q.qbx_entry_sethint(secret, "the hint"), 1);
    ASSERT_GT(q.qbx_import_file(doc, "Secret\\note.txt", Outside("n", "note").c_str()), 0);
    EXPECT_EQ(q.qbx_set_folderpasswd(doc, "Secret", "pw"), 1) << Id();
    ASSERT_EQ(q.qbx_save(doc), 1);
    Close(doc);

    // A new session begins with the folder closed, so the prompts below really come up. The
    // callback is passed for the document as a whole and serves its folders too.
    doc = Open(path, false, ScriptedPasswd);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_TRUE(g_passwd.calls.empty()); // no document password
    g_passwd.answer = nullptr;

    EXPECT_EQ(q.qbx_get_folder(doc, "Secret", 0), nullptr);
    EXPECT_TRUE(RecordEmpty()) << Id();
    ASSERT_EQ(g_passwd.calls.size(), 1u);
    EXPECT_NE(g_passwd.calls[0].name.find("Secret"), std::string::npos) << g_passwd.calls[0].name;
    EXPECT_EQ(g_passwd.calls[0].caption, "the hint");
    EXPECT_EQ(g_passwd.calls[0].kind, 0);

    const struct {
        const char *what;
        std::function<bool()> failed;
    } silent[] = {
        {"qbx_get_folder create", [&] { return !q.qbx_get_folder(doc, "Secret\\New", 1); }},
        {"qbx_get_file", [&] { return !q.qbx_get_file(doc, "Secret\\note.txt", 0); }},
        {"qbx_copy", [&] { return !q.qbx_copy(doc, "Secret\\note.txt", "", -1, 0); }},
        {"qbx_move", [&] { return !q.qbx_move(doc, "Secret\\note.txt", "", -1, 0); }},
    };
    // The record holds an older failure before each call, so an empty record means the export
    // emptied it and kept the cancellation out of it.
    for (const auto &c : silent) {
        FillRecord(doc);
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_TRUE(RecordEmpty()) << c.what << " left " << Id();
    }

    const std::string out = Path("out.txt");
    const struct {
        const char *what;
        std::function<bool()> failed;
    } recorded[] = {
        {"qbx_get_hint", [&] { return std::string(q.qbx_get_hint(doc, "Secret")).empty(); }},
        {"qbx_get_attr", [&] { return q.qbx_get_attr(doc, "Secret") == 0; }},
        {"qbx_export_file",
         [&] { return q.qbx_export_file(doc, "Secret\\note.txt", out.c_str()) == -1; }},
        {"qbx_rename", [&] { return q.qbx_rename(doc, "Secret\\note.txt", "x") == 0; }},
    };
    for (const auto &c : recorded) {
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(Id(), "QBX.PasswdCanceled") << c.what;
        EXPECT_EQ(std::string(q._error_getmsg()), "Password entering canceled!") << c.what;
    }
    // The cancelled export must fail before it creates its output file.
    EXPECT_FALSE(std::filesystem::exists(out));
    // A non-trapping lookup passes the error to the caller.
    EXPECT_EQ(Raised([&] { q.qbx_path_exists(doc, "Secret\\note.txt"); }), "QBX.PasswdCanceled");
    EXPECT_EQ(Raised([&] { q.qbx_get_filecount(doc, "Secret", -1); }), "QBX.PasswdCanceled");

    // Enumeration asks for no password.
    const size_t asked = g_passwd.calls.size();
    EnumLog log;
    g_enumLog = &log;
    EXPECT_EQ(q.qbx_enum_entries(doc, "Secret", LogEntry, 1, reinterpret_cast<intptr_t>(&log)), 1);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].name, "note.txt");
    EXPECT_EQ(g_passwd.calls.size(), asked);

    // A wrong password, unlike a cancelled prompt, is recorded even by a lookup that stays silent
    // on cancelling.
    g_passwd.answer = "PW";
    EXPECT_EQ(q.qbx_get_folder(doc, "Secret", 0), nullptr);
    EXPECT_EQ(Id(), "TFolderEntry.IncorrectPasswd");

    g_passwd.answer = "pw";
    QBX_ENTRY opened = q.qbx_get_folder(doc, "Secret", 0);
    ASSERT_NE(opened, nullptr) << Id();
    EXPECT_NE(q.qbx_folder_getpwdhash(opened), 0u);
    // Once opened, the folder is not asked for again.
    g_passwd.answer = nullptr;
    EXPECT_STREQ(q.qbx_get_hint(doc, "Secret"), "the hint");
    EXPECT_NE(q.qbx_get_file(doc, "Secret\\note.txt", 0), nullptr);
}

TEST_F(QbxApi, GetFileWithCreateOnAnExistingFolderFails) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(q.qbx_get_folder(doc, "A\\B", 1), nullptr);
    // Other letter case and a leading backslash name the same folder, so they have to meet the
    // same refusal.
    for (const char *p : {"A\\B", "a\\b", "\\A\\B"}) {
        EXPECT_EQ(q.qbx_get_file(doc, p, 1), nullptr) << p;
        EXPECT_EQ(Id(), "TFolderEntry.EntryExists") << p;
    }
    // Without create it is simply not a file, and a trailing backslash leaves
    // no file name at all.
    for (const auto &[p, create] : {std::pair{"A\\B", 0}, std::pair{"A\\B\\", 1}}) {
        EXPECT_EQ(q.qbx_get_file(doc, p, qbx_bool(create)), nullptr) << p;
        EXPECT_TRUE(RecordEmpty()) << p << " " << Id();
    }
    // The failed calls have left no file behind, and B is still the one folder in A.
    EXPECT_EQ(q.qbx_get_filecount(doc, "A", -1), 0);
    EXPECT_EQ(q.qbx_get_foldercount(doc, "A", -1), 1);
}

TEST_F(QbxApi, RootCannotBeRenamedMovedOrCopied) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(q.qbx_get_folder(doc, "A", 1), nullptr);
    // Three spellings of the root. Renaming has an error of its own for it, while move and copy
    // report the root as a source that does not exist.
    for (const char *root : {"", "\\", "\\\\\\"}) {
        EXPECT_EQ(q.qbx_rename(doc, root, "NewRoot"), 0) << root;
        EXPECT_EQ(Id(), "_TEntryBase.RenameRootErr") << root;
        EXPECT_EQ(q.qbx_move(doc, root, "A", -1, 0), nullptr) << root;
        EXPECT_EQ(Id(), "TStructStorage.MoveEntryNotExist") << root;
        EXPECT_EQ(q.qbx_copy(doc, root, "A", -1, 0), nullptr) << root;
        EXPECT_EQ(Id(), "TStructStorage.CopyEntryNotExist") << root;
    }
    EXPECT_EQ(q.qbx_get_foldercount(doc, "A", -1), 0);
}

TEST_F(QbxApi, CopyMoveAndReorderThroughPaths) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    QBX_ENTRY a = q.qbx_get_folder(doc, "A", 1);
    QBX_ENTRY b = q.qbx_get_folder(doc, "B", 1);
    ASSERT_TRUE(a && b);
    const std::string body = TextBytes(700);
    ASSERT_GT(q.qbx_import_file(doc, "A\\f.txt", Outside("f", body).c_str()), 0);

    // Copy into its own folder without a unique name: nothing is copied and
    // the folder itself comes back.
    EXPECT_EQ(q.qbx_copy(doc, "A\\f.txt", "A", -1, 0), a);
    EXPECT_EQ(q.qbx_get_filecount(doc, "A", -1), 1);

    QBX_ENTRY copy = q.qbx_copy(doc, "A\\f.txt", "B", -1, 0);
    ASSERT_NE(copy, nullptr) << Id();
    EXPECT_STREQ(q.qbx_entry_getname(copy), "f.txt");
    EXPECT_EQ(q.qbx_entry_getowner(copy), b);
    EXPECT_EQ(q.qbx_export_file(doc, "B\\f.txt", Path("out").c_str()), int32_t(body.size()));
    EXPECT_EQ(ReadFile(Path("out")), body);

    // A clash without an option is refused; with option 1 the copy gets a new name.
    EXPECT_EQ(q.qbx_copy(doc, "A\\f.txt", "B", -1, 0), nullptr);
    EXPECT_EQ(Id(), "TFolderEntry.ActionOnExistErr");
    QBX_ENTRY unique = q.qbx_copy(doc, "A\\f.txt", "B", -1, QBX_OPT_UNIQUE_NAME);
    ASSERT_NE(unique, nullptr) << Id();
    // The new name is made up by the library and starts with "cpmv."; the original name is not
    // part of what is checked. Searching from position 0 makes this a prefix test.
    EXPECT_EQ(std::string(q.qbx_entry_getname(unique)).rfind("cpmv.", 0), 0u);

    QBX_ENTRY moved = q.qbx_move(doc, "B", "A", 0, 0);
    // A move keeps the entry object: the handle taken before stays valid, its owner changes, and
    // the file inside is found under the new path.
    EXPECT_EQ(moved, b);
    EXPECT_EQ(q.qbx_entry_getowner(b), a);
    EXPECT_EQ(q.qbx_path_exists(doc, "A\\B\\f.txt"), 1);

    // Reordering within the parent, clamped to the list.
    QBX_ENTRY c = q.qbx_get_folder(doc, "A\\C", 1);
    QBX_ENTRY d = q.qbx_get_folder(doc, "A\\D", 1);
    ASSERT_TRUE(c && d);
    // The folders in A are B, C and D at 0, 1 and 2; the file f.txt does not count, so files and
    // folders have separate positions. Moving D to 0 gives D, B, C. Moving it to 99 is clamped to
    // the last place, 2, which is also the value returned.
    EXPECT_EQ(q.qbx_entry_getindex(d), 2);
    EXPECT_EQ(q.qbx_entry_moveto(d, 0), 0);
    EXPECT_EQ(q.qbx_entry_getindex(d), 0);
    EXPECT_EQ(q.qbx_entry_getindex(b), 1);
    EXPECT_EQ(q.qbx_entry_moveto(d, 99), 2);
    EXPECT_EQ(q.qbx_entry_moveto(q.qbx_get_folder(doc, "", 0), 0), -1); // the root has no index
}

// The proof that the exception type is shared: a foundation error thrown inside
// the dlopen'ed library is caught here as the program's EMyLocaleException.
TEST_F(QbxApi, LockedDocumentSettersRaiseToTheCaller) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(q.qbx_lock(doc, "lock pw"), 1) << Id();
    EXPECT_EQ(q.qbx_islocked(doc), 1);

    bool caught = false;
    // Written out instead of using Raised because the message and the place of the error are
    // checked along with its id.
    try {
        q.qbx_set_defpackmethod(doc, 255);
        ADD_FAILURE() << "qbx_set_defpackmethod returned on a locked document";
    } catch (const EMyLocaleException &e) {
        caught = true;
        EXPECT_STREQ(e.Id(), "TStructStorage.ReadOnlyQBXFile");
        EXPECT_STREQ(e.Message(), "Can not modify locked qbx-package file !");
        EXPECT_STREQ(e.Where(), "TStructStorage::_CheckReadonly()");
    } catch (...) {
        ADD_FAILURE() << "the library's error did not match the program's EMyLocaleException";
    }
    EXPECT_TRUE(caught);
    // Nothing was recorded: the error went to the caller instead.
    EXPECT_TRUE(RecordEmpty()) << Id();
    // The refused setter must not have changed the value before it raised.
    EXPECT_EQ(q.qbx_get_defpackmethod(doc), 0);

    EXPECT_EQ(Raised([&] { q.qbx_set_defpacklevel(doc, 1); }), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_EQ(Raised([&] { q.qbx_set_passwd(doc, "x"); }), "TStructStorage.ReadOnlyQBXFile");
    // The trapping exports record the same refusal.
    EXPECT_EQ(q.qbx_get_folder(doc, "New", 1), nullptr);
    EXPECT_EQ(Id(), "_TEntryBase.LockedQBXFile");
    EXPECT_EQ(q.qbx_lock(doc, "again"), 0);
    // The ids are compared literally, and some join the class and the name with "::" where others
    // use a dot.
    EXPECT_EQ(Id(), "TStructStorage::AlreadyLockErr");
}

TEST_F(QbxApi, ReadOnlyDocumentRefusesChanges) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(q.qbx_import_file(doc, "F\\x.txt", Outside("x", "xx").c_str()), 0);
    ASSERT_NE(q.qbx_get_folder(doc, "F\\G", 1), nullptr);
    ASSERT_EQ(q.qbx_save(doc), 1);
    Close(doc);
    const std::string saved = ReadFile(path);

    doc = Open(path, true);
    ASSERT_NE(doc, nullptr) << Id();
    // Reading the handles works on a read-only document; they are needed because the cases cover
    // exports that take an entry as well as those that take a path.
    QBX_ENTRY f = q.qbx_get_folder(doc, "F", 0);
    QBX_ENTRY x = q.qbx_get_file(doc, "F\\x.txt", 0);
    ASSERT_TRUE(f && x);
    const std::string src = Outside("y", "yy");
    const char *kEntryRO = "_TEntryBase.ReadOnlyQBXFile";

    const struct {
        const char *what;
        std::function<bool()> failed;
        // Changes to entries share one id. Locking, unlocking and optimizing work on the document
        // as a whole and report ids of their own.
        const char *id;
    } cases[] = {
        {"qbx_get_folder create", [&] { return !q.qbx_get_folder(doc, "New", 1); }, kEntryRO},
        {"qbx_get_file create", [&] { return !q.qbx_get_file(doc, "F\\new", 1); }, kEntryRO},
        {"qbx_rename", [&] { return !q.qbx_rename(doc, "F", "H"); }, kEntryRO},
        {"qbx_mark_removed", [&] { return !q.qbx_mark_removed(doc, "F\\x.txt"); }, kEntryRO},
        {"qbx_import_file", [&] { return q.qbx_import_file(doc, "F\\y", src.c_str()) == -1; },
         kEntryRO},
        {"qbx_copy", [&] { return !q.qbx_copy(doc, "F\\x.txt", "", -1, 0); }, kEntryRO},
        {"qbx_move", [&] { return !q.qbx_move(doc, "F\\x.txt", "", -1, 0); }, kEntryRO},
        {"qbx_purge", [&] { return !q.qbx_purge(doc, 1); }, kEntryRO},
        {"qbx_entry_sethint", [&] { return !q.qbx_entry_sethint(f, "h"); }, kEntryRO},
        {"qbx_entry_setname", [&] { return !q.qbx_entry_setname(x, "z"); }, kEntryRO},
        {"qbx_folder_setpasswd", [&] { return !q.qbx_folder_setpasswd(f, "pw"); }, kEntryRO},
        {"qbx_folder_sortbyhint", [&] { return q.qbx_folder_sortbyhint(f, 1, 0, 1) == -1; },
         kEntryRO},
        {"qbx_lock", [&] { return !q.qbx_lock(doc, "pw"); }, "TStructStorage::LockReadOnlyFileErr"},
        {"qbx_unlock", [&] { return !q.qbx_unlock(doc, "pw"); },
         "TStructStorage::UnlockReadOnlyFileErr"},
        {"qbx_optimizeforsize", [&] { return q.qbx_optimizeforsize(doc, nullptr, 0) == -1; },
         "TStructStorage.OptimizeForSizeErr"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(Id(), c.id) << c.what;
    }
    // These two do not trap their errors, so the refusal arrives as an exception and has to be
    // caught here instead of being read from the record.
    EXPECT_EQ(Raised([&] { q.qbx_set_defpackmethod(doc, 255); }), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_EQ(Raised([&] { q.qbx_entry_moveto(x, 0); }), kEntryRO);
    // None of the refused calls may leave the document marked as modified, otherwise the save
    // below would have something to write.
    EXPECT_EQ(q.qbx_ismodified(doc), 0);
    EXPECT_EQ(q.qbx_save(doc), 1); // nothing to write
    Close(doc);
    EXPECT_EQ(ReadFile(path), saved);
}

TEST_F(QbxApi, EnumerationWalksStopsAndPassesTheUserValue) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // Creating a file also creates the folders on its path, so these four calls make A and A2 as
    // well.
    for (const char *p : {"r1", "r2", "A\\a1", "A\\A2\\a21"})
        ASSERT_NE(q.qbx_get_file(doc, p, 1), nullptr) << p;
    ASSERT_NE(q.qbx_get_folder(doc, "B", 1), nullptr);
    EXPECT_EQ(q.qbx_entry_sethint(q.qbx_get_file(doc, "A\\a1", 0), "hint a1"), 1);
    EXPECT_EQ(q.qbx_entry_setattr(q.qbx_get_folder(doc, "B", 0), 0x40), 1);

    EnumLog log;
    g_enumLog = &log;
    const intptr_t user = reinterpret_cast<intptr_t>(&log);
    EXPECT_EQ(q.qbx_enum_entries(doc, "", LogEntry, 1, user), 1);
    // The order is depth first, with the files of a folder before its subfolders: r1 and r2, then
    // A with a1 and A2 with a21 inside it, then B.
    const std::vector<std::pair<int, std::string>> walk = {
        {0, "r1"}, {0, "r2"}, {1, "A"}, {0, "a1"}, {1, "A2"}, {0, "a21"}, {1, "B"}};
    ASSERT_EQ(log.calls.size(), walk.size());
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(log.calls[i].isFolder, walk[i].first) << i;
        EXPECT_EQ(log.calls[i].name, walk[i].second) << i;
    }
    EXPECT_EQ(log.calls[3].hint, "hint a1");
    EXPECT_EQ(log.calls[6].attr, 0x40);
    EXPECT_EQ(log.foreignUser, 0);

    // The first call, one in the middle and the last one. Stopping at the seventh of seven entries
    // still gives 0, because the result tells what the callback answered and not whether entries
    // were left.
    for (size_t stopAt : {1u, 3u, 7u}) {
        // Assigns to the same object, so its address, which is both the user value and g_enumLog,
        // stays valid.
        log = EnumLog{};
        log.stopAt = stopAt;
        EXPECT_EQ(q.qbx_enum_entries(doc, "", LogEntry, 1, user), 0) << stopAt;
        EXPECT_EQ(log.calls.size(), stopAt);
        EXPECT_TRUE(RecordEmpty()) << "stopping is not an error";
    }

    log = EnumLog{};
    // Without recursion A gives a1 and A2, and the file inside A2 is left out. The surrounding
    // backslashes make no difference.
    EXPECT_EQ(q.qbx_enum_entries(doc, "\\A\\", LogEntry, 0, user), 1);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].name, "A2");

    EXPECT_EQ(q.qbx_enum_entries(doc, "Missing", LogEntry, 1, user), 0);
    EXPECT_EQ(Id(), "TStructStorage.EnumFolderNotExist");
    // A null callback is no error: the call succeeds with nothing to report to.
    EXPECT_EQ(q.qbx_enum_entries(doc, "", nullptr, 1, user), 1);
}

TEST_F(QbxApi, FileReadPassesTheContentInPiecesAndCanStop) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // Large enough for several pieces in every method.
    const std::string content = TextBytes(3 * 1024 * 1024) + RandomBytes(700000, 9);
    const std::string in = Outside("in", content);
    for (int32_t method : {-1, 0, 255}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(q.qbx_set_defpackmethod(doc, method), 1);
        const std::string name = std::string("f").append(std::to_string(method + 1));
        ASSERT_GT(q.qbx_import_file(doc, name.c_str(), in.c_str()), 0);
        QBX_ENTRY e = q.qbx_get_file(doc, name.c_str(), 0);
        ASSERT_NE(e, nullptr);

        Pieces all;
        EXPECT_EQ(q.qbx_file_read(e, CollectPiece, reinterpret_cast<intptr_t>(&all)),
                  int32_t(content.size()));
        EXPECT_TRUE(all.bytes == content);
        ASSERT_GT(all.count, 1);

        Pieces first;
        first.stopAfter = 1;
        const int32_t n = q.qbx_file_read(e, CollectPiece, reinterpret_cast<intptr_t>(&first));
        EXPECT_EQ(first.count, 1);
        EXPECT_EQ(n, int32_t(first.bytes.size()));
        EXPECT_LT(n, int32_t(content.size()));
        EXPECT_TRUE(first.bytes == content.substr(0, size_t(n)));
        EXPECT_TRUE(RecordEmpty()) << "stopping is not an error";
    }
    Pieces none;
    EXPECT_EQ(q.qbx_file_read(q.qbx_get_file(doc, "empty", 1), CollectPiece,
                              reinterpret_cast<intptr_t>(&none)),
              0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(q.qbx_file_read(q.qbx_get_file(doc, "f1", 0), nullptr, 0), -1);
    Close(doc);
}

TEST_F(QbxApi, OptimizeReportsProgressWithTheUserValueAndCanStop) {
    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, -1), 1);
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        bodies.push_back(RandomBytes(1500 + 100 * size_t(i), uint32_t(10 + i)));
        std::string name = std::string("f").append(std::to_string(i));
        ASSERT_GT(q.qbx_import_file(doc, name.c_str(), Outside(name, bodies.back()).c_str()), 0);
    }
    ASSERT_EQ(q.qbx_save(doc), 1);
    EXPECT_EQ(q.qbx_mark_removed(doc, "f0"), 1);
    EXPECT_EQ(q.qbx_purge(doc, 0), 1);
    ASSERT_EQ(q.qbx_save(doc), 1);
    ASSERT_GT(q.qbx_get_fragmentsize(doc), 0);

    const intptr_t user = intptr_t(0x5A5A5A5A5A5Aull);
    g_optimize.stopAt = 1;
    EXPECT_EQ(q.qbx_optimizeforsize(doc, LogOptimize, user), 1) << Id();
    ASSERT_EQ(g_optimize.calls.size(), 1u);
    EXPECT_EQ(g_optimize.calls[0].user, user);
    EXPECT_EQ(g_optimize.calls[0].moved, 1);
    EXPECT_GT(q.qbx_get_fragmentsize(doc), 0);

    g_optimize = {};
    const int32_t blocks = q.qbx_get_blockcount(doc);
    const int32_t moved = q.qbx_optimizeforsize(doc, LogOptimize, user);
    EXPECT_GT(moved, 0) << Id();
    ASSERT_EQ(g_optimize.calls.size(), size_t(moved));
    for (size_t i = 0; i < g_optimize.calls.size(); ++i) {
        EXPECT_EQ(g_optimize.calls[i].user, user);
        EXPECT_EQ(g_optimize.calls[i].moved, int32_t(i + 1));
        EXPECT_GE(g_optimize.calls[i].total, blocks - 1);
    }
    EXPECT_EQ(q.qbx_get_fragmentsize(doc), 0);
    Close(doc);

    doc = Open(path, true);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_get_fragmentsize(doc), 0);
    for (int i = 1; i < 5; ++i) {
        std::string name = "f" + std::to_string(i);
        EXPECT_EQ(q.qbx_export_file(doc, name.c_str(), Path("out").c_str()),
                  int32_t(bodies[size_t(i)].size()))
            << name << " " << Id();
        EXPECT_TRUE(ReadFile(Path("out")) == bodies[size_t(i)]) << name;
    }
}

// A stopped import or export leaves no trace: no entry, no folder, the old file
// back, no blocks that a save keeps, no target and no temporary file.
TEST_F(QbxApi, ProgressCanStopAnImportOrAnExportWithoutATrace) {
    const std::string tmp = Path("tmp");
    ASSERT_TRUE(std::filesystem::create_directory(tmp));
    const char *oldTmp = getenv("TMPDIR");
    const std::string keepTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    struct Restore {
        std::string value;
        bool had;
        ~Restore() {
            if (had)
                setenv("TMPDIR", value.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
    } restore{keepTmp, oldTmp != nullptr};

    const std::string path = Path("doc.qmf");
    WriteFile(path, "");
    const std::string old = TextBytes(300000);
    const std::string big = RandomBytes(size_t(64) * 1024 * 1024, 21);
    const std::string bigFile = Outside("big.bin", big);
    QBX_DOC doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(q.qbx_set_defpackmethod(doc, -1), 1);
    ASSERT_GT(q.qbx_import_file(doc, "A\\old.txt", Outside("old.txt", old).c_str()), 0);
    ASSERT_EQ(q.qbx_entry_sethint(q.qbx_get_file(doc, "A\\old.txt", 0), "old hint"), 1);
    // A freed content leaves idle blocks that an import fills first.
    ASSERT_GT(q.qbx_import_file(doc, "A\\gone.bin", Outside("g", RandomBytes(900000, 5)).c_str()),
              0);
    ASSERT_EQ(q.qbx_save(doc), 1);
    ASSERT_EQ(q.qbx_mark_removed(doc, "A\\gone.bin"), 1);
    ASSERT_EQ(q.qbx_purge(doc, 1), 1);
    ASSERT_EQ(q.qbx_save(doc), 1);
    const int32_t blocks = q.qbx_get_blockcount(doc), total = q.qbx_get_totalsize(doc),
                  idle = q.qbx_get_fragmentsize(doc), size = q.qbx_get_streamsize(doc);
    ASSERT_GT(idle, 0);
    const std::string saved = ReadFile(path);

    auto listing = [](const std::string &folder) {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> files = listing(dir_);

    const struct {
        const char *name;
        int32_t method;
        const char *target; // imported as
    } imports[] = {
        {"unpacked, new folder", -1, "New\\Deeper\\big.bin"},
        {"unpacked, over a file", -1, "A\\old.txt"},
        {"zlib, new file", 0, "A\\big.bin"},
        {"lz, over a file", 255, "A\\old.txt"},
    };
    for (const auto &c : imports) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(q.qbx_set_defpackmethod(doc, c.method), c.method == -1 ? 0 : 1);
        ProgressLog log;
        log.stopAt = int32_t(big.size() / 2);
        ASSERT_EQ(q.qbx_set_progress(doc, LogProgress, reinterpret_cast<intptr_t>(&log)), 1);
        EXPECT_EQ(q.qbx_import_file(doc, c.target, bigFile.c_str()), -1);
        EXPECT_EQ(Id(), "QBX.Stopped");
        EXPECT_GT(log.calls, 10);
        EXPECT_FALSE(log.backwards);
        EXPECT_EQ(log.total, int32_t(big.size()));
        EXPECT_GE(log.lastDone, log.stopAt);
        EXPECT_LT(log.lastDone, int32_t(big.size()));
        q.qbx_set_defpackmethod(doc, -1);

        EXPECT_EQ(q.qbx_path_exists(doc, "New"), 0);
        EXPECT_EQ(q.qbx_path_exists(doc, "A\\big.bin"), 0);
        EXPECT_EQ(q.qbx_get_filecount(doc, "A", -1), 1);
        EXPECT_STREQ(q.qbx_get_hint(doc, "A\\old.txt"), "old hint");
        EXPECT_EQ(q.qbx_get_attr(doc, "A\\old.txt") & QBX_ATTR_REMOVED, 0);
        EXPECT_EQ(q.qbx_get_blockcount(doc), blocks);
        EXPECT_EQ(q.qbx_get_totalsize(doc), total);
        EXPECT_EQ(q.qbx_get_fragmentsize(doc), idle);
        EXPECT_EQ(q.qbx_get_streamsize(doc), size);
        EXPECT_TRUE(listing(tmp).empty());
        EXPECT_EQ(listing(dir_), files);
    }

    // An export stopped half-way: no new target, an existing one unchanged.
    ASSERT_EQ(q.qbx_set_progress(doc, nullptr, 0), 1);
    ASSERT_EQ(q.qbx_import_file(doc, "A\\big.bin", bigFile.c_str()), int32_t(big.size()));
    for (int32_t method : {-1, 0}) {
        SCOPED_TRACE(method);
        q.qbx_set_defpackmethod(doc, method);
        ASSERT_GT(q.qbx_import_file(doc, "A\\big.bin", bigFile.c_str()), 0);
        const std::string existing = Outside("existing.bin", "was here");
        const std::set<std::string> before = listing(dir_);
        for (const std::string &target : {Path("new.bin"), existing}) {
            ProgressLog log;
            log.stopAt = int32_t(big.size() / 2);
            ASSERT_EQ(q.qbx_set_progress(doc, LogProgress, reinterpret_cast<intptr_t>(&log)), 1);
            EXPECT_EQ(q.qbx_export_file(doc, "A\\big.bin", target.c_str()), -1) << target;
            EXPECT_EQ(Id(), "QBX.Stopped");
            EXPECT_EQ(log.total, int32_t(big.size()));
            EXPECT_GE(log.lastDone, log.stopAt);
            log = ProgressLog();
            log.stopAt = 1;
            EXPECT_EQ(q.qbx_file_exportto(q.qbx_get_file(doc, "A\\big.bin", 0), target.c_str()),
                      -1);
            EXPECT_EQ(Id(), "QBX.Stopped");
        }
        EXPECT_EQ(listing(dir_), before);
        EXPECT_EQ(ReadFile(existing), "was here");
        EXPECT_TRUE(listing(tmp).empty());
        // Told to go on, the export is whole.
        ProgressLog all;
        ASSERT_EQ(q.qbx_set_progress(doc, LogProgress, reinterpret_cast<intptr_t>(&all)), 1);
        EXPECT_EQ(q.qbx_export_file(doc, "A\\big.bin", existing.c_str()), int32_t(big.size()));
        EXPECT_TRUE(ReadFile(existing) == big);
        EXPECT_EQ(all.lastDone, int32_t(big.size()));
        ASSERT_EQ(q.qbx_set_progress(doc, nullptr, 0), 1); // all goes out of scope
    }

    // Closed without a save after a stopped import (as a crash would): the file
    // still opens as last saved.
    q.qbx_set_progress(doc, nullptr, 0);
    Close(doc);
    doc = Open(path, false);
    ASSERT_NE(doc, nullptr);
    ProgressLog log;
    log.stopAt = int32_t(big.size() / 3);
    ASSERT_EQ(q.qbx_set_progress(doc, LogProgress, reinterpret_cast<intptr_t>(&log)), 1);
    EXPECT_EQ(q.qbx_import_file(doc, "B\\big.bin", bigFile.c_str()), -1);
    Close(doc);
    EXPECT_EQ(ReadFile(path).substr(0, 128), saved.substr(0, 128));
    doc = Open(path, true);
    ASSERT_NE(doc, nullptr) << Id();
    EXPECT_EQ(q.qbx_path_exists(doc, "B"), 0);
    EXPECT_EQ(q.qbx_export_file(doc, "A\\old.txt", Path("out").c_str()), int32_t(old.size()));
    EXPECT_TRUE(ReadFile(Path("out")) == old);
}

// Failures that carry no record are reported as the unknown exception.
TEST_F(QbxApi, NonRecordFailuresBecomeTheUnknownException) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // Gives the enumeration an entry to report; in an empty document the callback would not run
    // and nothing would be thrown.
    ASSERT_NE(q.qbx_get_file(doc, "a", 1), nullptr);
    auto expectUnknown = [&](const char *what) {
        const Record r = Rec();
        EXPECT_EQ(r.id, ".UnknownException") << what;
        EXPECT_EQ(r.msg, "Fatal Error: Catch an unknown exception! [quorvid::libqbx.so]") << what;
        EXPECT_EQ(r.where, "") << what;
        EXPECT_EQ(r.parameters, "") << what;
        EXPECT_EQ(r.comments, "") << what;
    };
    // Anything the callback throws is trapped by the export.
    auto throwing = [](int, const char *, const char *, int32_t, intptr_t) -> uint8_t {
        // The exception belongs to no foundation class. The export has to catch it all the same,
        // and its text is replaced by the fixed message.
        throw std::runtime_error("not a foundation error");
    };
    EXPECT_EQ(q.qbx_enum_entries(doc, "", throwing, 1, 0), 0);
    expectUnknown("enumeration callback");

    // No usable temporary folder: the packed import cannot make its temporary
    // file, and says so with the open record.
    struct stat st;
    // The probe tries to make a folder in /proc, which must fail for the test to make sense. If it
    // succeeds, /proc is an ordinary folder where a temporary file could be made as well, and the
    // test is skipped.
    const bool procUsable = stat("/proc", &st) == 0 && S_ISDIR(st.st_mode) &&
                            access("/proc/self", F_OK) == 0 && mkdir("/proc/qm-probe", 0700) != 0;
    if (!procUsable) GTEST_SKIP() << "no directory where temporary files certainly fail";
    const char *oldTmp = getenv("TMPDIR");
    // Copied because the pointer from getenv may no longer be valid after setenv. Whether the
    // variable existed is kept apart in oldTmp, so an unset variable is unset again and not left
    // empty.
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", "/proc", 1);
    // The default method 0 packs, which needs the temporary file. The result is stored and the
    // environment restored before it is checked, so later tests find their own temporary folder.
    const int32_t r = q.qbx_import_file(doc, "packed", Outside("p", TextBytes(100)).c_str());
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(r, -1);
    // This failure does carry a record, so its own id and file name arrive here and not the
    // unknown exception.
    EXPECT_EQ(Id(), "TMyFileStream.OpenFileErr");
    EXPECT_EQ(Rec().parameters, "FileName = /proc/");
}

} // namespace

namespace {

// A document another handle holds: the refusal says so, with the path, and
// creating over it leaves the file alone.
TEST_F(QbxApi, ALockedDocumentIsReportedAndLeftAlone) {
    QBX_DOC doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(q.qbx_get_folder(doc, "kept", 1), nullptr);
    ASSERT_EQ(q.qbx_save(doc), 1);
    const std::string path = Path("doc.qmf");
    const std::string bytes = ReadFile(path);
    // Reading is refused as well as writing while the first handle is open.
    for (bool readOnly : {false, true}) {
        EXPECT_EQ(q.qbx_open(path.c_str(), readOnly, nullptr), nullptr);
        const Record r = Rec();
        EXPECT_EQ(r.id, "TMyFileStream.FileLocked");
        EXPECT_EQ(r.msg, "The document is open in another program.");
        EXPECT_EQ(r.parameters, "FileName = " + path);
    }
    EXPECT_EQ(q.qbx_create(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(Id(), "TMyFileStream.FileLocked");
    // Creating empties the file it opens, so unchanged bytes show that the lock is tested before
    // the file is truncated.
    EXPECT_EQ(ReadFile(path), bytes);
}

// qbx_create empties a document under its lock and leaves a new, empty one on
// disk that stays locked while the handle is open.
TEST_F(QbxApi, CreateEmptiesAFileUnderItsLock) {
    const std::string path = Path("doc.qmf");
    {
        QBX_DOC doc = NewDoc();
        ASSERT_NE(q.qbx_get_folder(doc, "old", 1), nullptr);
        ASSERT_EQ(q.qbx_save(doc), 1);
        Close(doc);
    }
    // Covers both uses: an existing document that holds a folder, and a path where no file exists
    // yet.
    for (const std::string &p : {path, Path("fresh.qmf")}) {
        QBX_DOC created = q.qbx_create(p.c_str(), nullptr);
        ASSERT_NE(created, nullptr) << Id();
        EXPECT_EQ(q.qbx_isbuffered(created), 1);
        EXPECT_EQ(q.qbx_get_foldercount(created, "", 0), 0);
        EXPECT_EQ(q.qbx_open(p.c_str(), true, nullptr), nullptr);
        EXPECT_EQ(Id(), "TMyFileStream.FileLocked");
        const std::string bytes = ReadFile(p);
        ASSERT_GT(bytes.size(), 128u); // a header and an empty FAT already
        // The header's first field is 20010101, which is 0x01315475, stored with the lowest byte
        // first as 75 54 31 01. The length is given explicitly so that the string is made of
        // exactly four bytes.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x75\x54\x31\x01", 4));
        // Closed directly because this handle did not come from Open and is not on the fixture's
        // list. It has to be closed before the next line, as the lock would refuse the open.
        EXPECT_EQ(q.qbx_close(created), 1);
        QBX_DOC again = Open(p, true);
        ASSERT_NE(again, nullptr) << Id();
        // Checked after reopening, so the old folder is gone from the file itself and not just
        // from the created document.
        EXPECT_EQ(q.qbx_path_exists(again, "old"), 0);
    }
    // A missing file is created but missing folders above it are not.
    EXPECT_EQ(q.qbx_create(Path("no/such/folder/doc.qmf").c_str(), nullptr), nullptr);
    EXPECT_EQ(Id(), "TMyFileStream.OpenFileErr");
}

} // namespace
