// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Encrypted documents (header version 2): made from a new document, saved,
// reopened with the password; names, titles, extras and contents are nowhere
// in the file, also not inside any zlib stream at any offset; a wrong password,
// damage and an older reader are refused without a change to the file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "entry.h"
#include "linear_storage.h"
#include "lz_quorvid.h"
#include "pack_bridge.h"
#include "qbx_crypto.h"
#include "scope_key.h"
#include "sealed_test_support.h"

namespace {

using namespace QbxCrypto;
using namespace SealedTest;

// Globals because Prompt() is handed to the document as a plain function and can carry no state of
// its own. The pointer is read at the time of each prompt, so a test changes the answer by setting
// it before Open(). A null answer counts as a cancelled prompt, an empty string as a wrong
// password.
const char *gAnswer = nullptr; // what the password prompt answers
// Prompts since SetUp(). Tests compare it with the number of times an encrypted document was
// opened; plain documents must leave it at 0.
int gAsked = 0;
const char *Prompt(const char *, const char *, int kind) {
    EXPECT_EQ(kind, 1);
    ++gAsked;
    return gAnswer;
}

using SecretScan::Readable;

using ByteScan::Holds;

// One marker for each place MakeSecretDocument() plants text: folder name, hint, note content,
// file name and the end of the large body. A marker added here must be planted there too, or the
// search for it proves nothing.
const char *const kSecrets[] = {"FOLDER-SECRET", "HINT-SECRET", "NOTE-SECRET", "NAME-SECRET",
                                "BODY-SECRET"};

// Fixture around one document file at path_ and at most one open document in doc_. Tests alternate
// between the two: they change the document through doc_, close it, then read or damage the raw
// bytes at path_ and open it again.
class EncryptedDocTest : public DocTest {
  protected:
    // Sets the prompt state anew for each test, since the globals outlive the fixture. The answer
    // matches the password MakeSecretDocument() encrypts with, so a plain Open() succeeds unless a
    // test changes gAnswer.
    void SetUp() override {
        DocTest::SetUp();
        gAnswer = "doc password";
        gAsked = 0;
        path_ = NewDocFile();
    }
    // The document is let go before the base class tears down. EncryptedDocuments is static, so a
    // value left at false would reach the tests that run afterwards.
    void TearDown() override {
        doc_.reset();
        TStructStorage::EncryptedDocuments = true; // after a test playing an older library
        DocTest::TearDown();
    }
    // The new document is constructed before doc_ drops its old one, so close first when the same
    // file is still open. If the constructor throws, doc_ keeps what it held, which is null in the
    // tests that expect a refusal.
    void Open(bool readOnly = false) {
        doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), readOnly, Prompt);
    }
    // Saves, then releases. Tests that expect an operation to have reached the file by itself call
    // doc_.reset() without update() instead.
    void Close() {
        doc_->update();
        doc_.reset();
    }
    // Creates the file, and its folder if needed, or replaces the content when the path exists
    // already. It is packed by the document's default method at that moment, so SetDefPackMethod()
    // has to come before. The returned entry belongs to doc_ and must not be used after Close().
    TFileEntry *Add(const char *path, const std::string &content) {
        TFileEntry *f = doc_->_FindFile(path, true);
        TMyMemoryStream m;
        Load(m, content);
        f->StoreFrom(m);
        return f;
    }
    // A missing file gives a marker text instead of a null access, so a comparison fails with a
    // readable message. Errors from DecompressTo() pass through to the caller.
    std::string Content(const char *path) {
        TFileEntry *f = doc_->_FindFile(path, false);
        if (!f) return "(missing)";
        TMyMemoryStream m;
        f->DecompressTo(m);
        return Text(m);
    }
    // Readable() of the file, and of every stored chain put together from its
    // blocks (a stream split over blocks hides from a scan of the file alone).
    std::string ReadableAll() {
        std::string all = Readable(ReadAll(path_));
        const int asked = gAsked; // this look is not the test's
        // Answers the prompt with the current gAnswer, so that must be the right password for an
        // encrypted document. Read-only, because the scan must not alter the file it looks at.
        Open(true);
        TLinearStorage &store = doc_->GetStorage();
        for (int i = 0; i < store.GetBlockCount(); ++i) {
            const TBlockIndexEntry *e = store.EntryAt(i);
            // Only the head of a chain is read, as ReadStream() follows the rest from there. Idle
            // blocks are skipped here, but their bytes are still covered by the scan of the whole
            // file above.
            if (e->IsIdle || e->PrevID != -1 || e->ID == 0) continue;
            TMyMemoryStream chain;
            if (store.ReadStream(e->ID, chain)) all += Readable(Text(chain));
        }
        // The document is closed on return, so a caller has to Open() again before using doc_.
        doc_.reset();
        gAsked = asked;
        return all;
    }
    // The content of the one file in the recycle bin of FOLDER-SECRET.
    std::string Recycled() {
        // A missing folder leaves f null, which the loop condition catches, and the result is then
        // "(none)", the same as for a folder without removed files.
        const TFolderEntry *f = doc_->_FindFolder("FOLDER-SECRET", false);
        for (int i = 0; f && i < f->GetFileCount(); ++i) {
            if (!f->FileAt(i)->IsRemoved()) continue;
            TMyMemoryStream m;
            f->FileAt(i)->DecompressTo(m);
            return Text(m);
        }
        return "(none)";
    }
    // A new encrypted document with the planted secrets, saved and closed.
    void MakeSecretDocument() {
        Open();
        // Has to come before anything is added: a document with contents is refused with
        // EncryptNotEmpty.
        doc_->EncryptNewDocument("doc password", 12, kFast);
        EXPECT_TRUE(doc_->IsEncrypted());
        TFolderEntry *item = doc_->_FindFolder("FOLDER-SECRET", true);
        item->SetHint("HINT-SECRET");
        Add("FOLDER-SECRET\\_~_~_notes.rtf", "{\\rtf1 bank pin 4711 NOTE-SECRET}");
        // 200000 filler bytes and an 11-byte marker make 200011 bytes. The marker sits at the very
        // end, so a body that is cut short or only partly sealed shows up.
        body_ = std::string(200000, 'x') + "BODY-SECRET";
        // Method -1 stores without packing, so no compression helps to hide the body from the
        // scan.
        doc_->SetDefPackMethod(-1);
        Add("FOLDER-SECRET\\NAME-SECRET.pdf", body_);
        Close();
    }

    std::string path_;
    // Set by MakeSecretDocument() only; empty in tests that don't call it.
    std::string body_;
    // Sole owner of the open document, null while closed. Entries and folders taken from it are
    // gone after reset().
    std::unique_ptr<TStructStorageDocument> doc_;
};

