// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// File content sealed with a branch's key (pack method 256): through the pack
// bridge, through the block store's reserved ids, and through a document whose
// raw bytes are then searched for the planted secrets, also inside every zlib
// or own-method stream that unpacks at any offset.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

std::unique_ptr<TScopeKey> CopyScope(const TScopeKey &k) {
    auto s = std::make_unique<TScopeKey>();
    s->Record = k.Record;
    std::memcpy(s->Key.Data(), k.Key.Data(), kKeyBytes);
    return s;
}

std::string Mixed(size_t n, uint32_t seed) {
    std::string s;
    static const char *const kWords[] = {"alpha ", "beta ", "ledger ", "account\n", "note "};
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        if (x % 5 == 0) {
            s += char(x >> 24);
        } else {
            s += kWords[(x >> 16) % 5];
        }
    }
    s.resize(n);
    return s;
}

TEST(SealedBridge, RoundTripsWithEveryInnerMethod) {
    const auto scope = MakeScope("pw");
    for (int32_t inner : {-1, 0, 255}) {
        for (size_t n : {size_t(0), size_t(1), size_t(kChunkSize - 1), size_t(kChunkSize),
                         size_t(kChunkSize + 1), size_t(3 * kChunkSize + 5)}) {
            SCOPED_TRACE("inner " + std::to_string(inner) + " size " + std::to_string(n));
            const std::string plain = Mixed(n, uint32_t(n) + 3);
            const TBinding b = ContentBinding(scope->Record, 120, int32_t(n));
            TMyMemoryStream in, sealed, out;
            Load(in, plain);
            ASSERT_EQ(PackSealedStream(inner, 6, scope->Key, b, in, sealed), 0);
            EXPECT_EQ(in.GetAvailable(), 0);
            sealed.seek(0, 0);
            ASSERT_EQ(UnpackSealedStream(scope->Key, b, sealed, out), 0);
            EXPECT_EQ(Text(out), plain);
            // The sealed stream says its inner method in clear.
            EXPECT_EQ(LE32(Text(sealed), 4), inner);
            // Cut by one byte, it is damage, whatever the inner stream says.
            const std::string cut = Text(sealed).substr(0, size_t(sealed.GetSize()) - 1);
            TMyMemoryStream c, o;
            Load(c, cut);
            EXPECT_EQ(IdOf([&] { UnpackSealedStream(scope->Key, b, c, o); }),
                      "TQbxCrypto.DamagedStream");
        }
    }
}

TEST(SealedBridge, UnknownInnerMethodsAreRefused) {
    const auto scope = MakeScope("pw");
    const TBinding b = IndexBinding(scope->Record);
    TMyMemoryStream in, out;
    Load(in, "abc");
    EXPECT_EQ(PackSealedStream(7, 6, scope->Key, b, in, out), -1);
    EXPECT_EQ(out.GetSize(), 0);
    // An authentic stream of a kind no method knows.
    TMyMemoryStream sealed, plain;
    Load(in, "abc");
    SealStream(scope->Key, 7, b, in, sealed);
    sealed.seek(0, 0);
    EXPECT_EQ(UnpackSealedStream(scope->Key, b, sealed, plain), -1);
    EXPECT_EQ(plain.GetSize(), 0);
}

// An inner stream that ends before the sealed stream's last chunk: cutting
// that chunk off is not taken for the whole content, though the inner stream
// itself is complete.
TEST(SealedBridge, AnInnerStreamDoesNotEndTheSealedOne) {
    const auto scope = MakeScope("pw");
    const TBinding b = IndexBinding(scope->Record);
    for (int32_t inner : {0, 255}) {
        SCOPED_TRACE(inner);
        TMyMemoryStream in, packed;
        Load(in, "content");
        ASSERT_EQ(PackStream(inner, 6, in, packed), 0);
        const std::string plain = Text(packed) + std::string(size_t(2 * kChunkSize), 'x');
        TMyMemoryStream src, sealed;
        Load(src, plain);
        SealStream(scope->Key, inner, b, src, sealed);
        const std::string whole = Text(sealed);
        const std::string cut = whole.substr(0, size_t(kStreamHeaderSize + kChunkSize + 17));
        for (const std::string &bytes : {whole, cut}) {
            TMyMemoryStream s2, out;
            Load(s2, bytes);
            int status = 0;
            const std::string id =
                IdOf([&] { status = UnpackSealedStream(scope->Key, b, s2, out); });
            EXPECT_TRUE(status != 0 || id == "TQbxCrypto.DamagedStream") << status << " " << id;
        }
    }
}

