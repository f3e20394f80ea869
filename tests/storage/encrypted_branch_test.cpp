// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Encrypted branches kept in the file (folder record version 2): saved,
// reopened locked, saved back unchanged while locked, opened with the
// branch's password, damaged, and searched for the planted secrets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "entry.h"
#include "file_stream.h"
#include "linear_storage.h"
#include "pack_bridge.h"
#include "qbx_crypto.h"
#include "scope_key.h"
#include "sealed_test_support.h"

namespace {

using namespace QbxCrypto;
using namespace SealedTest;

// What the password prompt answers; null is a cancelled prompt.
const char *gAnswer = nullptr;
// Returned for kind 1 prompts. Tests that encrypt the whole document must use this same password,
// or reopening it through Answer would fail.
const char *const kDocPassword = "document password";
// Counts folder prompts only, because Answer returns for kind 1 before reaching the increment. A
// test can therefore check how often a branch asked, even inside an encrypted document.
int gAsked = 0;
// Prompt callback handed to each document these tests open. It reads gAnswer at the moment of the
// prompt, so a test may change the answer while the document stays open, for instance to unlock
// first "bank" and then the "vault" inside it.
const char *Answer(const char *, const char *, int kind) {
    if (kind == 1) return kDocPassword; // an encrypted document's prompt
    ++gAsked;
    EXPECT_EQ(kind, 0); // the folder prompt
    return gAnswer;
}

// The password for "bank" throughout. An inner branch gets a different one, so that opening the
// outer branch can't be mistaken for opening the inner one.
const char *const kPassword = "branch password";
// Holds two planted words, "4711" and "NOTE-SECRET", which the scans look for separately.
const char *const kNote = "{\\rtf1 bank pin 4711 NOTE-SECRET}";
const char *const kBody = "attachment body ATTACHMENT-SECRET";

// Each test starts with an empty, open document at path_. The usual cycle is to add entries,
// Close, inspect the bytes with ReadAll, then Open again and see what is locked. State that
// outlives a document (the switch, the answer, the prompt count) is static or global, so SetUp
// resets it.
class EncryptedBranchTest : public DocTest {
  protected:
    // The order matters: the base makes the folder that path_ lies in, the switch and the prompt
    // state are set, and only then is the document opened on the new empty file.
    void SetUp() override {
        DocTest::SetUp();
        TStructStorage::EncryptedBranches = true;
        gAnswer = nullptr;
        gAsked = 0;
        path_ = NewDocFile();
        Open();
    }
    // The document is destroyed before the base removes the folder holding its file. The switch is
    // static, so a test that turned it off and stopped early would otherwise carry that into the
    // next test.
    void TearDown() override {
        doc_.reset();
        TStructStorage::EncryptedBranches = true; // the default
        DocTest::TearDown();
    }
    // The new document is constructed before the old one in doc_ is released, so callers reset
    // doc_ first to avoid having two documents on one file. If the constructor throws, the
    // assignment never happens and doc_ keeps what it had, which is null after a reset.
    void Open(bool readOnly = false) {
        doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), readOnly, Answer);
    }
    // Saves, then releases. Tests that call doc_.reset() alone do so on purpose: they check either
    // that an operation wrote the file by itself, or that a refused one left it unchanged.
    void Close() {
        doc_->update();
        doc_.reset();
    }
    // Creates the file entry if needed and stores content with the given pack method. The method
    // is set as the document's default before storing, and each call sets it again, so no call
    // inherits the method of the one before.
    void Add(const char *path, const std::string &content, int32_t method = 0) {
        doc_->SetDefPackMethod(method);
        TFileEntry *f = doc_->_FindFile(path, true);
        ASSERT_NE(f, nullptr) << path;
        TMyMemoryStream m;
        m.write(content.data(), int(content.size()));
        // Writing leaves the position at the end of the stream; without going back to the start,
        // StoreFrom would have nothing left to read.
        m.seek(0, 0);
        f->StoreFrom(m);
    }
    // Looks the file up without creating it. On the way it may pass a locked branch, in which case
    // the prompt is asked and a refusal comes out as an exception. A file that isn't there gives
    // "(missing)", which differs from each planted text, so a comparison fails readably instead of
    // using a null pointer.
    std::string Content(const char *path) {
        TFileEntry *f = doc_->_FindFile(path, false);
        if (!f) return "(missing)";
        TMyMemoryStream m;
        f->DecompressTo(m);
        return Text(m);
    }
    // Finds the branch without asking for its password, so a test can look at its locked state
    // without changing it. Looked up anew each time, since the entries belong to one document and
    // a pointer kept across Close and Open would dangle.
    TFolderEntry *Bank() { return doc_->_FindFolderNoCheck("bank"); }
    // A document with a plain part and an encrypted branch "bank" holding a
    // note, an attachment with a secret name and a subfolder with a secret
    // title, saved and closed.
    void MakeDocument() {
        Add("open\\_~_~_notes.rtf", "plain note OPEN-SECRET-1");
        ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
        Bank()->SetHint("Bank");
        // The key is set while the branch is still empty, so that each content added below is
        // stored under it from the start. Converting a branch that already has contents is a
        // separate operation, EncryptBranch.
        Bank()->SetScopeKey(MakeScope(kPassword));
        Add("bank\\_~_~_notes.rtf", kNote);
        Add("bank\\NAME-SECRET.pdf", kBody, 255);
        TFolderEntry *sub = doc_->_FindFolder("bank\\cards", true);
        ASSERT_NE(sub, nullptr);
        sub->SetHint("TITLE-SECRET");
        Add("bank\\cards\\raw.bin", "STORED-SECRET", -1);
        Close();
    }
    // Works on a locked or an open branch. The first Content call is what unlocks a locked one,
    // using gAnswer; the subfolder's hint is checked last because _FindFolderNoCheck does not ask
    // for a password and would find nothing below a locked branch.
    void ExpectBankReadsBack() {
        EXPECT_EQ(Content("bank\\_~_~_notes.rtf"), kNote);
        EXPECT_EQ(Content("bank\\NAME-SECRET.pdf"), kBody);
        EXPECT_EQ(Content("bank\\cards\\raw.bin"), "STORED-SECRET");
        ASSERT_NE(doc_->_FindFolderNoCheck("bank\\cards"), nullptr);
        EXPECT_STREQ(doc_->_FindFolderNoCheck("bank\\cards")->GetHint(), "TITLE-SECRET");
    }
    // The key record, the sealed length and the sealed children of the
    // branch, as they lie in the file (the FAT of a plain document is plain).
    std::string BranchBytes(const std::string &file) {
        // The key record begins with these three letters, and the first match in the file is
        // taken. Documents passed in here therefore need to hold a single encrypted branch at the
        // top, as MakeDocument makes.
        size_t at = file.find("QXK");
        EXPECT_NE(at, std::string::npos);
        // The record and the four length bytes after it must both lie in the file before the
        // length is copied out. An empty result tells the caller that no branch was found.
        if (at == std::string::npos || at + kKeyRecordSize + 4 > file.size()) return {};
        int32_t n;
        std::memcpy(&n, file.data() + at + kKeyRecordSize, 4);
        EXPECT_LE(at + kKeyRecordSize + 4 + size_t(n), file.size());
        // Layout of the result: kKeyRecordSize bytes of key record, 4 bytes of length n, then n
        // sealed bytes. With n = 300 the string is kKeyRecordSize + 304 bytes long.
        return file.substr(at, kKeyRecordSize + 4 + size_t(n));
    }

    // Stays the same for the whole test, while doc_ is replaced on each Open.
    std::string path_;
    // Null between Close and the next Open. Bytes read from path_ are the final ones only while
    // this is null.
    std::unique_ptr<TStructStorageDocument> doc_;
};

