// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_stream.h"
#include "my_tools.h"
#include "test_support.h"

namespace {

using qmtest::ExpectRecord;
using qmtest::RaisedId;

// Runs the file streams, temporary files, removal guard, read window and text search against real
// files in a temporary folder. Failures are compared with complete expected records, which the
// helpers here build from the path, while misuse by the caller is expected as an internal error.
// Streams hold a lock from opening to destruction, so the inner scopes matter: a stream must be
// gone before the same file is opened in a conflicting way.
qmtest::Record OpenError(const std::string &path) {
    return {"TMyFileStream.OpenFileErr", "Fails to open file!", "TMyFileStream::TMyFileStream()",
            "FileName = " + path,
            "Check the filename / file path / disk / file attributes / network connections / "
            "access limitations / file in use or not ..."};
}

// A lock held by another open: the record says that another program has the
// document, not just that opening failed.
qmtest::Record LockedError(const std::string &path) {
    return {"TMyFileStream.FileLocked", "The document is open in another program.",
            "TMyFileStream::TMyFileStream()", "FileName = " + path,
            "Close the document in the other program first, or open it read-only when the other "
            "program only reads it."};
}

const char *const kIoAdvice = "This error should not occur in general, unless the file system,or "
                              "removeable disk,or network connections meet troubles, also maybe "
                              "other error occurs.";

// Uses lstat, so a symbolic link counts as existing even when its target does not, and a folder
// counts too.
bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class FileStreamTest : public qmtest::TempDirTest {};

TEST_F(FileStreamTest, WriteSeekReadRoundTrip) {
    std::string path = Path("data.bin");
    auto data = qmtest::RandomBytes(70000, 11);
    {
        // The scope ends before the file is opened for reading, since the writer's lock would
        // refuse that open.
        TMyCreateFile f(path.c_str());
        EXPECT_EQ(path, f.GetName());
        f.write(data.data(), int(data.size()));
        f.flush();
        EXPECT_EQ(70000, f.GetSize());
        EXPECT_EQ(70000, f.GetPosition());
    }
    TMyOpenReadFile f(path.c_str());
    EXPECT_EQ(70000, f.GetSize());
    // The second argument is the origin, 0 for the start and 1 for the current position: 100, then
    // 100 + 50 = 150, which leaves 70000 - 150 = 69850 bytes.
    EXPECT_EQ(100, f.seek(100, 0));
    EXPECT_EQ(150, f.seek(50, 1));
    EXPECT_EQ(69850, f.GetAvailable());
    std::vector<unsigned char> back(69850);
    f.read(back.data(), int(back.size()));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 150));
    // A read of no bytes is allowed at the end of the file and with a null buffer.
    EXPECT_EQ(0, f.read(nullptr, 0));
}

TEST_F(FileStreamTest, CreatedFilesAreReadableByOthers) {
    std::string path = Path("new.qmf");
    // The mask decides the final permissions, so it is fixed here: 0666 without 022 is 0644. It
    // belongs to the whole process and is put back before the assertions, one of which can leave
    // the test early.
    mode_t old = umask(022);
    { TMyCreateFile f(path.c_str()); }
    umask(old);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777u);
}

// A file the create mode makes has its folder synced, so that its name
// survives a power failure; emptying or opening an existing file syncs nothing.
TEST_F(FileStreamTest, CreatingAFileSyncsItsFolder) {
    // Static so that the lambda below can use it without a capture. It is cleared because its
    // contents would survive into a repeated run of the test.
    static std::vector<std::string> synced;
    synced.clear();
    const auto real = TMyFileStream::SyncCreatedFolder;
    TMyFileStream::SyncCreatedFolder = [](const std::string &folder) { synced.push_back(folder); };
    const std::string path = Path("made.qmf");
    { TMyCreateFile f(path.c_str()); }
    { TMyCreateFile f(path.c_str()); }
    { TMyOpenReadWriteFile f(path.c_str()); }
    // The hook is shared by all streams, so the real one returns before anything is checked.
    TMyFileStream::SyncCreatedFolder = real;
    // Three opens but one entry: only the first made the file.
    EXPECT_EQ(std::vector<std::string>{dir_}, synced);
}