// Contents sealed with a branch key held in memory only, as a library before
// encrypted branches were saved does it: the branch's folder record stays
// plain (the saved branches have tests of their own).
class SealedDocTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        TStructStorage::EncryptedBranches = false;
        path_ = NewDocFile();
        Open();
    }
    void TearDown() override {
        doc_.reset();
        TStructStorage::EncryptedBranches = true;
        DocTest::TearDown();
    }
    void Open() { doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), false, nullptr); }
    void Close() {
        doc_->update();
        doc_.reset();
    }
    TFileEntry *Add(const char *path, const std::string &content, int32_t method, bool sealed) {
        doc_->SetDefPackMethod(method);
        TFileEntry *f = doc_->_FindFile(path, true);
        TMyMemoryStream m;
        Load(m, content);
        f->StoreFrom(m);
        // In a scope with a key, content is sealed whatever the method was.
        EXPECT_EQ(f->GetPackMethod() == kSealedPackMethod, sealed) << path;
        return f;
    }
    std::string Content(const char *path) {
        TMyMemoryStream m;
        doc_->_FindFile(path, false)->DecompressTo(m);
        return Text(m);
    }
    TFolderEntry *Folder(const char *path) { return doc_->_FindFolder(path, false); }

    std::string path_;
    std::unique_ptr<TStructStorageDocument> doc_;
};

using SecretScan::Readable;

TEST_F(SealedDocTest, PlantedSecretsAreNowhereInTheFile) {
    Add("open\\_~_~_notes.rtf", "plain note OPEN-SECRET-1", 0, false);
    Add("open\\raw.txt", "plain attachment OPEN-SECRET-2", -1, false);
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("branch password"));
    const auto scope = CopyScope(*Folder("bank")->GetScopeKey());
    const std::string note = "{\\rtf1 bank pin 4711 NOTE-SECRET}";
    const std::string body = Mixed(300000, 1) + "ATTACHMENT-SECRET" + Mixed(1000, 2);
    const std::string small = "STORED-SECRET";
    EXPECT_EQ(Add("bank\\_~_~_notes.rtf", note, 0, true)->GetPackMethod(), kSealedPackMethod);
    Add("bank\\statement.pdf", body, 255, true);
    Add("bank\\inner\\raw.bin", small, -1, true); // below the branch, in a folder of its own
    EXPECT_EQ(Content("bank\\statement.pdf"), body);
    Close();

    std::string readable = Readable(ReadAll(path_));
    {
        // Every chain put together from its blocks: a stream split over
        // blocks hides from a scan of the file alone.
        Open();
        TLinearStorage &store = doc_->GetStorage();
        for (int i = 0; i < store.GetBlockCount(); ++i) {
            const TBlockIndexEntry *e = store.EntryAt(i);
            if (e->IsIdle || e->PrevID != -1 || e->ID == 0) continue;
            TMyMemoryStream chain;
            if (store.ReadStream(e->ID, chain)) readable += Readable(Text(chain));
        }
        doc_.reset();
    }
    // The scan finds what is not encrypted, packed or not ...
    EXPECT_NE(readable.find("OPEN-SECRET-1"), std::string::npos);
    EXPECT_NE(readable.find("OPEN-SECRET-2"), std::string::npos);
    // ... and nothing of what is.
    for (const char *secret :
         {"bank pin 4711", "NOTE-SECRET", "ATTACHMENT-SECRET", "STORED-SECRET"})
        EXPECT_EQ(readable.find(secret), std::string::npos) << secret;

    Open();
    // Without the key the method is unknown, as to an older reader.
    TMyMemoryStream m;
    EXPECT_EQ(IdOf([&] { doc_->_FindFile("bank\\statement.pdf", false)->DecompressTo(m); }),
              "TFileEntry.UnknownPackMethod");
    EXPECT_EQ(m.GetSize(), 0);
    // The unencrypted part reads as before.
    EXPECT_EQ(Content("open\\_~_~_notes.rtf"), "plain note OPEN-SECRET-1");
    EXPECT_EQ(Content("open\\raw.txt"), "plain attachment OPEN-SECRET-2");
    Folder("bank")->SetScopeKey(CopyScope(*scope));
    EXPECT_EQ(Content("bank\\_~_~_notes.rtf"), note);
    EXPECT_EQ(Content("bank\\statement.pdf"), body);
    EXPECT_EQ(Content("bank\\inner\\raw.bin"), small);
}