// The header's folder and file counts.
std::string Counts(const std::string &file) {
    // Four 32-bit integers, 16 bytes starting at offset 46, returned raw so that two files can be
    // compared without decoding them.
    return file.substr(46, 16);
}

// Searches the saved file in two ways, as raw bytes and as chains put together from their blocks,
// because a text split over blocks would not show up in the raw bytes. Afterwards it checks the
// version refusal and what a locked branch shows.
TEST_F(EncryptedBranchTest, PlantedSecretsAreNowhereInTheSavedFile) {
    MakeDocument();
    const std::string raw = ReadAll(path_);
    // The header counts the branch, not what it holds: "open" and "bank", one
    // file, nothing removed; the same when it is saved locked.
    const int32_t counts[4] = {2, 1, 0, 0};
    EXPECT_EQ(Counts(raw), std::string(reinterpret_cast<const char *>(counts), 16));
    Open();
    // Nothing was edited, so the document is marked as modified to send the still locked branch
    // through a real save.
    doc_->SetModified();
    Close();
    EXPECT_EQ(Counts(ReadAll(path_)), Counts(raw));
    std::string readable = SecretScan::Readable(raw);
    {
        // Opened without entering "bank", so the chains are read while the branch is locked and
        // come out as they are stored.
        Open();
        TLinearStorage &store = doc_->GetStorage();
        for (int i = 0; i < store.GetBlockCount(); ++i) {
            const TBlockIndexEntry *e = store.EntryAt(i);
            // Only the first block of a chain passes: it is in use, has no predecessor and has a
            // nonzero ID. For a chain of blocks 5, 6 and 7, block 5 has PrevID -1 and is read as a
            // whole chain, while 6 and 7 are skipped, so no chain is scanned twice or from its
            // middle.
            if (e->IsIdle || e->PrevID != -1 || e->ID == 0) continue;
            TMyMemoryStream chain;
            if (store.ReadStream(e->ID, chain)) readable += SecretScan::Readable(Text(chain));
        }
        doc_.reset();
    }
    // The scan finds what is not encrypted ...
    EXPECT_NE(readable.find("OPEN-SECRET-1"), std::string::npos);
    // ... and nothing of what is, not even as a scrambled name record.
    for (const char *secret : {"4711", "NOTE-SECRET", "ATTACHMENT-SECRET", "NAME-SECRET",
                               "TITLE-SECRET", "STORED-SECRET", "cards"}) {
        EXPECT_EQ(readable.find(secret), std::string::npos) << secret;
        // A short text turns up among 255 scrambled forms by chance.
        if (std::strlen(secret) < 8) continue;
        // Reached by texts of 8 characters or more: "NOTE-SECRET" with 11 is checked here, while
        // "4711" and "cards" have already been skipped.
        EXPECT_FALSE(ByteScan::Holds(raw, secret)) << secret << " scrambled";
    }
    // The folder record says version 2: a reader without branch encryption
    // refuses the document as a later format.
    TStructStorage::EncryptedBranches = false;
    // The constructor throws, so doc_ stays null and the next Open starts clean.
    EXPECT_EQ(IdOf([&] { Open(); }), "MyStructStorage.MeetLaterVerStream");
    TStructStorage::EncryptedBranches = true;

    // Reopened: the plain part reads as before; the branch shows its own name
    // and hint and nothing below it until its password is given.
    Open();
    EXPECT_EQ(Content("open\\_~_~_notes.rtf"), "plain note OPEN-SECRET-1");
    ASSERT_NE(Bank(), nullptr);
    EXPECT_TRUE(Bank()->IsLockedBranch());
    EXPECT_STREQ(Bank()->GetHint(), "Bank");
    EXPECT_EQ(Bank()->GetFileCount(), 0);
    EXPECT_EQ(Bank()->GetFolderCount(), 0);
    int listed = 0;
    // The callback has no captures; the counter reaches it through the user argument, as a pointer
    // cast to an integer and back. Not a single call may happen, since even the number of children
    // is something a locked branch must not give away.
    Bank()->EnumChildren(
        [](int, const char *, const char *, int32_t, intptr_t user) -> uint8_t {
            ++*reinterpret_cast<int *>(user);
            return 1;
        },
        true, intptr_t(&listed));
    EXPECT_EQ(listed, 0);
    gAnswer = kPassword;
    ExpectBankReadsBack();
    // Three files and a subfolder were read, yet the password was asked once: after the first
    // entry the branch stays open for the life of this document.
    EXPECT_EQ(gAsked, 1);
    EXPECT_FALSE(Bank()->IsLockedBranch());
    EXPECT_TRUE(Bank()->IsEncryptedBranch());
}