TEST_F(EncryptedDocTest, NothingOfTheContentsIsReadableInTheFile) {
    MakeSecretDocument();
    const std::string bytes = ReadAll(path_);
    // Needs the document closed and the right answer in gAnswer; both hold after
    // MakeSecretDocument().
    const std::string readable = ReadableAll();
    for (const char *secret : kSecrets)
        EXPECT_FALSE(Holds(readable, secret)) << secret;
    // Long enough that random bytes, under any of the 256 keys, never hold it
    // by chance (four bytes would, in about one run of twenty).
    EXPECT_FALSE(Holds(readable, "bank pin 4711"));
    EXPECT_FALSE(Holds(readable, "_~_~_notes"));
    // What stays plain is what the format says.
    ASSERT_GT(bytes.size(), 256u);
    // The header fields are read at fixed offsets of the raw file: signature at 0, version at 4,
    // base offset at 5, start of the index at 9, encryption flag at 62.
    EXPECT_EQ(LE32(bytes, 0), 20010101);
    EXPECT_EQ(uint8_t(bytes[4]), 2);
    // The data begins at 256: 128 bytes of header, then 128 bytes of key record.
    EXPECT_EQ(LE32(bytes, 5), 256);
    EXPECT_EQ(LE32(bytes, 25), 0); // no fast password hash
    for (size_t at = 34; at < 62; ++at)
        EXPECT_EQ(bytes[at], 0) << "statistics byte " << at;
    EXPECT_EQ(uint8_t(bytes[62]), 1);
    for (size_t at = 63; at < 128; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(bytes.substr(128, 4), std::string("QXK\x01", 4));
    // The index has no fixed place; its start is the number at offset 9, which is why it is looked
    // up and not compared at a constant position.
    EXPECT_EQ(bytes.substr(size_t(LE32(bytes, 9)), 4),
              std::string("XQE\x02", 4)); // the index, version 2

    Open();
    // Just this one opening counts, because the new document was plain when first opened and
    // ReadableAll() puts the counter back.
    EXPECT_EQ(gAsked, 1);
    EXPECT_TRUE(doc_->IsEncrypted());
    TFolderEntry *item = doc_->_FindFolder("FOLDER-SECRET", false);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->GetHint(), "HINT-SECRET");
    EXPECT_EQ(Content("FOLDER-SECRET\\_~_~_notes.rtf"), "{\\rtf1 bank pin 4711 NOTE-SECRET}");
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), body_);
    // The entry was stored with default method -1, yet reports the sealed method once the document
    // is encrypted.
    EXPECT_EQ(doc_->_FindFile("FOLDER-SECRET\\NAME-SECRET.pdf", false)->GetPackMethod(),
              kSealedPackMethod);
}