TEST_F(SealedDocTest, DamageAndAWrongKeyPassNothingOn) {
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    const auto scope = CopyScope(*Folder("bank")->GetScopeKey());
    const std::string body = Mixed(5 * kChunkSize, 4);
    TFileEntry *f = Add("bank\\a.bin", body, -1, true);
    Add("bank\\c.bin", body, 0, true);
    const TBlockIndexEntry *e = doc_->GetStorage().EntryByID(f->GetStreamID());
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->Size(), kStreamHeaderSize + 4 * kChunkSize + 100); // one block
    const int32_t damagedAt = e->StartOffset + kStreamHeaderSize + 4 * kChunkSize + 100;
    Close();
    {
        std::fstream io(path_, std::ios::in | std::ios::out | std::ios::binary);
        io.seekg(damagedAt);
        char c = 0;
        io.get(c);
        io.seekp(damagedAt);
        io.put(char(c ^ 0x20));
    }
    Open();
    Folder("bank")->SetScopeKey(CopyScope(*scope));
    EXPECT_EQ(Content("bank\\c.bin"), body);
    TMyMemoryStream m;
    EXPECT_EQ(IdOf([&] { doc_->_FindFile("bank\\a.bin", false)->DecompressTo(m); }),
              "TFileEntry.ChkIntegrityErrors");
    // With the checksum not checked, the chunk's authentication finds it, and
    // the four sound chunks before it are not passed on either.
    doc_->SetIntegrityCheck(false);
    try {
        doc_->_FindFile("bank\\a.bin", false)->DecompressTo(m);
        ADD_FAILURE() << "damage not found";
    } catch (const EMyLocaleException &err) {
        EXPECT_STREQ(err.Id(), "TQbxCrypto.DamagedStream");
        EXPECT_NE(std::string(err.Parameters()).find("FileName = a.bin"), std::string::npos);
    }
    EXPECT_EQ(m.GetSize(), 0);
    // An export opens in one pass, into a file that replaces its target only
    // when complete: the damage leaves no new file and an old one unchanged.
    const std::string fresh = Path("fresh.bin"), old = Path("old.bin");
    WriteAll(old, "the earlier export");
    for (const std::string &target : {fresh, old})
        EXPECT_EQ(IdOf([&] { doc_->_FindFile("bank\\a.bin", false)->ExportTo(target.c_str()); }),
                  "TQbxCrypto.DamagedStream")
            << target;
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(ReadAll(old), "the earlier export");
    for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "doc.qmf" || name == "old.bin") << "left behind: " << name;
    }
    // The sound file exports whole the same way (zlib inside: opened as before).
    EXPECT_EQ(doc_->_FindFile("bank\\c.bin", false)->ExportTo(fresh.c_str()), int32_t(body.size()));
    EXPECT_EQ(ReadAll(fresh), body);
    // With the checksum checked, the damage is found by it, after the chunks
    // before it were opened into the new file: that file goes too.
    doc_->SetIntegrityCheck(true);
    std::filesystem::remove(fresh);
    for (const std::string &target : {fresh, old})
        EXPECT_EQ(IdOf([&] { doc_->_FindFile("bank\\a.bin", false)->ExportTo(target.c_str()); }),
                  "TFileEntry.ChkIntegrityErrors")
            << target;
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(ReadAll(old), "the earlier export");
    doc_->SetIntegrityCheck(false);
    // Another key for the branch: the sound file does not open either.
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    doc_->SetIntegrityCheck(true);
    EXPECT_EQ(IdOf([&] { doc_->_FindFile("bank\\c.bin", false)->DecompressTo(m); }),
              "TQbxCrypto.DamagedStream");
    EXPECT_EQ(m.GetSize(), 0);
}