// A locked branch lists no children, so the chains of its files cannot be found by walking the
// tree. A purge or optimize that took unlisted chains for unused ones would destroy them; the
// final read with the password proves they survived.
TEST_F(EncryptedBranchTest, ALockedBranchIsSavedBackUnchangedAndKeepsItsChains) {
    MakeDocument();
    // Taken before any edit, as the exact bytes that must still be in the file after all three
    // rewrites.
    const std::string sealed = BranchBytes(ReadAll(path_));
    ASSERT_FALSE(sealed.empty());
    // Edits outside, a removed file purged, a save and an optimize while the
    // branch stays locked: its bytes come back as they were, its chains stay.
    Open();
    Add("open\\more.txt", std::string(200000, 'x'), -1);
    // First rewrite with the branch locked: a large file has been added outside it.
    Close();
    Open();
    doc_->_FindFile("open\\more.txt", false)->MarkRemoved();
    // Second rewrite: the large file, marked as removed just before, is purged for good. Purging
    // starts at the root, so the locked branch lies in its way too.
    doc_->GetRoot().Purge(true);
    Close();
    Open();
    doc_->OptimizeForSize(nullptr, 0);
    // Released without update, so what is checked next is the file as OptimizeForSize itself left
    // it.
    doc_.reset();
    // The sealed bytes may lie at another offset by now, so they are searched for anywhere in the
    // file.
    EXPECT_NE(ReadAll(path_).find(sealed), std::string::npos);
    Open();
    EXPECT_TRUE(Bank()->IsLockedBranch());
    gAnswer = kPassword;
    ExpectBankReadsBack();
    // Opened, it is sealed anew by the next save, and still reads.
    Add("bank\\later.txt", "LATER-SECRET");
    Close();
    const std::string after = ReadAll(path_);
    // The old sealed bytes must be gone. The branch was opened and gained a file, so its list of
    // children had to be written and encrypted again.
    EXPECT_EQ(after.find(sealed), std::string::npos);
    EXPECT_EQ(SecretScan::Readable(after).find("LATER-SECRET"), std::string::npos);
    Open();
    ExpectBankReadsBack();
    EXPECT_EQ(Content("bank\\later.txt"), "LATER-SECRET");
}

// Each refused operation runs on a freshly opened document and must raise the same error, leave
// the branch locked and empty to look at, and leave the file as it was. Moving the branch as a
// whole is the exception, tested at the end.
TEST_F(EncryptedBranchTest, ALockedBranchTakesNoChange) {
    MakeDocument();
    struct Case {
        const char *what;
        std::function<void(TStructStorageDocument &)> op;
    };
    // The operations reach the branch by index or by _FindFolderNoCheck. A lookup that enters the
    // folder would ask for the password first, and with gAnswer null that ends in
    // "QBX.PasswdCanceled" instead of the refusal wanted here.
    const std::vector<Case> cases = {
        {"a file made in it",
         [](TStructStorageDocument &d) {
             d.GetRoot().FolderAt(d.GetRoot().IndexOfFolder("bank"))->NewFile("x");
         }},
        {"a folder made in it",
         [](TStructStorageDocument &d) { d._FindFolderNoCheck("bank")->NewFolder("x"); }},
        {"its hint", [](TStructStorageDocument &d) { d._FindFolderNoCheck("bank")->SetHint("x"); }},
        {"deleted",
         [](TStructStorageDocument &d) {
             d.GetRoot().DeleteFolder(d.GetRoot().IndexOfFolder("bank"));
         }},
        {"copied",
         [](TStructStorageDocument &d) {
             d.GetRoot().CopyTo(d._FindFolderNoCheck("bank"), d._FindFolderNoCheck("open"), -1, 0,
                                nullptr);
         }},
        {"a file moved into it",
         [](TStructStorageDocument &d) {
             TFolderEntry *open = d._FindFolderNoCheck("open");
             open->MoveTo(open->FileAt(0), d._FindFolderNoCheck("bank"), -1, 0, nullptr);
         }},
        {"a file copied into it",
         [](TStructStorageDocument &d) {
             TFolderEntry *open = d._FindFolderNoCheck("open");
             open->CopyTo(open->FileAt(0), d._FindFolderNoCheck("bank"), -1, 0, nullptr);
         }},
        {"the document encrypted",
         [](TStructStorageDocument &d) { d.EncryptDocument("doc pw", 6, kFast); }},
    };
    // The reference for each case. Since each one must leave these bytes alone, no case needs the
    // document made again.
    const std::string before = ReadAll(path_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        EXPECT_EQ(IdOf([&] { c.op(*doc_); }), "TFolderEntry.BranchLocked");
        EXPECT_TRUE(Bank()->IsLockedBranch());
        EXPECT_EQ(Bank()->GetFileCount() + Bank()->GetFolderCount(), 0);
        // Dropped without update: the comparison that follows shows that the refused operation had
        // written nothing on its own.
        doc_.reset();
        EXPECT_EQ(ReadAll(path_), before);
    }
    // The whole branch may move: its key goes with it.
    Open();
    doc_->_FindFolder("open", false);
    TFolderEntry *open = doc_->_FindFolderNoCheck("open");
    // gAnswer is still null here, so the move has to succeed without the password. The contents
    // need no new encryption, because the branch's key record travels with the folder.
    ASSERT_NE(doc_->GetRoot().MoveTo(Bank(), open, -1, 0, nullptr), nullptr);
    Close();
    Open();
    TFolderEntry *moved = doc_->_FindFolderNoCheck("open\\bank");
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->IsLockedBranch());
    gAnswer = kPassword;
    EXPECT_EQ(Content("open\\bank\\NAME-SECRET.pdf"), kBody);
}