// Contents and index sealed as version 1, as every encrypted document before
// version 2 was, read as before; what is stored anew gets version 2.
TEST_F(EncryptedDocTest, VersionOneStreamsReadAndStayBesideVersionTwo) {
    const std::string seed = ReadAll(QM_QBX_CORPUS_DIR "/seed-encrypted.qmf");
    ASSERT_GT(seed.size(), 256u);
    ASSERT_EQ(seed.substr(size_t(LE32(seed, 9)), 4), std::string("XQE\x01", 4));
    // The test works on a copy, so the saves below never touch the seed in the corpus.
    WriteAll(path_, seed);
    gAnswer = "fuzz"; // the fuzz target's password
    // Collects every file as a pair of full path and content, walking the folders depth first. Two
    // results compare equal only if names, contents and order all agree.
    auto contents = [this] {
        std::vector<std::pair<std::string, std::string>> all;
        // A std::function and not a plain lambda, because walk has to call itself by name.
        std::function<void(TFolderEntry &, const std::string &)> walk = [&](TFolderEntry &f,
                                                                            const std::string &at) {
            for (int i = 0; i < f.GetFileCount(); ++i) {
                TMyMemoryStream m;
                f.FileAt(i)->DecompressTo(m);
                all.emplace_back(at + f.FileAt(i)->GetName(), Text(m));
            }
            for (int i = 0; i < int(f.GetFolderCount()); ++i)
                walk(*f.FolderAt(i), at + f.FolderAt(i)->GetName() + "\\");
        };
        walk(doc_->GetRoot(), "");
        return all;
    };
    Open();
    const auto before = contents();
    ASSERT_GE(before.size(), 5u);
    // Noted before the save, so that the same stream can be looked up afterwards and shown to be
    // untouched.
    const int32_t oldStream = doc_->_FindFile("readme.txt", false)->GetStreamID();
    // Three full chunks and 5 bytes more, so the content has several chunks and ends in a partial
    // one.
    Add("new.txt", std::string(3 * kChunkSize + 5, 'n'));
    Close();
    const std::string bytes = ReadAll(path_);
    // The index is written anew by the save, so it moves to version 2 even though the old contents
    // keep version 1.
    EXPECT_EQ(bytes.substr(size_t(LE32(bytes, 9)), 4), std::string("XQE\x02", 4));
    Open();
    EXPECT_EQ(doc_->GetStorage().GetStreamLength(oldStream) > 0, true);
    TMyMemoryStream raw;
    ASSERT_TRUE(doc_->GetStorage().ReadStream(oldStream, raw));
    EXPECT_EQ(Text(raw).substr(0, 4), std::string("XQE\x01", 4)); // left as it was
    // Emptied before it is used again, so the check of the first four bytes sees the second stream
    // and not the first.
    raw.SetSize(0);
    ASSERT_TRUE(
        doc_->GetStorage().ReadStream(doc_->_FindFile("new.txt", false)->GetStreamID(), raw));
    EXPECT_EQ(Text(raw).substr(0, 4), std::string("XQE\x02", 4));
    auto after = contents();
    EXPECT_EQ(Content("new.txt"), std::string(3 * kChunkSize + 5, 'n'));
    // Without the one added file, the list must equal the earlier one, order included.
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const auto &e) { return e.first == "new.txt"; }),
                after.end());
    EXPECT_EQ(after, before);
    // Exports open version 1 as before and version 2 as the chain is read.
    for (const auto &[name, content] : before) {
        if (name.rfind("Locked\\", 0) == 0) continue; // asks for its folder's password
        TFileEntry *f = doc_->_FindFile(name.c_str(), false);
        ASSERT_NE(f, nullptr) << name;
        const std::string out = Path("export.bin");
        // ExportTo() returns the number of bytes of plain content. The same output file is used
        // for each entry, so a leftover from a longer one would fail the comparison below.
        EXPECT_EQ(f->ExportTo(out.c_str()), int32_t(content.size())) << name;
        EXPECT_EQ(ReadAll(out), content) << name;
    }
    const std::string out = Path("export.bin");
    EXPECT_EQ(doc_->_FindFile("new.txt", false)->ExportTo(out.c_str()), 3 * kChunkSize + 5);
    EXPECT_EQ(ReadAll(out), std::string(3 * kChunkSize + 5, 'n'));
}