TEST_F(FileStreamTest, CreateEmptiesAnExistingFile) {
    std::string path = Path("old.txt");
    WriteFile(path, "previous content");
    {
        TMyCreateFile f(path.c_str());
        EXPECT_EQ(0, f.GetSize());
    }
    EXPECT_EQ("", ReadFile(path));
}

TEST_F(FileStreamTest, OpeningFailuresRaiseOpenFileErr) {
    std::string missing = Path("missing.qmf");
    ExpectRecord([&] { TMyOpenReadWriteFile f(missing.c_str()); }, OpenError(missing));
    ExpectRecord([&] { TMyOpenReadFile f(missing.c_str()); }, OpenError(missing));
    EXPECT_FALSE(Exists(missing)); // opening an existing file never creates one
    // A folder is refused in both modes with the same record as a missing file.
    ExpectRecord([&] { TMyOpenReadWriteFile f(dir_.c_str()); }, OpenError(dir_));
    ExpectRecord([&] { TMyOpenReadFile f(dir_.c_str()); }, OpenError(dir_));
    std::string inMissingDir = Path("no/such/file");
    ExpectRecord([&] { TMyCreateFile f(inMissingDir.c_str()); }, OpenError(inMissingDir));
    // A null name is reported as an empty path rather than read.
    ExpectRecord([&] { TMyCreateFile f(nullptr); }, OpenError(""));
    ExpectRecord([&] { TMyOpenReadFile f(""); }, OpenError(""));
}

TEST_F(FileStreamTest, SeekBeforeTheStartRaisesSeekErr) {
    std::string path = Path("seek.bin");
    WriteFile(path, "12345");
    TMyOpenReadWriteFile f(path.c_str());
    f.seek(2, 0);
    // The record shows the offset as passed in, not the position it would lead to.
    ExpectRecord([&] { f.seek(-1, 0); },
                 {"TMyFileStream.SeekErr", "Fails to seek file!", "TMyFileStream::seek()",
                  "SeekOffset = -1\nCurStreamSize=5\nFileName = " + path, ""});
    // From position 2 this would be -8. The failed seek before it must not have moved the stream.
    ExpectRecord([&] { f.seek(-10, 1); },
                 {"TMyFileStream.SeekErr", "Fails to seek file!", "TMyFileStream::seek()",
                  "SeekOffset = -10\nCurStreamSize=5\nFileName = " + path, ""});
    EXPECT_EQ(2, f.GetPosition());
    // An unknown origin is a mistake in the calling code, so it raises the internal error and not
    // a record for the user.
    EXPECT_THROW(f.seek(0, 7), EMyInternalError);
}

TEST_F(FileStreamTest, TransferFailuresOfARealFile) {
    std::string path = Path("ro.bin");
    WriteFile(path, "abc");
    TMyOpenReadFile f(path.c_str());
    // The stream opened for reading refuses the write, and the record names the size of the file
    // and of the attempted write.
    ExpectRecord([&] { f.write("x", 1); },
                 {"TMyStream.WriteErr", "Fails to write data to stream!", "TMyStream::write()",
                  "CurStreamSize = 3\nWritingSize = 1\nStreamName = " + path, kIoAdvice});
    ExpectRecord([&] { f.SetSize(10); },
                 {"TMyStream.SetSizeErr", "Fails to change stream size!", "TMyStream::SetSize()",
                  "CurStreamSize = 3\nNewSize = 10\nStreamName = " + path,
                  "It's very possible the stream size expand out of disk/storage space."});
    char buf[8];
    f.seek(1, 0);
    // Eight bytes are asked for where only two remain after position 1; the read raises instead of
    // returning a short count.
    ExpectRecord([&] { f.read(buf, 8); },
                 {"TMyStream.ReadErr", "Fails to read data from stream!", "TMyStream::read()",
                  "AvailableSize = 3\nRequiredSize = 8\nStreamName = " + path, kIoAdvice});
    EXPECT_EQ("abc", ReadFile(path));
}