// Runs one table of bad answers and damaged bytes against the same saved document. Damage is
// either noticed when the document is opened or when the branch is entered; in the second kind the
// rest of the document must stay usable, and saving must write the branch back just as it was
// found.
TEST_F(EncryptedBranchTest, WrongPasswordsAndDamageLeaveItLocked) {
    MakeDocument();
    const std::string good = ReadAll(path_);
    // BranchBytes returns the bytes from the start of the key record, so finding them again gives
    // the record's offset in the file. The damage offsets below are counted from here.
    const size_t record = good.find(BranchBytes(good));
    ASSERT_NE(record, std::string::npos);
    // The sealed bytes start after the key record and its 4-byte length.
    const size_t sealedAt = record + kKeyRecordSize + 4;
    int32_t sealedLength;
    std::memcpy(&sealedLength, good.data() + record + kKeyRecordSize, 4);
    // When atOpen is set, the document never opens and atEnter isn't used. Otherwise atOpen is
    // null and atEnter names the error expected on entering "bank".
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage; // null: the file as saved
        const char *answer;
        const char *atOpen;  // the error opening the document gives, or null
        const char *atEnter; // the error entering the branch gives
    };
    // Exclusive-or with 0x10 inverts one bit, so the byte is certain to differ from the original
    // whatever its value. The offset is captured by value because the inner lambda outlives this
    // call.
    auto flip = [](size_t at) { return [at](std::string &b) { b[at] = char(b[at] ^ 0x10); }; };
    // Overwrites eight bytes of the key record with a chosen number, for values that are well
    // formed as bytes but not acceptable as parameters.
    auto put64 = [](size_t at, uint64_t v) {
        return [at, v](std::string &b) { std::memcpy(&b[at], &v, 8); };
    };
    const char *const damagedRecord = "TQbxCrypto.DamagedKeyRecord";
    // A damaged wrapped key gives the same error as a wrong password, as the two can't be told
    // apart. Parameters are refused before any password is asked: 12345 is not a whole number of
    // KiB (12 * 1024 = 12288, 57 left over), and 1 << 40 bytes is one TiB.
    const std::vector<Case> cases = {
        {"wrong password", nullptr, "Branch password", nullptr, "TFolderEntry.IncorrectPasswd"},
        {"cancelled prompt", nullptr, nullptr, nullptr, "QBX.PasswdCanceled"},
        {"empty password", nullptr, "", nullptr, "TFolderEntry.IncorrectPasswd"},
        {"wrapped key", flip(record + 100), kPassword, nullptr, "TFolderEntry.IncorrectPasswd"},
        // A key record that does not parse loses only its branch.
        {"key record magic", flip(record), kPassword, nullptr, damagedRecord},
        {"key record version", flip(record + 3), kPassword, nullptr, damagedRecord},
        {"key record algorithm", flip(record + 4), kPassword, nullptr, damagedRecord},
        {"key record reserved byte", flip(record + 6), kPassword, nullptr, damagedRecord},
        {"no derivation passes", put64(record + 8, 0), kPassword, nullptr, damagedRecord},
        {"memory not in KiB", put64(record + 16, 12345), kPassword, nullptr, damagedRecord},
        {"memory past the limit", put64(record + 16, uint64_t(1) << 40), kPassword, nullptr,
         damagedRecord},
        {"first sealed byte", flip(sealedAt), kPassword, nullptr, "TQbxCrypto.DamagedStream"},
        {"sealed header", flip(sealedAt + 20), kPassword, nullptr, "TQbxCrypto.DamagedStream"},
        {"last sealed byte", flip(sealedAt + size_t(sealedLength) - 1), kPassword, nullptr,
         "TQbxCrypto.DamagedStream"},
        {"sealed length past the FAT",
         [&](std::string &b) {
             // The size of the whole file can't fit behind the record, because the record itself
             // already takes up part of the file.
             const int32_t n = int32_t(b.size());
             std::memcpy(&b[record + kKeyRecordSize], &n, 4);
         },
         kPassword, "MyStructStorage.DamagedRecord", nullptr},
        {"sealed length negative",
         [&](std::string &b) {
             // Covers the other end of the range: a check against the upper limit alone would let
             // a negative length through.
             const int32_t n = -1;
             std::memcpy(&b[record + kKeyRecordSize], &n, 4);
         },
         kPassword, "MyStructStorage.DamagedRecord", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the cases don't add up.
        std::string bytes = good;
        if (c.damage) c.damage(bytes);
        WriteAll(path_, bytes);
        gAnswer = c.answer;
        if (c.atOpen) {
            EXPECT_EQ(IdOf([&] { Open(); }), c.atOpen);
            doc_.reset();
            // A document that fails to open must not have been altered by the attempt.
            EXPECT_EQ(ReadAll(path_), bytes);
            continue;
        }
        Open();
        // Reset after opening, so that only prompts caused by entering the branch are counted.
        gAsked = 0;
        EXPECT_EQ(IdOf([&] { doc_->_FindFolder("bank", false); }), c.atEnter);
        // No password can open a damaged record: none is asked.
        if (std::string(c.atEnter) == damagedRecord) {
            EXPECT_EQ(gAsked, 0);
        }
        // The rest of the document reads.
        EXPECT_EQ(Content("open\\_~_~_notes.rtf"), "plain note OPEN-SECRET-1");
        ASSERT_NE(Bank(), nullptr);
        EXPECT_TRUE(Bank()->IsLockedBranch());
        EXPECT_EQ(Bank()->GetFileCount() + Bank()->GetFolderCount(), 0);
        // Forces a save while the branch is locked, possibly with damage in it.
        doc_->SetModified();
        Close();
        // Compares the key record, the length and the sealed bytes as one piece, with any damage
        // included. A save that repaired, shortened or dropped a branch it could not read would
        // take away the last chance to recover it.
        EXPECT_NE(
            ReadAll(path_).find(bytes.substr(record, sealedAt - record + size_t(sealedLength))),
            std::string::npos);
        // Only the wrong, cancelled and empty passwords go on from here. They left the file whole,
        // so the right password must still open the branch after the failed attempt and the save.
        if (c.damage) continue;
        Open();
        gAnswer = kPassword;
        ExpectBankReadsBack();
        doc_.reset();
    }
}

// The password protects only the key record, in which the branch's key is wrapped. Changing it
// replaces that record and leaves the branch's content key in place, so the contents need not be
// encrypted again.
TEST_F(EncryptedBranchTest, APasswordChangeRewrapsTheBranchKey) {
    MakeDocument();
    const std::string before = ReadAll(path_);
    Open();
    gAnswer = kPassword;
    ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
    // 19 is the length of the new password in bytes: 3 + 1 + 6 + 1 + 8.
    Bank()->ChangeBranchPassword("new branch password", 19, kFast);
    Close();
    const std::string after = ReadAll(path_);
    // The key record has a fixed size, so a new password doesn't make the file longer or shorter,
    // even though the new password is longer than the old.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(BranchBytes(after).substr(0, kKeyRecordSize),
              BranchBytes(before).substr(0, kKeyRecordSize));
    Open();
    gAnswer = kPassword;
    // The old password has to stop working before the new one is tried; once the branch is open,
    // no further password would be asked.
    EXPECT_EQ(IdOf([&] { doc_->_FindFolder("bank", false); }), "TFolderEntry.IncorrectPasswd");
    gAnswer = "new branch password";
    ExpectBankReadsBack();
    // Not for a folder that is not an encrypted branch.
    EXPECT_EQ(IdOf([&] { doc_->_FindFolder("open", false)->ChangeBranchPassword("x", 1, kFast); }),
              "TFolderEntry.NotEncrypted");
}

TEST_F(EncryptedBranchTest, WithTheSwitchOffNothingChanges) {
    // SetUp has already opened the document with the switch on. It is turned off before the branch
    // is made, so it is off for the save and for the reopening below.
    TStructStorage::EncryptedBranches = false;
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Bank()->SetScopeKey(MakeScope(kPassword));
    Add("bank\\note.txt", "SWITCH-SECRET");
    Close();
    // A key held in memory is not saved: the folder record is version 1,
    // the content sealed (pack method 256) as before.
    EXPECT_EQ(ReadAll(path_).find("QXK"), std::string::npos);
    Open();
    EXPECT_FALSE(Bank()->IsEncryptedBranch());
    EXPECT_EQ(doc_->_FindFile("bank\\note.txt", false)->GetPackMethod(), kSealedPackMethod);
}