TEST_F(EncryptedDocTest, LaterSavesStayEncrypted) {
    MakeSecretDocument();
    // Each round opens the document and saves it twice. From the second round on, spare.txt is a
    // replaced file as well.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Open();
        const std::string name = "more\\ROUND-SECRET-" + std::to_string(round);
        Add(name.c_str(), "ROUND-BODY-" + std::to_string(round));
        // A replaced file and a removed one leave idle blocks behind.
        Add("FOLDER-SECRET\\_~_~_notes.rtf", "{\\rtf1 NOTE-SECRET again}");
        // Saving here puts the replacement on disk first, so spare.txt is stored into a document
        // that already has idle blocks.
        doc_->update();
        Add("spare.txt", std::string(5000, 's'));
        Close();
    }
    const std::string readable = ReadableAll();
    for (const char *secret : {"ROUND-SECRET", "ROUND-BODY", "NOTE-SECRET", "FOLDER-SECRET"})
        EXPECT_FALSE(Holds(readable, secret)) << secret;
    Open();
    // All three files are read after the last round, so a later save that spoils an earlier
    // round's stream is noticed.
    for (int round = 0; round < 3; ++round) {
        const std::string name = "more\\ROUND-SECRET-" + std::to_string(round);
        EXPECT_EQ(Content(name.c_str()), "ROUND-BODY-" + std::to_string(round));
    }
    EXPECT_EQ(Content("FOLDER-SECRET\\_~_~_notes.rtf"), "{\\rtf1 NOTE-SECRET again}");
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), body_);
}