TEST_F(FileStreamTest, SetSizeTruncatesOrExtendsAndKeepsThePosition) {
    std::string path = Path("size.bin");
    TMyCreateFile f(path.c_str());
    f.write("0123456789", 10);
    f.seek(2, 0);
    // SetSize returns the position after the change, not the new size; growing leaves it at 2.
    EXPECT_EQ(2, f.SetSize(100));
    EXPECT_EQ(100, f.GetSize());
    EXPECT_EQ(2, f.GetPosition());
    f.seek(8, 0);
    EXPECT_EQ(4, f.SetSize(4)); // a position past the new end moves to it
    EXPECT_EQ(4, f.GetPosition());
    EXPECT_EQ(4, f.GetSize());
    // The argument is added to the size, 4 + 1000 = 1004, and the position stays.
    EXPECT_TRUE(f.TryExpand(1000));
    EXPECT_EQ(1004, f.GetSize());
    EXPECT_EQ(4, f.GetPosition());
    f.flush();
    // The digits cut off at 4 do not come back when the file grows again: the added part reads as
    // zeros.
    EXPECT_EQ(std::string("0123") + std::string(1000, '\0'), ReadFile(path));
}

// --- advisory locks -------------------------------------------------------

TEST_F(FileStreamTest, WritableOpenExcludesEveryOtherOpen) {
    std::string path = Path("doc.qmf");
    WriteFile(path, "content");
    {
        TMyOpenReadWriteFile writer(path.c_str());
        // Both opens are in one process, so the lock has to separate streams and not just
        // processes.
        ExpectRecord([&] { TMyOpenReadWriteFile second(path.c_str()); }, LockedError(path));
        ExpectRecord([&] { TMyOpenReadFile reader(path.c_str()); }, LockedError(path));
        // Creating over a file that someone writes must not empty it.
        ExpectRecord([&] { TMyCreateFile create(path.c_str()); }, LockedError(path));
        // Creating empties a file, so the lock must be obtained before the contents are cut.
        EXPECT_EQ("content", ReadFile(path));
    }
    TMyOpenReadWriteFile again(path.c_str()); // the lock went with the first stream
    EXPECT_EQ(7, again.GetSize());
}

TEST_F(FileStreamTest, ReadOnlyOpensShareButKeepWritersOut) {
    std::string path = Path("doc.qmf");
    WriteFile(path, "content");
    // Held by pointer so that the first reader can be closed while the second stays open.
    auto first = std::make_unique<TMyOpenReadFile>(path.c_str());
    TMyOpenReadFile second(path.c_str());
    char buf[7];
    second.read(buf, 7);
    EXPECT_EQ("content", std::string(buf, 7));
    ExpectRecord([&] { TMyOpenReadWriteFile writer(path.c_str()); }, LockedError(path));
    first.reset();
    // One reader is left, and its lock alone still keeps a writer out.
    ExpectRecord([&] { TMyOpenReadWriteFile writer(path.c_str()); }, LockedError(path));
}

// --- temporary files ------------------------------------------------------

class TempFileTest : public qmtest::TempDirTest {
  protected:
    // Points TMPDIR at the test's own folder. The base class goes first because it provides that
    // folder, and the old value is copied since setenv may invalidate the pointer from getenv.
    void SetUp() override {
        qmtest::TempDirTest::SetUp();
        const char *old = getenv("TMPDIR");
        hadTmpDir_ = old != nullptr;
        if (old) oldTmpDir_ = old;
        setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set is removed again, not set to empty, so later tests see the
        // environment as it was.
        if (hadTmpDir_)
            setenv("TMPDIR", oldTmpDir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        qmtest::TempDirTest::TearDown();
    }

    // The name must belong to a file already made: regular, empty and open to its owner only.
    // Creating it at once is what reserves the name.
    static void ExpectFreshPrivateFile(const std::string &name, const std::string &prefix) {
        EXPECT_EQ(0u, name.rfind(prefix, 0)) << name;
        EXPECT_GT(name.size(), prefix.size());
        struct stat st;
        ASSERT_EQ(0, stat(name.c_str(), &st)) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600u, st.st_mode & 0777u);
        EXPECT_EQ(0, st.st_size);
    }

    // Tells an unset variable from one set to an empty text, which the string alone cannot.
    bool hadTmpDir_ = false;
    std::string oldTmpDir_;
};