// Everything a reader without keys could make of the file: the raw bytes
// and every chain put together from its blocks.
std::string ReadableOf(const std::string &path) {
    std::string readable = SecretScan::Readable(DocTest::ReadAll(path));
    // Turned on whatever the calling test has set, since a document holding an encrypted branch is
    // refused without it.
    TStructStorage::EncryptedBranches = true;
    // Opened read-only, as a second document on the path, so callers close or reset their own
    // first. Answer serves the prompt of an encrypted document; no folder is entered here, so the
    // branches stay locked.
    TStructStorageDocument doc(path.c_str(), true, Answer);
    TLinearStorage &store = doc.GetStorage();
    for (int i = 0; i < store.GetBlockCount(); ++i) {
        const TBlockIndexEntry *e = store.EntryAt(i);
        // Takes the first block of each chain only, so each chain is scanned once and from its
        // beginning.
        if (e->IsIdle || e->PrevID != -1 || e->ID == 0) continue;
        TMyMemoryStream chain;
        if (store.ReadStream(e->ID, chain)) readable += SecretScan::Readable(Text(chain));
    }
    return readable;
}

// Fills a plain folder, encrypts it in place, checks the file, then decrypts it and checks again.
// It runs in a plain and in an encrypted document, because outside the branch the second keeps
// contents sealed as well, which changes both the expected pack methods and what the scan may
// find.
TEST_F(EncryptedBranchTest, EncryptingAndDecryptingABranchWithContents) {
    for (const bool encryptedDocument : {false, true}) {
        SCOPED_TRACE(encryptedDocument ? "in an encrypted document" : "in a plain document");
        doc_.reset();
        // An empty file is what Open takes for a new document, so each round starts from nothing.
        WriteAll(path_, "");
        Open();
        // Done before anything is added, while the document is still empty.
        if (encryptedDocument) doc_->EncryptNewDocument(kDocPassword, strlen(kDocPassword), kFast);
        Add("open\\note.txt", "OUTSIDE-SECRET", 0);
        Add("bank\\_~_~_notes.rtf", kNote, 0);
        Add("bank\\NAME-SECRET.pdf", kBody, 255);
        Add("bank\\cards\\raw.bin", "STORED-SECRET", -1);
        doc_->_FindFolder("bank\\cards", false)->SetHint("TITLE-SECRET");
        // A branch of its own inside keeps its key and its sealed bytes.
        ASSERT_NE(doc_->_FindFolder("bank\\vault", true), nullptr);
        doc_->_FindFolderNoCheck("bank\\vault")->SetScopeKey(MakeScope("vault password"));
        Add("bank\\vault\\inner.txt", "VAULT-SECRET", 0);
        Add("bank\\removed.txt", "REMOVED-SECRET", 0);
        // Marked as removed but not purged, so its content is still in the file. Encrypting the
        // branch must cover it too, or the text would stay readable.
        doc_->_FindFile("bank\\removed.txt", false)->MarkRemoved();
        Close();
        // A control for the searches further down: if the scan could not find these texts while
        // they are in clear, not finding them later would prove nothing. In an encrypted document
        // they are never in clear, so there is nothing to compare.
        if (!encryptedDocument) {
            const std::string plain = ReadableOf(path_);
            for (const char *secret :
                 {"OUTSIDE-SECRET", "4711", "ATTACHMENT-SECRET", "STORED-SECRET", "REMOVED-SECRET"})
                EXPECT_NE(plain.find(secret), std::string::npos) << secret; // the scan works
        }

        Open();
        gAnswer = "vault password";
        // The inner branch has to be open first, as EncryptBranch refuses to work while a locked
        // branch is in the document.
        ASSERT_NE(doc_->_FindFolder("bank\\vault", false), nullptr);
        // The result counts the contents rewritten: the note, the PDF, raw.bin and the removed
        // file make 4. The file in "vault" is not counted, since it already has a key of its own.
        EXPECT_EQ(doc_->EncryptBranch(Bank(), kPassword, strlen(kPassword), kFast), 4);
        EXPECT_TRUE(Bank()->IsEncryptedBranch());
        EXPECT_EQ(doc_->_FindFile("bank\\cards\\raw.bin", false)->GetPackMethod(),
                  kSealedPackMethod);
        ExpectBankReadsBack();
        // No update is called: the conversion has to have saved the document itself, including
        // replacing the readable contents.
        doc_.reset();
        const std::string readable = ReadableOf(path_);
        for (const char *secret :
             {"4711", "NOTE-SECRET", "ATTACHMENT-SECRET", "NAME-SECRET", "TITLE-SECRET",
              "STORED-SECRET", "VAULT-SECRET", "REMOVED-SECRET"})
            EXPECT_EQ(readable.find(secret), std::string::npos) << secret;
        // Both sides are booleans: the text outside the branch must be readable in the plain
        // document and unreadable in the encrypted one.
        EXPECT_EQ(readable.find("OUTSIDE-SECRET") != std::string::npos, !encryptedDocument);

        Open();
        EXPECT_EQ(Content("open\\note.txt"), "OUTSIDE-SECRET");
        EXPECT_TRUE(Bank()->IsLockedBranch());
        gAnswer = kPassword;
        ExpectBankReadsBack();
        gAnswer = "vault password";
        // Opening "bank" does not open "vault"; the inner branch asks again and takes its own
        // password.
        EXPECT_EQ(Content("bank\\vault\\inner.txt"), "VAULT-SECRET");
        // The same 4 contents are rewritten on the way back, and "vault" is left out again.
        EXPECT_EQ(doc_->DecryptBranch(Bank(), ""), 4);
        EXPECT_FALSE(Bank()->IsEncryptedBranch());
        // The packed forms come back.
        EXPECT_EQ(doc_->_FindFile("bank\\NAME-SECRET.pdf", false)->GetPackMethod(),
                  encryptedDocument ? kSealedPackMethod : 255);
        EXPECT_EQ(doc_->_FindFile("bank\\cards\\raw.bin", false)->GetPackMethod(),
                  encryptedDocument ? kSealedPackMethod : -1);
        doc_.reset();
        if (!encryptedDocument) {
            const std::string after = ReadableOf(path_);
            for (const char *secret : {"4711", "ATTACHMENT-SECRET", "STORED-SECRET"})
                EXPECT_NE(after.find(secret), std::string::npos) << secret;
            // Decrypting the outer branch must not bring the inner one's text into the clear.
            EXPECT_EQ(after.find("VAULT-SECRET"), std::string::npos);
        }
        Open();
        EXPECT_FALSE(Bank()->IsEncryptedBranch());
        ExpectBankReadsBack();
        // The inner branch is still a branch of its own after both rewrites.
        EXPECT_TRUE(doc_->_FindFolderNoCheck("bank\\vault")->IsLockedBranch());
        gAnswer = "vault password";
        EXPECT_EQ(Content("bank\\vault\\inner.txt"), "VAULT-SECRET");
    }
}