TEST_F(EncryptedDocTest, AWrongOrCancelledPasswordOpensNothingAndWritesNothing) {
    MakeSecretDocument();
    const std::string before = ReadAll(path_);
    // What the prompt gives back, whether there is a prompt at all, and the exception id expected
    // at open.
    struct TCase {
        const char *answer;
        bool withPrompt;
        const char *id;
    };
    // The right password less its last letter, with another case, and empty are all wrong
    // passwords. Null from the prompt means cancelled, while having no prompt counts as incorrect,
    // so the two null cases differ in their id.
    for (const TCase &c : {TCase{"doc passwor", true, "TQbxDocHeader.IncorrectPasswd"},
                           TCase{"Doc password", true, "TQbxDocHeader.IncorrectPasswd"},
                           TCase{"", true, "TQbxDocHeader.IncorrectPasswd"},
                           TCase{nullptr, true, "QBX.PasswdCanceled"},
                           TCase{nullptr, false, "TQbxDocHeader.IncorrectPasswd"}}) {
        SCOPED_TRACE(c.answer ? c.answer : "(none)");
        gAnswer = c.answer;
        for (bool readOnly : {false, true}) {
            try {
                // Built directly and not through Open(), which always passes Prompt.
                doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), readOnly,
                                                                c.withPrompt ? Prompt : nullptr);
                ADD_FAILURE() << "opened";
            } catch (const EMyLocaleException &e) {
                EXPECT_STREQ(e.Id(), c.id);
                // No text of the exception may carry the right password or the one typed in, as
                // such texts can end up on screen or in a log.
                for (const char *t : {e.Message(), e.Where(), e.Parameters(), e.Comments()}) {
                    EXPECT_EQ(std::string(t).find("doc password"), std::string::npos);
                    // An empty answer is left out because find("") succeeds in every string.
                    if (c.answer && *c.answer) {
                        EXPECT_EQ(std::string(t).find(c.answer), std::string::npos);
                    }
                }
            }
            // Compared after each attempt, so that an opening for writing that changes the file
            // before it fails is caught.
            EXPECT_EQ(ReadAll(path_), before);
        }
    }
}

TEST_F(EncryptedDocTest, AnOlderReaderRefusesItAsALaterFormat) {
    MakeSecretDocument();
    const std::string before = ReadAll(path_);
    // With the flag off the library acts like one that doesn't know version 2. TearDown() sets it
    // back.
    TStructStorage::EncryptedDocuments = false;
    for (bool readOnly : {false, true})
        EXPECT_EQ(IdOf([&] { Open(readOnly); }), "MyStructStorage.MeetLaterVerStream");
    EXPECT_EQ(ReadAll(path_), before);
}