// A source that ends early, or raises, while a stored file is sealed straight
// into its chain (no temporary file): an error, and no content that passes for
// the whole, before or after a save and reopen; the stored form of a plain
// document behaves the same.
TEST_F(SealedDocTest, ASourceThatBreaksOffWhileSealedStoresNothing) {
    struct TBreaking : TMyMemoryStream {
        int failAt;
        bool raise;
        int _read(void *buffer, int length) override {
            const int pos = GetPosition();
            if (raise && pos + length > failAt)
                throw EMyLocaleException("Test.SourceBroken", "source broken", "_read", nullptr,
                                         nullptr);
            if (pos >= failAt) return 0;
            return TMyMemoryStream::_read(buffer, std::min(length, failAt - pos));
        }
    };
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    const auto scope = CopyScope(*Folder("bank")->GetScopeKey());
    const std::string content = Mixed(40 * kChunkSize + 3, 8); // more than a batch of chunks
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "raises" : "short read");
        TFileEntry *f = Add("bank\\big.bin", "earlier content", -1, true);
        TBreaking source;
        source.failAt = 33 * kChunkSize + 11;
        source.raise = raise;
        Load(source, content);
        const std::string id = IdOf([&] { f->StoreFrom(source); });
        EXPECT_EQ(id, raise ? "Test.SourceBroken" : "TMyStream.ReadErr");
        // As a plain stored file: the earlier content is gone, no new one is there.
        EXPECT_EQ(f->GetStreamID(), -1);
        TMyMemoryStream m;
        EXPECT_LE(f->DecompressTo(m), 0); // no content: empty
        EXPECT_EQ(m.GetSize(), 0);
        Close();
        Open();
        Folder("bank")->SetScopeKey(CopyScope(*scope));
        f = doc_->_FindFile("bank\\big.bin", false);
        ASSERT_NE(f, nullptr);
        m.SetSize(0);
        EXPECT_LE(f->DecompressTo(m), 0); // no content: empty
        EXPECT_EQ(m.GetSize(), 0);
        // The file takes whole content again.
        Add("bank\\big.bin", content, -1, true);
        EXPECT_EQ(Content("bank\\big.bin"), content);
    }
}

TEST_F(SealedDocTest, SealedContentIsBoundToItsChain) {
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    TFileEntry *a = Add("bank\\a.txt", "first secret", -1, true);
    TFileEntry *b = Add("bank\\b.txt", "other secret", -1, true);
    // b's sealed bytes stored as a's content (as a changed record would point
    // a at them): they open only where they were sealed.
    TMyMemoryStream stolen;
    ASSERT_TRUE(doc_->GetStorage().ReadStream(b->GetStreamID(), stolen));
    stolen.seek(0, 0);
    a->StoreStream(stolen);
    a = doc_->_FindFile("bank\\a.txt", false);
    TMyMemoryStream m;
    EXPECT_EQ(IdOf([&] { a->DecompressTo(m); }), "TQbxCrypto.DamagedStream");
    EXPECT_EQ(m.GetSize(), 0);
    EXPECT_EQ(Content("bank\\b.txt"), "other secret");
}

TEST_F(SealedDocTest, NoKeyNoStore) {
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    Add("plain.txt", "open", 0, false); // no encrypted scope above it
    TFileEntry *g = Add("bank\\g.txt", "secret", -1, true);
    const int32_t stored = g->GetStreamID();
    Folder("bank")->SetScopeKey(nullptr);
    TMyMemoryStream m;
    Load(m, "more secret");
    EXPECT_EQ(IdOf([&] { g->StoreFrom(m); }), "TFileEntry.NoContentKey");
    EXPECT_EQ(g->GetStreamID(), stored); // the content it had stays
    doc_->update();
    EXPECT_EQ(ReadAll(path_).find("more secret"), std::string::npos);
}