TEST_F(TempFileTest, DefaultsToTheTemporaryFolderAndPrefix) {
    // Null and an empty prefix both select the default one. The cast gives the two list entries a
    // common type.
    for (const char *prefix : {static_cast<const char *>(nullptr), ""}) {
        TTempFile temp(nullptr, prefix, false);
        // The default folder ends in a slash, while a folder given by the caller is kept without
        // one.
        EXPECT_EQ(dir_ + "/", temp.Directory());
        std::string a = temp.GetFileName(), b = temp.GetFileName();
        ExpectFreshPrivateFile(a, dir_ + "/~tz");
        ExpectFreshPrivateFile(b, dir_ + "/~tz");
        EXPECT_NE(a, b);
    }
}

TEST_F(TempFileTest, RelativeFolderIsPlacedBelowTheTemporaryFolder) {
    // Leading slashes do not make the folder absolute when the last constructor argument is false:
    // "//deep" becomes "/deep" below the temporary folder.
    struct Case {
        const char *directory;
        std::string want;
    } cases[] = {{"sub", dir_ + "/sub"}, {"//deep", dir_ + "/deep"}};
    for (const Case &c : cases) {
        TTempFile temp(c.directory, "qm", false);
        EXPECT_EQ(c.want, temp.Directory());
        // The folder does not exist yet: it is made on demand.
        ExpectFreshPrivateFile(temp.GetFileName(), c.want + "/qm");
    }
}

TEST_F(TempFileTest, AbsoluteFolderIsUsedAsGiven) {
    std::string folder = Path("abs");
    // With true the folder is taken as it stands and TMPDIR plays no part. It too is made when the
    // first name is asked for.
    TTempFile temp(folder.c_str(), "pre", true);
    EXPECT_EQ(folder, temp.Directory());
    ExpectFreshPrivateFile(temp.GetFileName(), folder + "/pre");
}

TEST_F(TempFileTest, NoNameInAnUnreachableFolderIsAnInternalFailure) {
    std::string folder = Path("missing/parent");
    // Construction succeeds even though the parent folder is missing; the failure appears only
    // when a name is requested.
    TTempFile temp(folder.c_str(), "pre", true);
    EXPECT_THROW(temp.GetFileName(), EMyInternalError);
}

class AutoRemoveFileTest : public qmtest::TempDirTest {};

TEST_F(AutoRemoveFileTest, RemovesTheFileOnScopeExit) {
    std::string path = Path("gone.txt");
    // The guard removes a file it did not create; it needs only the path.
    WriteFile(path, "x");
    { TAutoRemoveFile guard(path.c_str(), false); }
    EXPECT_FALSE(Exists(path));
    // A missing file or no name at all is not an error.
    { TAutoRemoveFile guard(path.c_str(), true); }
    { TAutoRemoveFile guard(nullptr, true); }
}

TEST_F(AutoRemoveFileTest, ReadOnlyFileStaysUnlessAskedToClear) {
    std::string path = Path("ro.txt");
    WriteFile(path, "x");
    ASSERT_TRUE(MyTools::SetFileReadOnly(path.c_str(), true));
    { TAutoRemoveFile guard(path.c_str(), false); }
    // On POSIX a file's own mode does not prevent unlinking it, so the file stays because the
    // guard looks at the mode itself.
    EXPECT_TRUE(Exists(path));
    { TAutoRemoveFile guard(path.c_str(), true); }
    // With true the guard removes the read-only file as well.
    EXPECT_FALSE(Exists(path));
}

TEST_F(AutoRemoveFileTest, LeavesFoldersAlone) {
    std::string folder = Path("folder");
    // The folder is empty, so a plain remove call would succeed on it; the guard has to check what
    // the path is.
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    { TAutoRemoveFile guard(folder.c_str(), true); }
    EXPECT_TRUE(Exists(folder));
}

// --- read window and text search -----------------------------------------

class FileSearchTest : public qmtest::TempDirTest {
  protected:
    // A file of digits (never letters) with text placed at the given offsets.
    std::string MakeFile(int size, std::initializer_list<std::pair<int, std::string>> texts) {
        std::string bytes(size_t(size), '0');
        // Repeats 0741852963, so expected positions can be computed, and a text with letters
        // occurs only where it was placed.
        for (int i = 0; i < size; ++i)
            bytes[size_t(i)] = char('0' + (i * 7) % 10);
        // Replaces as many bytes as the text has, which keeps the file size as long as the text
        // fits at its offset.
        for (auto &[at, text] : texts)
            bytes.replace(size_t(at), text.size(), text);
        std::string path = Path("haystack.txt");
        WriteFile(path, bytes);
        return path;
    }
};