TEST_F(EncryptedDocTest, DamageIsReportedAndNothingIsChanged) {
    MakeSecretDocument();
    const std::string good = ReadAll(path_);
    // The index lies at the end of the file, so the bytes from here to the last one belong to it;
    // two of the cases rely on that.
    const size_t fatStart = size_t(LE32(good, 9));
    struct TCase {
        const char *name;
        std::function<void(std::string &)> damage;
        const char *id; // at open
    };
    // Makes a function that toggles one bit at a fixed offset and leaves the length alone. At 62
    // the flag 1 becomes 5; at 5 the base offset 256 becomes 260; at 128 the 'Q' of the magic
    // becomes 'U'.
    auto flip = [](size_t at) { return [at](std::string &b) { b[at] = char(b[at] ^ 0x04); }; };
    // Damage to salt, key id or wrapped key can't be told from a wrong password, so it gets the
    // same id. Magic and memory limit are checked as fields of the record and get their own. The
    // cut at 200 falls between 128 and 256, inside the key record.
    const std::vector<TCase> cases = {
        {"sealed FAT", flip(fatStart + 60), "TQbxCrypto.DamagedStream"},
        {"last byte of the FAT", flip(good.size() - 1), "TQbxCrypto.DamagedStream"},
        {"wrapped key", flip(128 + 90), "TQbxDocHeader.IncorrectPasswd"},
        {"salt", flip(128 + 30), "TQbxDocHeader.IncorrectPasswd"},
        {"key id", flip(128 + 45), "TQbxDocHeader.IncorrectPasswd"},
        {"key record magic", flip(128), "TQbxCrypto.DamagedKeyRecord"},
        {"key record's memory limit", [](std::string &b) { b[128 + 20] = 0x7f; },
         "TQbxCrypto.DamagedKeyRecord"},
        {"encryption flag", flip(62), "TStructStorage.DamagedEncryptedHeader"},
        {"base offset", flip(5), "TStructStorage.DamagedEncryptedHeader"},
        {"cut by one byte", [](std::string &b) { b.pop_back(); }, "TStructStorage.FATOutOfFile"},
        {"cut inside the key record", [](std::string &b) { b.resize(200); },
         "TStructStorage.DamagedEncryptedHeader"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        WriteAll(path_, bytes);
        for (bool readOnly : {false, true})
            EXPECT_EQ(IdOf([&] { Open(readOnly); }), c.id);
        // The damaged bytes must still be there as written: a refused opening neither repairs nor
        // truncates.
        EXPECT_EQ(ReadAll(path_), bytes);
    }
    // A flipped byte in a content chunk: the document opens, the file does not.
    WriteAll(path_, good);
    Open();
    const TFileEntry *f = doc_->_FindFile("FOLDER-SECRET\\NAME-SECRET.pdf", false);
    // The place of the block is known only to the open document, so it is looked up first and the
    // file changed after closing. 1000 bytes in is well inside a body of 200011.
    const int32_t at = doc_->GetStorage().EntryByID(f->GetStreamID())->StartOffset + 1000;
    doc_.reset();
    std::string bytes = good;
    bytes[size_t(at)] ^= 0x10;
    WriteAll(path_, bytes);
    Open(true);
    TMyMemoryStream m;
    // With the integrity check on, the damage is reported by that check.
    EXPECT_EQ(
        IdOf([&] { doc_->_FindFile("FOLDER-SECRET\\NAME-SECRET.pdf", false)->DecompressTo(m); }),
        "TFileEntry.ChkIntegrityErrors");
    // With the check off, reading goes on to the decryption, which finds the damage on its own.
    doc_->SetIntegrityCheck(false);
    EXPECT_EQ(
        IdOf([&] { doc_->_FindFile("FOLDER-SECRET\\NAME-SECRET.pdf", false)->DecompressTo(m); }),
        "TQbxCrypto.DamagedStream");
    // A failed read hands out no partial content.
    EXPECT_EQ(m.GetSize(), 0);
    // Streams are sealed one by one, so damage to one leaves the others readable.
    EXPECT_EQ(Content("FOLDER-SECRET\\_~_~_notes.rtf"), "{\\rtf1 bank pin 4711 NOTE-SECRET}");
}

TEST_F(EncryptedDocTest, APasswordChangeRewrapsTheKeyOnly) {
    MakeSecretDocument();
    const std::string before = ReadAll(path_);
    Open();
    // Reaches the file without update(); the document is only released before the bytes are read.
    doc_->ChangeEncryptionPassword("new password", 12, kFast);
    doc_.reset();
    const std::string after = ReadAll(path_);
    ASSERT_EQ(after.size(), before.size());
    // The file is compared in three parts: the header up to 128 is the same, the key record from
    // 128 to 256 differs, and all data from 256 on is the same. This works since the data key
    // stays and just its wrapping changes.
    EXPECT_EQ(after.substr(0, 128), before.substr(0, 128));
    EXPECT_NE(after.substr(128, 128), before.substr(128, 128));
    EXPECT_EQ(after.substr(256), before.substr(256)); // nothing re-encrypted
    // gAnswer still holds the old password here.
    EXPECT_EQ(IdOf([&] { Open(); }), "TQbxDocHeader.IncorrectPasswd");
    gAnswer = "new password";
    Open();
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), body_);
    // Saved again, the new record stays.
    Add("x.txt", "x");
    Close();
    Open();
    EXPECT_EQ(Content("x.txt"), "x");
}

TEST_F(EncryptedDocTest, OnlyANewEmptyDocumentIsEncryptedInPlace) {
    Open();
    Add("a.txt", "plain");
    // One small file is enough for the refusal, and the document must go on as a plain one that
    // saves and opens without a prompt.
    EXPECT_EQ(IdOf([&] { doc_->EncryptNewDocument("pw", 2, kFast); }),
              "TStructStorage.EncryptNotEmpty");
    EXPECT_FALSE(doc_->IsEncrypted());
    Close();
    Open();
    EXPECT_EQ(Content("a.txt"), "plain");
    EXPECT_EQ(gAsked, 0);
}