// Each case must give its own error and leave the file byte for byte the same. The last part does
// this for a failure that shows up only once a content is read.
TEST_F(EncryptedBranchTest, ConversionsThatCannotWorkAreRefusedAndChangeNothing) {
    MakeDocument(); // "bank" encrypted with kPassword, saved
    Open();
    ASSERT_NE(doc_->_FindFolder("open", false), nullptr);
    doc_.reset();
    const std::string before = ReadAll(path_);
    struct Case {
        const char *what;
        std::function<void(TStructStorageDocument &)> op;
        const char *id;
    };
    const std::vector<Case> cases = {
        {"the root",
         [](TStructStorageDocument &d) { d.EncryptBranch(&d.GetRoot(), "pw", 2, kFast); },
         "TStructStorage.EncryptedUnsupported"},
        {"no folder", [](TStructStorageDocument &d) { d.EncryptBranch(nullptr, "pw", 2, kFast); },
         "TStructStorage.EncryptedUnsupported"},
        {"an empty password",
         [](TStructStorageDocument &d) {
             // Here "bank" is locked as well, yet the empty password is the error reported, so it
             // is checked before the locked branches. The later case on the same folder with a
             // real password gets BranchLocked.
             d.EncryptBranch(d._FindFolderNoCheck("open"), "", 0, kFast);
         },
         "TQbxCrypto.EmptyPasswd"},
        {"a plain branch decrypted",
         [](TStructStorageDocument &d) { d.DecryptBranch(d._FindFolderNoCheck("open"), ""); },
         "TStructStorage.EncryptedUnsupported"},
        {"with a locked branch elsewhere",
         [](TStructStorageDocument &d) {
             d.EncryptBranch(d._FindFolderNoCheck("open"), "pw", 2, kFast);
         },
         "TFolderEntry.BranchLocked"},
        {"a locked branch decrypted",
         [](TStructStorageDocument &d) { d.DecryptBranch(d._FindFolderNoCheck("bank"), ""); },
         "TFolderEntry.BranchLocked"},
        {"an open branch encrypted again",
         [](TStructStorageDocument &d) {
             // The branch is opened first; left locked, it would be refused for that reason and
             // not for being encrypted already.
             gAnswer = kPassword;
             d._FindFolder("bank", false);
             d.EncryptBranch(d._FindFolderNoCheck("bank"), "pw", 2, kFast);
         },
         "TStructStorage.EncryptedUnsupported"},
        {"the switch off",
         [](TStructStorageDocument &d) {
             gAnswer = kPassword;
             d._FindFolder("bank", false);
             // Turned off only after the branch was opened, since the document could not be opened
             // with the switch off. The loop turns it on again for each case.
             TStructStorage::EncryptedBranches = false;
             d.DecryptBranch(d._FindFolderNoCheck("bank"), "");
         },
         "TStructStorage.EncryptedUnsupported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TStructStorage::EncryptedBranches = true;
        Open();
        EXPECT_EQ(IdOf([&] { c.op(*doc_); }), c.id);
        doc_.reset();
        EXPECT_EQ(ReadAll(path_), before);
    }
    TStructStorage::EncryptedBranches = true;
    // A damaged sealed content stops the decryption before anything is written.
    Open();
    gAnswer = kPassword;
    TFileEntry *pdf = doc_->_FindFile("bank\\NAME-SECRET.pdf", false);
    // The stream ID names the content's chain in the block index. It can be learned only with the
    // branch open, but it can be found in the index afterwards without a password.
    const int32_t id = pdf->GetStreamID();
    doc_.reset();
    std::string damaged = before;
    {
        // Read-only, because this document serves only to find where the block lies in the file.
        Open(true);
        const TBlockIndexEntry *e = nullptr;
        for (int i = 0; i < doc_->GetStorage().GetBlockCount(); ++i)
            if (doc_->GetStorage().EntryAt(i)->ID == id) e = doc_->GetStorage().EntryAt(i);
        ASSERT_NE(e, nullptr);
        // Inverts one bit inside the PDF's own block. The sealed list of children is not touched,
        // so the branch still opens and the damage comes to light only when this content is read.
        damaged[size_t(e->StartOffset + 40)] ^= 1;
        doc_.reset();
    }
    WriteAll(path_, damaged);
    Open();
    gAnswer = kPassword;
    ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
    EXPECT_EQ(IdOf([&] { doc_->DecryptBranch(Bank(), ""); }), "TQbxCrypto.DamagedStream");
    // A conversion that failed halfway must not leave the branch marked as plain while contents in
    // it are still sealed.
    EXPECT_TRUE(Bank()->IsEncryptedBranch());
    doc_.reset();
    EXPECT_EQ(ReadAll(path_), damaged);
}

// A move over an encrypted branch's border, as a user drags a note into or
// out of it: what comes in is sealed with the branch's key and nothing of it
// stays readable in the saved file; what goes out is opened, in the form it
// had inside the seal; a branch with its own key that moves along keeps its
// bytes; the moved entries are the same objects.
TEST_F(EncryptedBranchTest, MovesOverTheBorderStoreTheContentsAnew) {
    // The searched words stand at the front, followed by 3000 equal letters that pack well, so the
    // file tests a content that really changes when packed.
    const std::string packed = "MOVED-IN-PACKED " + std::string(3000, 'p');
    // In an encrypted document a file moved out of the branch is sealed still, under the document,
    // so the expected pack methods depend on this flag.
    for (const bool encryptedDocument : {false, true}) {
        SCOPED_TRACE(encryptedDocument ? "in an encrypted document" : "in a plain document");
        doc_.reset();
        WriteAll(path_, "");
        Open();
        if (encryptedDocument) doc_->EncryptNewDocument(kDocPassword, strlen(kDocPassword), kFast);
        Add("open\\in\\note.txt", "MOVED-IN-SECRET", -1);
        Add("open\\in\\packed.txt", packed, 255);
        ASSERT_NE(doc_->_FindFolder("open\\in\\vault", true), nullptr);
        doc_->_FindFolderNoCheck("open\\in\\vault")->SetScopeKey(MakeScope("vault password"));
        Add("open\\in\\vault\\v.txt", "VAULT-TEXT", 0);
        ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
        Bank()->SetScopeKey(MakeScope(kPassword));
        Add("bank\\out.txt", "MOVED-OUT-TEXT", -1);
        Close();
        if (!encryptedDocument) {
            EXPECT_NE(ReadableOf(path_).find("MOVED-IN-SECRET"), std::string::npos) << "control";
        }

        Open();
        // Both branches are opened before the move, each with its own answer set just before it is
        // entered. The file pointers taken below also need them open.
        gAnswer = kPassword;
        ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
        gAnswer = "vault password";
        ASSERT_NE(doc_->_FindFolder("open\\in\\vault", false), nullptr);
        TFolderEntry *in = doc_->_FindFolderNoCheck("open\\in");
        TFileEntry *note = doc_->_FindFile("open\\in\\note.txt", false);
        TFileEntry *vaulted = doc_->_FindFile("open\\in\\vault\\v.txt", false);
        TFileEntry *out = doc_->_FindFile("bank\\out.txt", false);
        ASSERT_TRUE(in && note && vaulted && out);
        // A content stored anew gets another chain, so an unchanged ID after the move shows that
        // the inner branch's contents were not rewritten.
        const int32_t vaultChain = vaulted->GetStreamID();
        // The returned pointer must be the entry passed in: a move keeps the object, so pointers
        // held by a caller remain usable.
        EXPECT_EQ(doc_->_FindFolderNoCheck("open")->MoveTo(in, Bank(), -1, 0, nullptr), in);
        EXPECT_EQ(Bank()->MoveTo(out, doc_->_FindFolderNoCheck("open"), -1, 0, nullptr), out);
        EXPECT_EQ(note->GetPackMethod(), kSealedPackMethod);
        EXPECT_EQ(vaulted->GetStreamID(), vaultChain) << "a branch of its own keeps its bytes";
        // Outside the branch, the file returns to the pack method it was added with, -1, unless
        // the document seals it itself.
        EXPECT_EQ(out->GetPackMethod(), encryptedDocument ? kSealedPackMethod : -1);
        EXPECT_EQ(Content("bank\\in\\note.txt"), "MOVED-IN-SECRET");
        EXPECT_EQ(Content("open\\out.txt"), "MOVED-OUT-TEXT");
        Close();
        if (!encryptedDocument) {
            const std::string readable = ReadableOf(path_);
            for (const char *secret : {"MOVED-IN-SECRET", "MOVED-IN-PACKED", "VAULT-TEXT"})
                EXPECT_EQ(readable.find(secret), std::string::npos) << secret;
            EXPECT_NE(readable.find("MOVED-OUT-TEXT"), std::string::npos);
        }

        // Reopened: the moved-out file reads without the branch's password,
        // the moved-in ones with it.
        Open();
        gAsked = 0;
        EXPECT_EQ(Content("open\\out.txt"), "MOVED-OUT-TEXT");
        // The moved-out file must not depend on the branch any longer, so reading it may not bring
        // up a prompt.
        EXPECT_EQ(gAsked, 0);
        EXPECT_TRUE(Bank()->IsLockedBranch());
        gAnswer = kPassword;
        EXPECT_EQ(Content("bank\\in\\note.txt"), "MOVED-IN-SECRET");
        EXPECT_EQ(Content("bank\\in\\packed.txt"), packed);
        gAnswer = "vault password";
        EXPECT_EQ(Content("bank\\in\\vault\\v.txt"), "VAULT-TEXT");
        // Out again: the packed one in the form it had before it came in.
        TFileEntry *back = doc_->_FindFile("bank\\in\\packed.txt", false);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(doc_->_FindFolderNoCheck("bank\\in")
                      ->MoveTo(back, doc_->_FindFolderNoCheck("open"), -1, 0, nullptr),
                  back);
        // The original method, 255, was kept through the save and the reopening while the file was
        // sealed in the branch.
        EXPECT_EQ(back->GetPackMethod(), encryptedDocument ? kSealedPackMethod : 255);
        EXPECT_EQ(Content("open\\packed.txt"), packed);
        doc_.reset();
    }
}

// A content that cannot be read stops the move before anything moves: the
// tree, the forms and the saved file's used blocks are as they were.
TEST_F(EncryptedBranchTest, AMoveOverTheBorderStopsAtADamagedContent) {
    // The intact file is added before the damaged one, so the move may already have stored
    // something for it when it meets the damage. That work has to be undone. Some 300 letters make
    // sure that the byte changed below lies well inside the content.
    Add("open\\in\\good.txt", "GOOD-TEXT " + std::string(300, 'g'), -1);
    Add("open\\in\\bad.txt", "BAD-TEXT " + std::string(300, 'b'), -1);
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Bank()->SetScopeKey(MakeScope(kPassword));
    Add("bank\\kept.txt", "KEPT", 0);
    Close();
    std::string bytes = ReadAll(path_);
    {
        Open(true);
        // This file lies outside the branch, so no password is needed to learn its stream ID.
        const int32_t id = doc_->_FindFile("open\\in\\bad.txt", false)->GetStreamID();
        for (int i = 0; i < doc_->GetStorage().GetBlockCount(); ++i)
            if (doc_->GetStorage().EntryAt(i)->ID == id)
                bytes[size_t(doc_->GetStorage().EntryAt(i)->StartOffset + 40)] ^= 1;
        doc_.reset();
    }
    WriteAll(path_, bytes);
    Open();
    gAnswer = kPassword;
    ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
    TFolderEntry *in = doc_->_FindFolderNoCheck("open\\in");
    TFileEntry *good = doc_->_FindFile("open\\in\\good.txt", false);
    const int32_t goodChain = good->GetStreamID();
    // Space in use is the total less the free fragments. A total of 5000 with 1200 free gives
    // 3800; a copy left behind by the stopped move would raise that number.
    const int32_t used = doc_->GetTotalSize() - doc_->GetFragmentSize();
    EXPECT_EQ(IdOf([&] { doc_->_FindFolderNoCheck("open")->MoveTo(in, Bank(), -1, 0, nullptr); }),
              "TFileEntry.ChkIntegrityErrors");
    // The folder must still belong to "open", which shows that the contents are all dealt with
    // before the tree is changed.
    EXPECT_EQ(in->GetOwner(), doc_->_FindFolderNoCheck("open"));
    EXPECT_EQ(good->GetStreamID(), goodChain);
    EXPECT_EQ(good->GetPackMethod(), -1);
    EXPECT_EQ(Content("open\\in\\good.txt"), "GOOD-TEXT " + std::string(300, 'g'));
    EXPECT_EQ(doc_->GetTotalSize() - doc_->GetFragmentSize(), used) << "no chain is left over";
    // Saves after the failed move, so that the reopened document shows whether the tree in memory
    // was really left whole.
    Close();
    Open();
    EXPECT_NE(doc_->_FindFile("open\\in\\good.txt", false), nullptr);
    EXPECT_EQ(Bank()->GetFileCount() + Bank()->GetFolderCount(), 0); // locked
    gAnswer = kPassword;
    EXPECT_EQ(Content("bank\\kept.txt"), "KEPT");
    EXPECT_EQ(doc_->_FindFile("bank\\in\\good.txt", false), nullptr);
}

// A copy of an encrypted branch, or of a folder holding one, is an encrypted
// branch as well (under the same password), never a copy in clear.
TEST_F(EncryptedBranchTest, ACopyOfAnEncryptedBranchStaysEncrypted) {
    // Makes two copies, one of the branch itself and one of a folder that holds it, and checks
    // that each is encrypted in memory, in the file and after reopening.
    MakeDocument();
    Open();
    gAnswer = kPassword;
    ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
    ASSERT_NE(doc_->_FindFolder("holder", true), nullptr);
    // Copied while "bank" still lies in the root; the next step moves the original into "holder",
    // and only then can "holder" be copied with a branch inside.
    ASSERT_NE(doc_->GetRoot().CopyTo(Bank(), doc_->_FindFolderNoCheck("open"), -1, 0, Answer),
              nullptr);
    ASSERT_NE(doc_->GetRoot().MoveTo(Bank(), doc_->_FindFolderNoCheck("holder"), -1, 0, Answer),
              nullptr);
    ASSERT_NE(
        doc_->_FindFolderNoCheck("holder")->GetOwner()->CopyTo(
            doc_->_FindFolderNoCheck("holder"), doc_->_FindFolderNoCheck("open"), -1, 0, Answer),
        nullptr);
    for (const char *copy : {"open\\bank", "open\\holder\\bank"}) {
        SCOPED_TRACE(copy);
        ASSERT_NE(doc_->_FindFolderNoCheck(copy), nullptr);
        EXPECT_TRUE(doc_->_FindFolderNoCheck(copy)->IsEncryptedBranch());
        EXPECT_EQ(doc_->_FindFile((std::string(copy) + "\\NAME-SECRET.pdf").c_str(), false)
                      ->GetPackMethod(),
                  kSealedPackMethod);
    }
    Close();
    const std::string readable = ReadableOf(path_);
    for (const char *secret : {"NOTE-SECRET", "ATTACHMENT-SECRET", "STORED-SECRET"})
        EXPECT_EQ(readable.find(secret), std::string::npos) << secret;
    Open();
    for (const char *copy : {"open\\bank", "open\\holder\\bank"}) {
        SCOPED_TRACE(copy);
        // Checked before the password is used. In the second round the first copy is already open,
        // so this also shows that the copies are unlocked separately.
        EXPECT_TRUE(doc_->_FindFolderNoCheck(copy)->IsLockedBranch());
        gAnswer = kPassword;
        EXPECT_EQ(Content((std::string(copy) + "\\NAME-SECRET.pdf").c_str()), kBody);
        EXPECT_EQ(Content((std::string(copy) + "\\cards\\raw.bin").c_str()), "STORED-SECRET");
    }
}

// Notes moved or copied over the border pass through memory, never through a
// temporary file: with no temporary folder to be had they move and copy all
// the same, and none of their text is left in clear in the saved file.
TEST_F(EncryptedBranchTest, SmallContentsCrossTheBorderWithoutATemporaryFile) {
    // The three files use pack methods 0, 255 and -1, so that each form crosses the border.
    Add("open\\_~_~_notes.rtf", "{\\rtf1 PACKED-NOTE-SECRET}", 0);
    Add("open\\lz.txt", "LZ-NOTE-SECRET " + std::string(2000, 'l'), 255);
    Add("open\\pic.bin", "STORED-PIC-SECRET", -1);
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Bank()->SetScopeKey(MakeScope(kPassword));
    Add("bank\\out.txt", "OUT-TEXT", -1);
    Close();
    Open();
    gAnswer = kPassword;
    ASSERT_NE(doc_->_FindFolder("bank", false), nullptr);
    TFolderEntry *plain = doc_->_FindFolderNoCheck("open");
    {
        // A temporary folder that takes no file, even for root, while the
        // contents cross.
        const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        // Restores the variable when the block is left, even by an exception, since the
        // environment is shared by all tests in the process. It refers to the string declared
        // above it, which is destroyed later than this object.
        struct TRestore {
            const std::string &saved;
            // An empty saved value is taken as "was not set", so the variable is removed again.
            ~TRestore() {
                if (saved.empty())
                    unsetenv("TMPDIR");
                else
                    setenv("TMPDIR", saved.c_str(), 1);
            }
        } restore{saved};
        // Ordinary files can't be created in /proc, whatever the rights of the user running the
        // tests.
        setenv("TMPDIR", "/proc", 1);
        // Guards the test itself: if a temporary file could still be made, the moves below would
        // succeed either way and show nothing.
        EXPECT_ANY_THROW({ TMyAnonymousFile probe; }) << "the temporary folder must refuse files";
        EXPECT_NE(
            plain->MoveTo(doc_->_FindFile("open\\_~_~_notes.rtf", false), Bank(), -1, 0, nullptr),
            nullptr);
        EXPECT_NE(plain->MoveTo(doc_->_FindFile("open\\lz.txt", false), Bank(), -1, 0, nullptr),
                  nullptr);
        // A copy where the others are moves, so the original stays outside in clear and its text
        // is expected in the scan at the end.
        EXPECT_NE(plain->CopyTo(doc_->_FindFile("open\\pic.bin", false), Bank(), -1, 0, nullptr),
                  nullptr);
        EXPECT_NE(Bank()->MoveTo(doc_->_FindFile("bank\\out.txt", false), plain, -1, 0, nullptr),
                  nullptr);
    }
    // Read back after TMPDIR is restored: only the crossing itself has to do without temporary
    // files.
    EXPECT_EQ(Content("bank\\_~_~_notes.rtf"), "{\\rtf1 PACKED-NOTE-SECRET}");
    EXPECT_EQ(Content("bank\\lz.txt"), "LZ-NOTE-SECRET " + std::string(2000, 'l'));
    EXPECT_EQ(Content("bank\\pic.bin"), "STORED-PIC-SECRET");
    EXPECT_EQ(Content("open\\out.txt"), "OUT-TEXT");
    Close();
    const std::string readable = ReadableOf(path_);
    for (const char *secret : {"PACKED-NOTE-SECRET", "LZ-NOTE-SECRET"})
        EXPECT_EQ(readable.find(secret), std::string::npos) << secret;
    EXPECT_NE(readable.find("STORED-PIC-SECRET"), std::string::npos) << "the copy outside stays";
    // The file that was moved out is in clear again, which also shows that the scan works on this
    // document.
    EXPECT_NE(readable.find("OUT-TEXT"), std::string::npos);
}

} // namespace