TEST_F(FileSearchTest, FindsTextStraddlingTwoWindows) {
    // The text covers offsets 32766 to 32771 and so crosses 32768; a search that treated blocks
    // separately would miss it.
    std::string path = MakeFile(100000, {{32766, "NeedLe"}});
    EXPECT_EQ(32766, FindTextInFile(path.c_str(), "NeedLe", true));
    EXPECT_EQ(32766, FindTextInFile(path.c_str(), "nEEDlE", false));
    EXPECT_EQ(-1, FindTextInFile(path.c_str(), "needle", true));
}

TEST_F(FileSearchTest, FindsTheFirstOccurrenceAndTheVeryEnd) {
    // Ignoring case, the earlier "xy" wins, and it crosses offset 65536. With case it is passed
    // over for "XY" in the last two bytes, 99998 and 99999.
    std::string path = MakeFile(100000, {{65535, "xy"}, {99998, "XY"}, {70000, "tail!"}});
    EXPECT_EQ(65535, FindTextInFile(path.c_str(), "XY", false));
    EXPECT_EQ(99998, FindTextInFile(path.c_str(), "XY", true));
    EXPECT_EQ(70000, FindTextInFile(path.c_str(), "TAIL!", false));
    // The digit pattern starts with 0741, so a match at the very first byte gives 0, which is
    // distinct from -1 for none.
    EXPECT_EQ(0, FindTextInFile(path.c_str(), "0741", true));
}

TEST_F(FileSearchTest, NothingToFind) {
    std::string path = MakeFile(10, {});
    // Unusable arguments and files that cannot be opened give -1 like a text that is not there; no
    // exception leaves the search.
    EXPECT_EQ(-1, FindTextInFile(path.c_str(), "", true));
    EXPECT_EQ(-1, FindTextInFile(path.c_str(), nullptr, true));
    EXPECT_EQ(-1, FindTextInFile(nullptr, "0", true));
    EXPECT_EQ(-1, FindTextInFile(Path("missing").c_str(), "0", true));
    EXPECT_EQ(-1, FindTextInFile(dir_.c_str(), "0", true));
    // Eleven digits against a file of ten: all ten match, and the search must not read on for the
    // last one.
    EXPECT_EQ(-1, FindTextInFile(path.c_str(), "07418529630", true)); // longer than the file
    WriteFile(path, "");
    EXPECT_EQ(-1, FindTextInFile(path.c_str(), "a", false));
}

TEST_F(FileSearchTest, WindowFollowsAccessesInBothDirections) {
    std::string path = Path("window.bin");
    auto data = qmtest::RandomBytes(1000, 12);
    WriteFile(path, std::string(data.begin(), data.end()));
    TMyOpenReadFile f(path.c_str());
    // A window of 16 bytes over a file of 1000 has to be moved many times, unlike the larger one
    // at the end.
    TFileMapping map(f, 16);
    EXPECT_EQ(1000, map.FileSize());
    // The order mixes neighbours across a window edge (15, 16), steps backwards (999, 998) and
    // long jumps, so each move of the window has to load the right bytes.
    for (int index : {0, 15, 16, 999, 998, 500, 3, 984, 983, 250, 251, 1})
        EXPECT_EQ(data[size_t(index)], map.At(index)) << index;
    // Valid indexes run from 0 to 999; the file size itself is already outside.
    EXPECT_THROW(map.At(-1), EMyInternalError);
    EXPECT_THROW(map.At(1000), EMyInternalError);
    // A window of 15 bytes is refused while 16 was accepted. The outer parentheses keep the comma
    // from splitting the macro argument.
    EXPECT_THROW((TFileMapping{f, 15}), EMyInternalError);
    // A window larger than the file holds all of it.
    TFileMapping whole(f, 4096);
    EXPECT_EQ(data[999], whole.At(999));
}

} // namespace