TEST_F(EncryptedDocTest, OptimizeKeepsItEncryptedAndReadable) {
    MakeSecretDocument();
    Open();
    Add("gap\\a.bin", std::string(30000, 'a') + "GAP-SECRET");
    // Stored after a.bin and kept, so that deleting a.bin frees space while other contents remain.
    Add("gap\\b.bin", std::string(30000, 'b'));
    doc_->update();
    TFolderEntry *gap = doc_->_FindFolder("gap", false);
    // DeleteFile() removes the entry outright, unlike MarkRemoved(), which keeps the content in
    // the recycle bin.
    ASSERT_TRUE(gap->DeleteFile(gap->IndexOfFile("a.bin")));
    doc_->update();
    // Taken after the deletion is saved, so the shrinking measured below comes from
    // OptimizeForSize() alone.
    const int32_t size = doc_->GetFileSize();
    EXPECT_GT(doc_->OptimizeForSize(nullptr, 0), 0);
    EXPECT_LT(doc_->GetFileSize(), size);
    EXPECT_EQ(Content("gap\\b.bin"), std::string(30000, 'b'));
    doc_.reset();
    const std::string readable = ReadableAll();
    for (const char *secret : {"FOLDER-SECRET", "NOTE-SECRET", "BODY-SECRET", "GAP-SECRET"})
        EXPECT_FALSE(Holds(readable, secret)) << secret;
    Open();
    // One prompt for the opening before the optimization and one for this; optimizing itself must
    // not ask again.
    EXPECT_EQ(gAsked, 2);
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), body_);
    EXPECT_EQ(Content("gap\\b.bin"), std::string(30000, 'b'));
    EXPECT_EQ(doc_->_FindFile("gap\\a.bin", false), nullptr);
}

// A plain document with the secrets in every form: zlib, own method, stored,
// a file in the recycle bin; saved, then converted.
TEST_F(EncryptedDocTest, EncryptingAndDecryptingADocumentWithContents) {
    Open();
    TFolderEntry *item = doc_->_FindFolder("FOLDER-SECRET", true);
    item->SetHint("HINT-SECRET");
    // The default method is switched before each Add(), giving one file each with 0, 255 and -1.
    // The same three values are expected back after decryption.
    doc_->SetDefPackMethod(0);
    Add("FOLDER-SECRET\\_~_~_notes.rtf", "{\\rtf1 NOTE-SECRET}");
    doc_->SetDefPackMethod(255);
    Add("FOLDER-SECRET\\NAME-SECRET.pdf", std::string(70000, 'y') + "BODY-SECRET");
    doc_->SetDefPackMethod(-1);
    Add("FOLDER-SECRET\\stored.bin", "STORED-SECRET");
    // Marked as removed but still stored, so a conversion that walks only the visible files would
    // miss it.
    Add("FOLDER-SECRET\\gone.txt", "RECYCLED-SECRET")->MarkRemoved();
    Close();
    // The scan sees the plain document's secrets (names scrambled, notes packed).
    const std::string plain = ReadableAll();
    for (const char *secret : {"FOLDER-SECRET", "HINT-SECRET", "NOTE-SECRET", "NAME-SECRET",
                               "BODY-SECRET", "STORED-SECRET", "RECYCLED-SECRET"})
        EXPECT_TRUE(Holds(plain, secret)) << secret;

    Open();
    // Four contents are converted: the three visible files and the recycled one.
    EXPECT_EQ(doc_->EncryptDocument("doc password", 12, kFast), 4);
    EXPECT_TRUE(doc_->IsEncrypted());
    // The open document must stay usable after the conversion, without being opened again.
    EXPECT_EQ(Content("FOLDER-SECRET\\stored.bin"), "STORED-SECRET");
    doc_.reset();
    const std::string sealed = ReadAll(path_);
    EXPECT_EQ(uint8_t(sealed[4]), 2);
    const std::string readable = ReadableAll();
    for (const char *secret : {"FOLDER-SECRET", "HINT-SECRET", "NOTE-SECRET", "NAME-SECRET",
                               "BODY-SECRET", "STORED-SECRET", "RECYCLED-SECRET"})
        EXPECT_FALSE(Holds(readable, secret)) << secret;

    Open();
    // The two earlier openings were of a plain document, so this is the first prompt.
    EXPECT_EQ(gAsked, 1);
    EXPECT_STREQ(doc_->_FindFolder("FOLDER-SECRET", false)->GetHint(), "HINT-SECRET");
    EXPECT_EQ(Content("FOLDER-SECRET\\_~_~_notes.rtf"), "{\\rtf1 NOTE-SECRET}");
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), std::string(70000, 'y') + "BODY-SECRET");
    EXPECT_EQ(Recycled(), "RECYCLED-SECRET");
    // Back to plain: every content in its old packed form again.
    EXPECT_EQ(doc_->DecryptDocument(""), 4);
    EXPECT_FALSE(doc_->IsEncrypted());
    doc_.reset();
    const std::string opened = ReadAll(path_);
    EXPECT_EQ(uint8_t(opened[4]), 1);
    EXPECT_TRUE(Holds(ReadableAll(), "BODY-SECRET"));
    // Set back to 0 so that the next opening shows by itself that a decrypted document asks for
    // nothing.
    gAsked = 0;
    Open();
    EXPECT_EQ(gAsked, 0);
    EXPECT_EQ(doc_->_FindFile("FOLDER-SECRET\\_~_~_notes.rtf", false)->GetPackMethod(), 0);
    EXPECT_EQ(doc_->_FindFile("FOLDER-SECRET\\NAME-SECRET.pdf", false)->GetPackMethod(), 255);
    EXPECT_EQ(doc_->_FindFile("FOLDER-SECRET\\stored.bin", false)->GetPackMethod(), -1);
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), std::string(70000, 'y') + "BODY-SECRET");
    EXPECT_EQ(Recycled(), "RECYCLED-SECRET");
}

