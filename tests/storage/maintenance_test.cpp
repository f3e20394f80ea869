// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Document maintenance: password hash, document password, lock, mirror and
// optimizing for size. Every password hash costs 0.6 s, so passwords are used
// sparingly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file_stream.h"
#include "my_tools.h"
#include "tree_fixture.h"

using namespace qmtest;

namespace {

// Checks what a document's maintenance calls return, which errors they raise and what ends up on
// disk; tests reopen the file with Open to tell a saved change from one held in memory. Millis
// times a call, which shows whether a slow password hash was computed, and Raised hands back the
// exception a call threw. The optimize tests on a file start from the gaps made by
// BuildFragmented. The last test runs on a memory stream instead, where FlakyCopyStorage gives the
// optimizer a copy stream that fails a chosen write.
template <class Fn> double Millis(Fn &&fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// Shared start for the optimize tests: BuildFragmented returns the surviving files by bare name,
// and ExpectContents takes that map and works out the folder from the name.
class MaintenanceTest : public TreeDocTest {
  protected:
    // Eight files, then every other one deleted: the block area has three gaps.
    std::map<std::string, std::string> BuildFragmented() {
        doc().SetBuffered(true);
        std::map<std::string, std::string> kept;
        for (int i = 0; i < 8; ++i) {
            std::string name = "file" + std::to_string(i);
            std::string bytes = Pattern(3000 + size_t(i) * 517, unsigned(i));
            // Files 0 to 3 go to the root and 4 to 7 to "sub", which the true argument creates
            // when file4 asks for it.
            AddFile(i < 4 ? root() : *root().GetFolderByName("sub", true, nullptr), name.c_str(),
                    bytes);
            if (i % 2 == 0 || i == 7) kept[name] = bytes;
        }
        // The eight files must be saved before the deletions: only blocks that already lie in the
        // file with others behind them leave gaps when they are freed.
        doc().update();
        for (const char *gone : {"file1", "file3", "sub\\file5"}) {
            TFileEntry *f = doc()._FindFile(gone, false);
            f->GetOwner()->DeleteFile(f->GetIndex());
        }
        doc().update();
        return kept;
    }

    void ExpectContents(const std::map<std::string, std::string> &kept) {
        for (const auto &[name, bytes] : kept) {
            // String order stands in for the number: "file0" and "file2" sort before "file4" and
            // live in the root, the others in "sub".
            std::string path = name < "file4" ? name : "sub\\" + name;
            TFileEntry *f = doc()._FindFile(path.c_str(), false);
            ASSERT_NE(f, nullptr) << path;
            EXPECT_TRUE(f->CheckIntegrity()) << path;
            EXPECT_EQ(Content(*f), bytes) << path;
        }
        // The loop cannot see a deleted file that came back, so the total is compared as well: 2
        // in the root and 3 in "sub" make 5.
        EXPECT_EQ(root().GetFileCount() +
                      root().GetFolderByName("sub", false, nullptr)->GetFileCount(),
                  int(kept.size()));
    }
};

// --- password hash ---------------------------------------------------------

TEST_F(MaintenanceTest, PasswordHashIsSlowUnlessEmpty) {
    // Starting at 1 makes the later 0 proof that the call returned it.
    uint32_t empty = 1, absent = 1;
    EXPECT_LT(Millis([&] { empty = PasswordHash(""); }), 100.0);
    EXPECT_LT(Millis([&] { absent = PasswordHash(nullptr); }), 100.0);
    EXPECT_EQ(empty, 0u);
    EXPECT_EQ(absent, 0u);

    uint32_t h = 0;
    EXPECT_GE(Millis([&] { h = PasswordHash("Abc"); }), 600.0);
    // The checksum of the text followed by its own checksum in "0x%08x".
    char joined[32];
    snprintf(joined, sizeof joined, "Abc0x%08x", MyTools::ChecksumOfString("Abc"));
    EXPECT_EQ(h, MyTools::ChecksumOfString(joined));
}

// --- document password -----------------------------------------------------

TEST_F(MaintenanceTest, DocumentPasswordAtOpen) {
    const char *kPassword = "Doc-Pass";
    AddFile(root(), "note", "protected text");
    ASSERT_TRUE(doc().SetPasswd(kPassword));
    EXPECT_TRUE(doc().IsModified());
    const uint32_t hash = doc().GetPwdHash();
    ASSERT_NE(hash, 0u);
    doc().update();
    // Setting the same password again succeeds without counting as a change, so the document needs
    // no save.
    ASSERT_TRUE(doc().SetPasswd(kPassword)); // the same one again
    EXPECT_FALSE(doc().IsModified());
    Close();
    const std::string bytes = ReadBytes(path_);

    // Reset(nullptr) makes the prompt cancel, which has its own error, distinct from that of a
    // wrong password.
    Prompt::Reset(nullptr);
    EMyLocaleException cancel = Raised([&] { Open(false, Prompt::Ask); });
    EXPECT_STREQ(cancel.Id(), "QBX.PasswdCanceled");
    EXPECT_STREQ(cancel.Message(), "Password entering canceled!");
    EXPECT_STREQ(cancel.Where(), "TQbxDocHeader::CheckPasswd()");
    EXPECT_EQ(Prompt::calls, 1);
    EXPECT_EQ(Prompt::name, path_);
    EXPECT_EQ(Prompt::caption, "");
    EXPECT_EQ(Prompt::kind, 1);

    // Without a prompt the check is made with no password.
    EMyLocaleException none = Raised([&] { Open(false, nullptr); });
    EXPECT_STREQ(none.Id(), "TQbxDocHeader.IncorrectPasswd");

    // The same letters in lower case are refused: upper and lower case count.
    Prompt::Reset("doc-pass");
    EMyLocaleException wrong = Raised([&] { Open(false, Prompt::Ask); });
    EXPECT_STREQ(wrong.Id(), "TQbxDocHeader.IncorrectPasswd");
    EXPECT_STREQ(wrong.Message(), "Incorrect document password !");
    // The parameters hold the file name and nothing else; the checks that follow hold the error
    // against the typed text, the right password and the hash.
    EXPECT_EQ(std::string(wrong.Parameters()), "QbxFile = " + path_);
    ExpectNoSecret(wrong, "doc-pass", hash);
    ExpectNoSecret(wrong, kPassword, hash);
    EXPECT_EQ(ReadBytes(path_), bytes); // refused opens leave the file alone

    Prompt::Reset(kPassword);
    Open(false, Prompt::Ask);
    EXPECT_EQ(doc().GetPwdHash(), hash);
    EXPECT_EQ(Content(*doc()._FindFile("note", false)), "protected text");

    // An empty text removes the password, at once and without waiting.
    EXPECT_LT(Millis([&] { doc().SetPasswd(""); }), 100.0);
    EXPECT_EQ(doc().GetPwdHash(), 0u);
    // The removal lives in memory until this save; after it the document opens without a prompt.
    doc().update();
    Open(false, nullptr);
    EXPECT_EQ(doc().GetPwdHash(), 0u);
}

// --- lock ------------------------------------------------------------------

TEST_F(MaintenanceTest, LockAndUnlockErrorsInTheirOrder) {
    struct Case {
        const char *op; // "lock" or "unlock"
        const char *text;
        const char *id;
    };
    auto run = [&](const Case &c) {
        // Building a std::string from a null pointer is undefined behaviour, hence the "(null)"
        // text for that case.
        SCOPED_TRACE(std::string(c.op) + " " + (c.text ? c.text : "(null)"));
        EMyLocaleException e = Raised([&] {
            if (std::string(c.op) == "lock")
                doc().lock(c.text);
            else
                doc().unlock(c.text);
        });
        EXPECT_STREQ(e.Id(), c.id);
        EXPECT_STREQ(e.Where(), std::string(c.op) == "lock" ? "TStructStorage::lock()"
                                                            : "TStructStorage::unlock()");
    };
    // Writable, not locked: none of these gets as far as hashing.
    double ms = Millis([&] {
        for (const Case &c : {Case{"unlock", "any", "TStructStorage::NotLockedAtAllErr"},
                              Case{"lock", "", "TStructStorage::LockPwdEmptyErr"},
                              Case{"lock", nullptr, "TStructStorage::LockPwdEmptyErr"}})
            run(c);
    });
    // One hash takes at least 600 ms, so 500 ms for three refusals together rules out that one of
    // them computed it.
    EXPECT_LT(ms, 500.0);
    EXPECT_FALSE(doc().IsLocked());

    // Read-only comes first, locked or not.
    Open(true);
    ms = Millis([&] {
        // This document is not locked and one text is empty, yet the read-only error wins over
        // "not locked" and "empty password".
        for (const Case &c : {Case{"lock", "any", "TStructStorage::LockReadOnlyFileErr"},
                              Case{"lock", "", "TStructStorage::LockReadOnlyFileErr"},
                              Case{"unlock", "any", "TStructStorage::UnlockReadOnlyFileErr"}})
            run(c);
    });
    EXPECT_LT(ms, 500.0);
}

TEST_F(MaintenanceTest, LockPersistsAndUnlockNeedsASave) {
    const char *kLock = "Lock-Pass";
    AddFile(root(), "f", "locked content");
    doc().SetBuffered(true);
    root().SetHint("pending"); // not saved yet: the lock saves it
    ASSERT_TRUE(doc().lock(kLock));
    EXPECT_TRUE(doc().IsLocked());
    // lock() has saved the pending hint together with the lock, so nothing is left to write.
    EXPECT_FALSE(doc().IsModified());

    // Locked: "already locked" comes before the empty check, without hashing.
    double ms = Millis([&] {
        EXPECT_STREQ(Raised([&] { doc().lock(""); }).Id(), "TStructStorage::AlreadyLockErr");
        EXPECT_STREQ(Raised([&] { doc().lock("x"); }).Id(), "TStructStorage::AlreadyLockErr");
    });
    EXPECT_LT(ms, 500.0);
    // Every change is refused; reading, mirroring and optimizing are not.
    EMyLocaleException pw = Raised([&] { doc().SetPasswd("x"); });
    EXPECT_STREQ(pw.Id(), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_STREQ(pw.Message(), "Can not modify locked qbx-package file !");
    EXPECT_STREQ(pw.Comments(), "To edit the package file, please unlock it first.");
    EXPECT_STREQ(Raised([&] { doc().SetDefPackLevel(1); }).Id(), "TStructStorage.ReadOnlyQBXFile");
    // Calls on the document and calls on its entries refuse with different ids, though the cause
    // is the same lock.
    EXPECT_STREQ(Raised([&] { root().NewFile("g"); }).Id(), "_TEntryBase.LockedQBXFile");
    EXPECT_STREQ(Raised([&] { root().Purge(true); }).Id(), "_TEntryBase.LockedQBXFile");
    EXPECT_STREQ(Raised([&] { root().FileAt(0)->MarkRemoved(); }).Id(),
                 "_TEntryBase.LockedQBXFile");
    EXPECT_EQ(Content(*root().FileAt(0)), "locked content");
    EXPECT_EQ(doc().MakeMirror(dir_.File("m.qmf").c_str()), doc().GetFileSize());
    EXPECT_NO_THROW(doc().OptimizeForSize(nullptr, 0));

    Open(true);
    EXPECT_EQ(Content(*root().FileAt(0)), "locked content");
    EXPECT_TRUE(doc().IsLocked());
    EXPECT_STREQ(root().GetHint(), "pending");
    // The right password does not help here: read-only is reported even for a document that is
    // locked.
    EXPECT_STREQ(Raised([&] { doc().unlock(kLock); }).Id(),
                 "TStructStorage::UnlockReadOnlyFileErr");

    Open();
    ASSERT_TRUE(doc().IsLocked());
    const uint32_t lockHash = doc().Header().LockPwdHash;
    ASSERT_NE(lockHash, 0u);
    EMyLocaleException wrong = Raised([&] { doc().unlock("lock-pass"); });
    EXPECT_STREQ(wrong.Id(), "TStructStorage.IncorrectUnlockPasswd");
    EXPECT_EQ(std::string(wrong.Parameters()), "QbxFile = " + path_);
    ExpectNoSecret(wrong, "lock-pass", lockHash);
    ExpectNoSecret(wrong, kLock, lockHash);
    EXPECT_TRUE(doc().IsLocked());

    // unlock() changes memory and marks the document modified, but does not save. The first unlock
    // is dropped by reopening, the second is kept by update().
    ASSERT_TRUE(doc().unlock(kLock));
    EXPECT_FALSE(doc().IsLocked());
    EXPECT_TRUE(doc().IsModified());
    Open(); // closed without saving: still locked
    ASSERT_TRUE(doc().IsLocked());
    ASSERT_TRUE(doc().unlock(kLock));
    doc().update();
    Open();
    EXPECT_FALSE(doc().IsLocked());
    EXPECT_EQ(doc().Header().LockPwdHash, 0u);
    EXPECT_NE(root().NewFile("g"), nullptr);
}

// --- mirror ----------------------------------------------------------------

TEST_F(MaintenanceTest, MirrorOfATenThousandByteDocumentIsIdentical) {
    // The FAT has the same size whatever the content length, so one trial
    // build tells how much content makes the file 10 000 bytes long.
    auto build = [&](size_t contentSize) {
        Close();
        CreateEmptyFile(path_);
        Open();
        // The size correction below needs one more content byte to make the file exactly one byte
        // longer, which holds with pack method -1.
        doc().SetDefPackMethod(-1);
        doc().SetBuffered(true);
        AddFile(root(), "pad", Pattern(contentSize, 7));
        doc().update();
        return doc().GetFileSize();
    };
    int32_t trial = build(5000);
    // The trial's shortfall is added to the content: had 5000 bytes given a file of 5400, the
    // second build would use 5000 + 10000 - 5400 = 9600.
    ASSERT_EQ(build(size_t(5000 + 10000 - trial)), 10000);
    const std::string disk = ReadBytes(path_);
    ASSERT_EQ(disk.size(), 10000u);

    const std::string mirror = dir_.File("mirror.qmf");
    // An existing, longer file is replaced.
    {
        std::FILE *f = std::fopen(mirror.c_str(), "wb");
        // Twice the mirror's size, so a tail left over from the old file would show.
        std::string junk(20000, 'j');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(doc().MakeMirror(mirror.c_str()), 10000);
    EXPECT_EQ(ReadBytes(mirror), disk);

    // Into a stream: the container's position is put back.
    TMyMemoryStream m;
    int32_t pos = doc().GetStream()->GetPosition();
    EXPECT_EQ(doc().MakeMirrorStream(m), 10000);
    EXPECT_EQ(doc().GetStream()->GetPosition(), pos);
    EXPECT_EQ(std::string(m.Memory(), size_t(m.GetSize())), disk);

    // The mirror copies what is on disk, not unsaved changes.
    root().SetHint("unsaved");
    EXPECT_EQ(doc().MakeMirror(mirror.c_str()), 10000);
    EXPECT_EQ(ReadBytes(mirror), disk);

    EXPECT_EQ(doc().MakeMirror(""), -1);
    EXPECT_EQ(doc().MakeMirror(nullptr), -1);
    // The open document itself cannot be the mirror.
    EMyLocaleException self = Raised([&] { doc().MakeMirror(path_.c_str()); });
    EXPECT_STREQ(self.Id(), "TMyFileStream.FileLocked");
    EXPECT_EQ(ReadBytes(path_), disk);
}

// --- optimize for size -----------------------------------------------------

TEST_F(MaintenanceTest, OptimizeCompactsAndKeepsEveryFile) {
    auto kept = BuildFragmented();
    const int32_t sizeBefore = doc().GetFileSize();
    const int32_t idle = doc().GetFragmentSize();
    ASSERT_GT(idle, 0);

    EXPECT_GT(doc().OptimizeForSize(nullptr, 0), 0);
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(doc().GetFragmentSize(), 0);
    // A header of 128 bytes plus the stored total accounts for the whole file and leaves no room
    // for gaps.
    EXPECT_EQ(doc().GetFileSize(), 128 + doc().GetTotalSize());
    EXPECT_LE(doc().GetFileSize(), sizeBefore - idle);
    ExpectContents(kept);

    Open();
    EXPECT_EQ(doc().GetFileSize(), int32_t(ReadBytes(path_).size()));
    EXPECT_EQ(doc().Header().FatEnd, doc().GetFileSize());
    ExpectContents(kept);

    // Nothing left to move: 0, and pending changes are still saved.
    doc().SetBuffered(true);
    root().SetHint("saved by optimize");
    // The result counts moved blocks, so 0 is not a failure, and the pending hint is written all
    // the same.
    EXPECT_EQ(doc().OptimizeForSize(nullptr, 0), 0);
    EXPECT_FALSE(doc().IsModified());
    Open();
    EXPECT_STREQ(root().GetHint(), "saved by optimize");
    ExpectContents(kept);
}

namespace {
struct StopLog {
    int calls = 0;
    int32_t moved = -1;
};
// The log travels as an integer in the user argument. Setting *stop ends the run after the block
// that has just moved, which is still counted.
void StopAtOnce(int32_t, int32_t moved, int32_t, intptr_t user, uint8_t *stop) {
    auto *log = reinterpret_cast<StopLog *>(user);
    ++log->calls;
    log->moved = moved;
    *stop = 1;
}
} // namespace

TEST_F(MaintenanceTest, StopOnFirstCallbackMovesOneBlockAndSaves) {
    auto kept = BuildFragmented();
    StopLog log;
    EXPECT_EQ(doc().OptimizeForSize(StopAtOnce, intptr_t(&log)), 1);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.moved, 1);
    EXPECT_FALSE(doc().IsModified());
    EXPECT_GT(doc().GetFragmentSize(), 0); // more was left to do
    ExpectContents(kept);

    Open();
    // Stopping early still leaves a complete file: the FAT ends where the file does.
    EXPECT_EQ(doc().Header().FatEnd, int32_t(ReadBytes(path_).size()));
    ExpectContents(kept);
    // The rest can be done later.
    EXPECT_GT(doc().OptimizeForSize(nullptr, 0), 0);
    Open();
    EXPECT_EQ(doc().GetFragmentSize(), 0);
    ExpectContents(kept);
}

TEST_F(MaintenanceTest, OptimizeOnReadOnlyDocumentFails) {
    BuildFragmented();
    Close();
    // The snapshot is taken with the document closed, and so is the one after the failed call, so
    // a change written on closing would be caught too.
    const std::string bytes = ReadBytes(path_);
    Open(true);
    StopLog log;
    EMyLocaleException e = Raised([&] { doc().OptimizeForSize(StopAtOnce, intptr_t(&log)); });
    EXPECT_STREQ(e.Id(), "TStructStorage.OptimizeForSizeErr");
    EXPECT_STREQ(e.Where(), "TStructStorage::OptimizeForSize()");
    // -1 says that there is no count of moved blocks, unlike 0, which is a successful run with
    // nothing to move.
    EXPECT_STREQ(e.Parameters(), "MovedBlocks = -1");
    EXPECT_EQ(log.calls, 0);
    Close();
    EXPECT_EQ(ReadBytes(path_), bytes);
}

namespace {
// A memory stream whose n-th write from now on fails once, like a passing
// I/O error.
class FlakyStream : public TMyMemoryStream {
  public:
    FlakyStream() : TMyMemoryStream(65536) {}
    void FailWrite(int n) { countdown_ = n; }
    int _write(const void *buffer, int length) override {
        // After FailWrite(3) the counter goes 3, 2, 1, 0: two writes pass, the third reports 0
        // bytes written, and then the stream works again because a counter of 0 is off.
        // FailWrite(0) therefore fails nothing.
        if (countdown_ > 0 && --countdown_ == 0) return 0;
        return TMyMemoryStream::_write(buffer, length);
    }

  private:
    int countdown_ = 0;
};
} // namespace

// A container whose optimized copy goes to a stream that fails a write.
class FlakyCopyStorage : public TStructStorage {
  public:
    using TStructStorage::TStructStorage;
    int failWrite = 0; // the n-th write to the next copy fails; 0: none

  protected:
    // Supplies the stream that receives the optimized copy. Each call returns a fresh stream armed
    // from failWrite, so the count starts over with the next attempt, and the caller owns the
    // result.
    std::unique_ptr<TMyStream> _NewReplacement() override {
        auto copy = std::make_unique<FlakyStream>();
        copy->FailWrite(failWrite);
        return copy;
    }
};

TEST(OptimizeFailure, WriteErrorWhileMovingLeavesTheOldDocument) {
    // Declared outside the block because it holds the document itself: it must outlive s and is
    // opened again by the second container.
    FlakyStream stream;
    std::map<std::string, std::string> kept;
    std::string before;
    {
        FlakyCopyStorage s(&stream, false, nullptr, "flaky");
        s.Load();
        s.SetDefPackMethod(-1);
        s.SetBuffered(true);
        for (int i = 0; i < 6; ++i) {
            std::string name = "f" + std::to_string(i);
            std::string bytes = Pattern(2000 + size_t(i) * 300, unsigned(i));
            Store(*s.GetRoot().NewFile(name.c_str()), bytes);
            // The odd ones, f1, f3 and f5, survive; the space left by f0, f2 and f4 gives the
            // optimizer something to close.
            if (i % 2) kept[name] = bytes;
        }
        s.update();
        for (int i = 0; i < 6; i += 2)
            s.GetRoot().DeleteFile(s.GetRoot().IndexOfFile(("f" + std::to_string(i)).c_str()));
        s.update();
        // Taken after the last save, so it is the state that a failed run must leave behind.
        before = std::string(stream.Memory(), size_t(stream.GetSize()));
        const int32_t fragments = s.GetFragmentSize();

        // The failure comes at the first write or further into the copy. The same container serves
        // the four rounds, so a later round also shows that the earlier ones left it usable.
        for (int failAt : {1, 2, 3, 5}) {
            SCOPED_TRACE(failAt);
            s.failWrite = failAt;
            EMyLocaleException e = Raised([&] { s.OptimizeForSize(nullptr, 0); });
            EXPECT_STREQ(e.Id(), "TStructStorage.OptimizeForSizeErr");
            EXPECT_STREQ(e.Parameters(), "MovedBlocks = -1");
            // Neither the file nor the index changed.
            EXPECT_EQ(std::string(stream.Memory(), size_t(stream.GetSize())), before);
            EXPECT_EQ(s.GetFragmentSize(), fragments);
        }
    }
    // The document opens with every file.
    FlakyCopyStorage again(&stream, false, nullptr, "flaky");
    // A new container reads the index from the stream, so nothing remembered by s can hide damage.
    ASSERT_NO_THROW(again.Load());
    ASSERT_EQ(again.GetRoot().GetFileCount(), int(kept.size()));
    for (const auto &[name, bytes] : kept) {
        TFileEntry *f = again.GetRoot().GetFileByName(name.c_str(), false);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(f->CheckIntegrity()) << name;
        EXPECT_EQ(Content(*f), bytes) << name;
    }
    // And it can be optimized to the end now.
    EXPECT_GT(again.OptimizeForSize(nullptr, 0), 0);
    // failWrite is 0 in this container, so its copy is written in full.
    EXPECT_EQ(again.GetFragmentSize(), 0);
    for (const auto &[name, bytes] : kept)
        EXPECT_EQ(Content(*again.GetRoot().GetFileByName(name.c_str(), false)), bytes) << name;
}