// Over the border of an encrypted branch a copy and a move store the content
// anew where it lands (sealed with the branch's key, or opened); a move keeps
// the entries themselves. Inside one scope, and a branch with its own key,
// nothing is stored anew.
TEST_F(SealedDocTest, MovesAndCopiesOverTheBorderStoreTheContentAnew) {
    ASSERT_NE(doc_->_FindFolder("bank", true), nullptr);
    ASSERT_NE(doc_->_FindFolder("open", true), nullptr);
    Folder("bank")->SetScopeKey(MakeScope("pw"));
    TFileEntry *inside = Add("bank\\in.txt", "inside secret", 255, true);
    TFileEntry *outside = Add("open\\out.txt", "outside text", 0, false);
    // Copies are stored anew where they land.
    Folder("bank")->CopyTo(inside, Folder("open"), -1, 0, nullptr);
    Folder("open")->CopyTo(outside, Folder("bank"), -1, 0, nullptr);
    EXPECT_NE(doc_->_FindFile("open\\in.txt", false)->GetPackMethod(), kSealedPackMethod);
    EXPECT_EQ(doc_->_FindFile("bank\\out.txt", false)->GetPackMethod(), kSealedPackMethod);
    EXPECT_EQ(Content("open\\in.txt"), "inside secret");
    EXPECT_EQ(Content("bank\\out.txt"), "outside text");
    // Moves too, and the moved entries are the same objects; the sealed one
    // comes out in the form it had inside the seal.
    ASSERT_NE(doc_->_FindFolder("open\\moved", true), nullptr);
    ASSERT_NE(doc_->_FindFolder("bank\\moved", true), nullptr);
    const int32_t insideChain = inside->GetStreamID(), outsideChain = outside->GetStreamID();
    EXPECT_EQ(Folder("bank")->MoveTo(inside, Folder("open\\moved"), -1, 0, nullptr), inside);
    EXPECT_EQ(Folder("open")->MoveTo(outside, Folder("bank\\moved"), -1, 0, nullptr), outside);
    EXPECT_EQ(inside->GetPackMethod(), 255);
    EXPECT_EQ(outside->GetPackMethod(), kSealedPackMethod);
    EXPECT_NE(inside->GetStreamID(), insideChain);
    EXPECT_NE(outside->GetStreamID(), outsideChain);
    EXPECT_EQ(Content("open\\moved\\in.txt"), "inside secret");
    EXPECT_EQ(Content("bank\\moved\\out.txt"), "outside text");
    // Inside one scope, and a branch with its own key, move freely.
    ASSERT_NE(doc_->_FindFolder("bank\\sub", true), nullptr);
    const int32_t chain = outside->GetStreamID();
    EXPECT_EQ(Folder("bank\\moved")->MoveTo(outside, Folder("bank\\sub"), -1, 0, nullptr),
              outside);
    EXPECT_EQ(outside->GetStreamID(), chain);
    EXPECT_EQ(Content("bank\\sub\\out.txt"), "outside text");
    EXPECT_NE(doc_->GetRoot().MoveTo(Folder("bank"), Folder("open"), -1, 0, nullptr), nullptr);
    EXPECT_EQ(outside->GetStreamID(), chain);
    EXPECT_EQ(Content("open\\bank\\sub\\out.txt"), "outside text");
}

// The root's key is the document's, which only the document sets: a branch
// key there would make a document that says it is plain seal its contents.
TEST_F(SealedDocTest, TheRootTakesNoBranchKey) {
    EXPECT_THROW(doc_->GetRoot().SetScopeKey(MakeScope("pw")), EMyInternalError);
    EXPECT_FALSE(doc_->IsEncrypted());
}

TEST_F(SealedDocTest, AReservedIdNamesTheNewChainAndIsNeverHandedOut) {
    TLinearStorage &store = doc_->GetStorage();
    // Idle space first, so that the new chain starts in a block that had an id.
    Add("x.bin", Mixed(10000, 9), -1, false);
    doc_->update();
    ASSERT_TRUE(doc_->GetRoot().DeleteFile(0));
    doc_->update();
    const int32_t id = store.ReserveID();
    EXPECT_FALSE(store.IsStreamStart(id));
    TMyMemoryStream m;
    Load(m, Mixed(30000, 10));
    EXPECT_EQ(store.WriteStreamAs(id, m, -1), id);
    EXPECT_TRUE(store.IsStreamStart(id));
    TMyMemoryStream back;
    ASSERT_TRUE(store.ReadStream(id, back));
    EXPECT_EQ(Text(back), Mixed(30000, 10));
    EXPECT_EQ(store.GetStreamLength(id), 30000);
    // Used up: writing with it again is a fault of the caller.
    Load(m, "x");
    EXPECT_THROW(store.WriteStreamAs(id, m, -1), EMyInternalError);
}

} // namespace