TEST_F(EncryptedDocTest, DamagedContentStopsAConversionAndChangesNothing) {
    Open();
    doc_->SetDefPackMethod(-1);
    Add("a.bin", std::string(5000, 'a'));
    // The second file is the damaged one, so an intact content stands beside it when the
    // conversion fails.
    TFileEntry *b = Add("b.bin", std::string(5000, 'b'));
    // Read while b is still valid; Close() destroys the entry it points to.
    const int32_t at = doc_->GetStorage().EntryByID(b->GetStreamID())->StartOffset + 10;
    Close();
    std::string bytes = ReadAll(path_);
    bytes[size_t(at)] ^= 1;
    WriteAll(path_, bytes);
    Open();
    // The contents are checked on the way, so the damage stops the conversion instead of being
    // sealed into the new form.
    EXPECT_EQ(IdOf([&] { doc_->EncryptDocument("doc password", 12, kFast); }),
              "TFileEntry.ChkIntegrityErrors");
    EXPECT_FALSE(doc_->IsEncrypted());
    // The same open document still reads its intact file, so the failed conversion left no
    // half-changed state in memory.
    EXPECT_EQ(Content("a.bin"), std::string(5000, 'a'));
    doc_.reset();
    EXPECT_EQ(ReadAll(path_), bytes);
}

TEST_F(EncryptedDocTest, OperationsNotReadyForEncryptionAreRefused) {
    MakeSecretDocument();
    Open();
    EXPECT_EQ(IdOf([&] { doc_->SetPasswd("x"); }), "TStructStorage.EncryptedUnsupported");
    // Here the document is already encrypted and has contents; the refusal is the same as for a
    // plain one with contents.
    EXPECT_EQ(IdOf([&] { doc_->EncryptNewDocument("pw", 2, kFast); }),
              "TStructStorage.EncryptNotEmpty");
    doc_.reset();
    // The old password still opens it, so neither refused call changed the key record or the
    // contents.
    Open();
    EXPECT_EQ(Content("FOLDER-SECRET\\NAME-SECRET.pdf"), body_);
}

} // namespace
