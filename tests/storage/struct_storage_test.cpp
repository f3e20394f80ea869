// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "doc_fixture.h"
#include "file_stream.h"
#include "tree_fixture.h"

namespace {

using Doc = TStructStorageDocument;

// A new document is on disk as soon as it is opened: header, then an empty FAT.
TEST_F(DocTest, EmptyFileOpensAsNewWithHeaderAndFatOnDisk) {
    std::string p = NewDocFile();
    std::string opened;
    {
        Doc doc(p.c_str(), false, nullptr);
        // Read while the document is still open and before any update(), so this snapshot shows
        // what opening alone wrote.
        opened = ReadAll(p);
        EXPECT_EQ(doc.GetRoot().GetFolderCount(), 0);
        EXPECT_FALSE(doc.IsModified());
        doc.update();
    }
    // Both states must hold the same layout: the one opening wrote and the one left after update()
    // and close.
    for (const std::string &bytes : {opened, ReadAll(p)}) {
        ASSERT_GT(bytes.size(), 128u);
        // The four bytes are 20010101 (0x01315475) in little-endian order, the id that the
        // wrong-header test sees reported as WantedDocID.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x75\x54\x31\x01", 4));
        EXPECT_EQ(bytes[4], 1);
        EXPECT_EQ(LE32(bytes, 5), 128);                    // BaseOffset
        EXPECT_EQ(LE32(bytes, 13), int32_t(bytes.size())); // FatEnd = end of file
        // The inner read fetches FatStart from offset 9 and the outer one uses it as a position,
        // so this checks that the FAT begins with its mark. The next line finds the same mark in
        // the last four bytes of the file.
        EXPECT_EQ(LE32(bytes, LE32(bytes, 9)), 20010208);  // first mark
        EXPECT_EQ(LE32(bytes, int(bytes.size()) - 4), 20010208);
    }
    // Held to 128 for the first snapshot alone; the loop leaves FatStart of the later one open,
    // because a save may place the FAT elsewhere.
    EXPECT_EQ(LE32(opened, 9), 128); // FatStart right after the header
    Doc again(p.c_str(), true, nullptr);
    EXPECT_EQ(again.GetRoot().GetFolderCount(), 0);
}

// Builds a tree in which each counter gets a known value, then reads the header by raw offset. A
// field that moves or changes width fails here even if writer and reader still agree with each
// other.
TEST_F(DocTest, HeaderFieldsAreByteExact) {
    std::string p = NewDocFile();
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.SetDefPackMethod(-1);
        doc.SetDefPackLevel(9);
        TFolderEntry *a = doc._FindFolder("a", true);
        doc._FindFolder("a\\b", true)->MarkRemoved();
        a->NewFile("f1");
        a->NewFile("f2")->MarkRemoved();
        doc.GetRoot().NewFile("top");
        TFolderEntry *gone = doc.GetRoot().NewFolder("gone");
        gone->NewFile("inside");
        // "inside" is never marked itself. Marking its folder must be enough to count it as
        // removed, which makes the removed files two: f2 and inside.
        gone->MarkRemoved();
        doc.update();
    }
    std::string h = ReadAll(p);
    EXPECT_EQ(LE32(h, 17), -1); // DefPackMethod
    EXPECT_EQ(LE32(h, 21), 9);  // DefPackLevel
    EXPECT_EQ(LE32(h, 25), 0);  // PwdHash
    EXPECT_EQ(h[29], 0);        // Locked
    EXPECT_EQ(LE32(h, 30), 0);  // LockPwdHash
    EXPECT_EQ(LE32(h, 34), 0);  // BlockCount: no content, FAT not counted
    EXPECT_EQ(LE32(h, 46), 3);  // folders a, a\b.~.1, gone.~.1
    EXPECT_EQ(LE32(h, 50), 4);  // files f1, f2.~.1, top, inside
    EXPECT_EQ(LE32(h, 54), 2);  // removed folders
    EXPECT_EQ(LE32(h, 58), 2);  // f2 marked, inside by its folder
    // 62 + 66 = 128, so this covers the rest of the header up to BaseOffset; unused bytes must be
    // written as zeros.
    EXPECT_EQ(h.substr(62, 66), std::string(66, '\0'));
}

TEST_F(DocTest, SmallFileOpensAsNewEvenWithAValidHeader) {
    std::string p = NewDocFile();
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.GetRoot().NewFolder("gone");
        doc.update();
    }
    // Keeps the header alone. Its FAT fields still describe a table behind byte 128, but that
    // table is gone, so the open has to ignore them and start anew, without the folder "gone".
    WriteAll(p, ReadAll(p).substr(0, 128));
    {
        Doc doc(p.c_str(), false, nullptr);
        EXPECT_EQ(doc.GetRoot().GetFolderCount(), 0);
    }
    const std::string bytes = ReadAll(p);
    EXPECT_EQ(LE32(bytes, 9), 128);
    EXPECT_EQ(LE32(bytes, 13), int32_t(bytes.size()));
}

TEST_F(DocTest, WrongHeaderIdIsRefused) {
    std::string p = Path("notes.txt");
    // 300 bytes is more than a bare header, so the file cannot pass as new and its id is checked.
    // Four 'x' bytes (0x78 each) read as 0x78787878 = 2021161080, the DocHeaderID expected below.
    WriteAll(p, std::string(300, 'x'));
    try {
        Doc doc(p.c_str(), false, nullptr);
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "TQbxDocHeader.WrongDocHeader");
        EXPECT_STREQ(e.Message(), "Invalid identifier found in document header !");
        EXPECT_STREQ(e.Where(), "TQbxDocHeader::_LoadFromStream()");
        EXPECT_EQ(std::string(e.Parameters()),
                  "DocHeaderID = 2021161080\nWantedDocID = 20010101\nQbxFile = " + p);
    }
    // The open asked for write access, so this proves that the id is checked before anything is
    // written.
    EXPECT_EQ(ReadAll(p), std::string(300, 'x'));
}

// Saves an unchanged tree again. Equal file size and equal FatStart show that repeated saves do
// not make the file creep upwards; the bytes themselves are not compared.
TEST_F(DocTest, SavingTwiceKeepsFatOffsetAndLength) {
    std::string p = NewDocFile();
    Doc doc(p.c_str(), false, nullptr);
    doc.SetBuffered(true);
    doc.GetRoot().NewFolder("x")->SetHint("hint");
    doc.update();
    std::string first = ReadAll(p);
    doc.update();
    std::string second = ReadAll(p);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(LE32(first, 9), LE32(second, 9));
}

TEST_F(DocTest, ContentAfterSaveGoesBehindTheFatWhichThenBecomesIdle) {
    std::string p = NewDocFile();
    Doc doc(p.c_str(), false, nullptr);
    doc.SetDefPackMethod(-1);
    doc.SetBuffered(true);
    doc.update();
    // Copied before the next save, since update() changes the header these values come from.
    int32_t fatStart = doc.Header().FatStart;
    int32_t fatSize = doc.Header().FatEnd - fatStart;
    TFileEntry *f = doc.GetRoot().NewFile("a.txt");
    TMyMemoryStream src;
    src.write("0123456789", 10);
    src.seek(0, 0);
    f->StoreFrom(src);
    // The saved FAT is still the valid one on disk, so new content must go behind it and not over
    // it. With FatStart 128 and a FAT of 200 bytes, the content would start at 328.
    EXPECT_EQ(doc.GetStorage().EntryByID(f->GetStreamID())->StartOffset, fatStart + fatSize);
    doc.update();
    // The next save puts its FAT behind the ten content bytes, and the old FAT's space turns into
    // a gap of fatSize bytes. In the example above: gap 128 to 328, content 328 to 338, new FAT at
    // 338. The live storage and the header must report the same gap.
    EXPECT_EQ(doc.GetFragmentSize(), fatSize);
    EXPECT_EQ(doc.Header().FragmentSize, fatSize);
    EXPECT_EQ(doc.Header().FatStart, fatStart + fatSize + 10);
}

TEST_F(DocTest, WrittenTreeComesBackWhole) {
    std::string p = NewDocFile();
    TFileTime created = 0, modified = 0;
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.SetDefPackMethod(-1);
        // With true as second argument the lookup creates what it does not find, here the whole
        // chain Notes, Deep and er.
        TFolderEntry *notes = doc._FindFolder("Notes\\Deep\\er", true);
        notes->SetHint("caption \xc3\xa9");
        notes->SetAttr(0x108);
        notes->SetAppAttr(-7);
        notes->ExtraAdd(5);
        notes->ExtraAdd(-1);
        // Inserting at 0 moves the earlier values back: 5, -1 becomes 42, 5, -1, the order checked
        // after reopening.
        notes->ExtraInsert(0, 42);
        TFileEntry *f = doc._FindFile("Notes\\file.bin", true);
        TMyMemoryStream src;
        src.write("payload", 7);
        src.seek(0, 0);
        f->StoreFrom(src);
        f->SetHint("a file");
        // Taken after the content and the hint are set, so that these are the final times. There
        // is no update() in this block: closing the document must be enough to keep the tree.
        created = f->GetCreateTime();
        modified = f->GetModifyTime();
    }
    Doc doc(p.c_str(), false, nullptr);
    // Lookup ignores case, a leading backslash and repeated trailing ones. The entry keeps the
    // spelling it was created with, as the name check shows.
    TFolderEntry *notes = doc._FindFolder("\\notes\\DEEP\\er\\\\", false);
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->GetName(), "er");
    EXPECT_STREQ(notes->GetHint(), "caption \xc3\xa9");
    EXPECT_EQ(notes->GetAttr(), 0x108);
    EXPECT_EQ(notes->GetAppAttr(), -7);
    ASSERT_EQ(notes->ExtraCount(), 3);
    EXPECT_EQ(notes->ExtraGet(0), 42);
    EXPECT_EQ(notes->ExtraGet(1), 5);
    EXPECT_EQ(notes->ExtraGet(2), -1);
    TFileEntry *f = doc._FindFile("NOTES\\FILE.BIN", false);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetHint(), "a file");
    EXPECT_EQ(f->GetCreateTime(), created);
    EXPECT_EQ(f->GetModifyTime(), modified);
    EXPECT_EQ(f->GetUnpackedSize(), 7);
    EXPECT_EQ(f->GetPackMethod(), -1);
    TMyMemoryStream out;
    EXPECT_EQ(f->DecompressTo(out), 7);
    EXPECT_EQ(std::string(out.Memory(), 7), "payload");
    EXPECT_TRUE(doc.PathExists("notes\\deep"));
    EXPECT_TRUE(doc.PathExists("\\"));
    EXPECT_FALSE(doc.PathExists("notes\\nothing"));
    // The path ends in a backslash, so no file name is left. The result is null although the
    // folder exists.
    EXPECT_EQ(doc._FindFile("notes\\", false), nullptr);
}

TEST_F(DocTest, ReadOnlyDocumentKeepsDefaultsAndRefusesChanges) {
    std::string p = NewDocFile();
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.SetDefPackMethod(255);
        doc.SetDefPackLevel(2);
        doc.GetRoot().NewFolder("x");
    }
    std::string before = ReadAll(p);
    Doc doc(p.c_str(), true, nullptr);
    // The previous block set 255 and 2, yet a read-only document reports 0 and 6: it does not take
    // over the pack settings of the file.
    EXPECT_EQ(doc.GetDefPackMethod(), 0);
    EXPECT_EQ(doc.GetDefPackLevel(), 6);
    // Two guards are at work: settings are refused by the storage, changes to the tree by the
    // entry, and each raises its own id.
    EXPECT_EQ(RaisedId([&] { doc.SetDefPackLevel(3); }), "TStructStorage.ReadOnlyQBXFile");
    EXPECT_EQ(RaisedId([&] { doc.GetRoot().NewFolder("y"); }), "_TEntryBase.ReadOnlyQBXFile");
    EXPECT_EQ(RaisedId([&] { doc._FindFolder("x", false)->SetHint("h"); }),
              "_TEntryBase.ReadOnlyQBXFile");
    // On a read-only document update() raises nothing and writes nothing.
    doc.update();
    EXPECT_EQ(ReadAll(p), before);
}

TEST_F(DocTest, SettingsAcceptOnlyKnownValues) {
    std::string p = NewDocFile();
    Doc doc(p.c_str(), false, nullptr);
    // False means that nothing changed, whether the value is unknown, as here, or equal to the
    // current one, as in the next line.
    EXPECT_FALSE(doc.SetDefPackMethod(7));
    EXPECT_FALSE(doc.SetDefPackMethod(0)); // unchanged
    EXPECT_TRUE(doc.SetDefPackMethod(255));
    // A level above 9 is cut to 9 before it is compared with the current one. So 42 counts as a
    // change, while the later 12 also becomes 9 and returns false.
    EXPECT_TRUE(doc.SetDefPackLevel(42));
    EXPECT_EQ(doc.GetDefPackLevel(), 9);
    EXPECT_FALSE(doc.SetDefPackLevel(12));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocTest, OpeningADocumentTwiceForWritingIsRefused) {
    std::string p = NewDocFile();
    Doc first(p.c_str(), false, nullptr);
    // The first document stays open to the end of the test. The id comes from the file stream, so
    // the second open fails before any document data is read; a reader is refused just like a
    // writer.
    EXPECT_EQ(RaisedId([&] { Doc second(p.c_str(), false, nullptr); }), "TMyFileStream.FileLocked");
    EXPECT_EQ(RaisedId([&] { Doc reader(p.c_str(), true, nullptr); }), "TMyFileStream.FileLocked");
}

TEST_F(DocTest, DocumentWithPasswordNeedsTheCallback) {
    std::string p = NewDocFile();
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.SetPasswd("secret");
        doc.update();
    }
    // With no callback there is nobody to ask, and the open fails with the same id as a wrong
    // password, also when read-only.
    EXPECT_EQ(RaisedId([&] { Doc doc(p.c_str(), true, nullptr); }),
              "TQbxDocHeader.IncorrectPasswd");
}

// --- damaged files ---------------------------------------------------------

// A saved document with some content, as bytes.
std::string MakeSample(const std::string &p) {
    {
        TStructStorageDocument doc(p.c_str(), false, nullptr);
        doc.SetDefPackMethod(-1);
        doc.SetBuffered(true);
        for (int i = 0; i < 3; ++i) {
            TFileEntry *f = doc._FindFile(("dir\\f" + std::to_string(i)).c_str(), true);
            TMyMemoryStream src;
            // The files get 100, 101 and 102 bytes of 'a', 'b' and 'c'. Later tests rely on these
            // lengths: f1 must unpack to 101 bytes and f2 to 102.
            std::string data(100 + size_t(i), char('a' + i));
            src.write(data.data(), int(data.size()));
            src.seek(0, 0);
            f->StoreFrom(src);
        }
        doc.update();
    }
    return DocTest::ReadAll(p);
}

// Writes v in little-endian order, the counterpart of LE32. The cast to unsigned keeps the shifts
// well defined for negative values: -1 becomes four 0xff bytes.
void Put32(std::string &bytes, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
}

// Each case changes one thing in a copy of a good document and names the id of the check that must
// catch it. The open is for writing, so the test also proves that a refused file is not touched.
TEST_F(DocTest, DamagedFilesGiveErrorsAndStayUnchanged) {
    std::string p = NewDocFile();
    const std::string good = MakeSample(p);
    const int32_t fatStart = LE32(good, 9);
    const int32_t fatEnd = LE32(good, 13);
    // Base for the offsets below: the block count is at index + 5, and the block records of 26
    // bytes each start at index + 9.
    const size_t index = size_t(fatStart) + 4; // the block index record
    struct Case {
        const char *name;
        std::function<std::string(std::string)> damage;
        const char *id;
    };
    const Case cases[] = {
        {"truncated FAT", [&](std::string b) { return b.substr(0, size_t(fatEnd) - 10); },
         "TStructStorage.FATOutOfFile"},
        {"FAT past the end",
         [&](std::string b) {
             Put32(b, 13, fatEnd + 1000);
             return b;
         },
         "TStructStorage.FATOutOfFile"},
        {"FAT end before start",
         [&](std::string b) {
             // Both offsets still lie inside the file; what must be noticed is that the FAT would
             // have a negative length.
             Put32(b, 13, fatStart - 1);
             return b;
         },
         "TStructStorage.FATOutOfFile"},
        {"later header version",
         [&](std::string b) {
             // Byte 4 is the version, 1 in a plain document. 3 is newer than the reader knows; the
             // 2 of the next case is known but calls for a header this file does not have.
             b[4] = 3;
             return b;
         },
         "MyStructStorage.MeetLaterVerStream"},
        {"encrypted version on a plain header",
         [&](std::string b) {
             b[4] = 2;
             return b;
         },
         "TStructStorage.DamagedEncryptedHeader"},
        {"huge block count",
         [&](std::string b) {
             // 0x10000000 records of 26 bytes would take 6979321856 bytes, more than 32 bits can
             // hold. The count must be rejected before it is used for a size or a loop.
             Put32(b, index + 5, 0x10000000);
             return b;
         },
         "TLinearStorage.DamagedIndex"},
        {"block past the data",
         [&](std::string b) {
             // Changes the start offset, at + 6 in the record, of the third block (26 * 2 skips
             // two), so that it points behind the end of the FAT.
             Put32(b, index + 9 + 26 * 2 + 6, fatEnd + 50);
             return b;
         },
         "TLinearStorage.DamagedIndex"},
        {"looping chain",
         [&](std::string b) {
             // the first used block links to itself: next = own id and prev = own id
             size_t e = index + 9;
             // A zero at + 1 marks a block in use. The walk ends because the sample stores three
             // files and so has such a block.
             while (b[e + 1] != 0)
                 e += 26;
             int32_t id = LE32(b, e + 14);
             // The block's id is at + 14 and its two links are at + 18 and + 10. With both set to
             // the block itself they agree with each other, so comparing neighbours finds nothing
             // wrong, yet a reader that just follows them would never finish.
             Put32(b, e + 18, id);
             Put32(b, e + 10, id);
             return b;
         },
         "TStructStorage.BadStreamLink"},
        {"huge text length",
         [&](std::string b) {
             // root record: mark, index, mark, then version 1, version 1, key, length
             size_t root = index + 9 + 26 * size_t(LE32(b, index + 5)) + 4;
             // 0x7ffffff0 is positive as a signed number, so a test for negative lengths does not
             // catch it, and adding 16 or more to it overflows. It has to be compared with the
             // bytes that are left.
             Put32(b, root + 3, 0x7ffffff0);
             return b;
         },
         "TMyString.BadStringRecord"},
        {"huge subfolder count",
         [&](std::string b) {
             size_t root = index + 9 + 26 * size_t(LE32(b, index + 5)) + 4;
             size_t after = root + 2;                 // versions
             // A text record is one key byte, a four-byte length and the text, hence 5 + length:
             // ten bytes for "_root". The hint after it is skipped the same way.
             after += 5 + size_t(LE32(b, after + 1)); // name "_root"
             after += 5 + size_t(LE32(b, after + 1)); // hint
             after += 4 + 4 + 8 + 8;
             // The extras are a count followed by four bytes each, so an empty list still takes
             // four bytes.
             after += 4 + 4 * size_t(LE32(b, after)); // extras
             after += 4;                              // password hash
             Put32(b, after, 0x01000000);
             return b;
         },
         "MyStructStorage.DamagedRecord"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = c.damage(good);
        WriteAll(p, bad);
        EXPECT_EQ(RaisedId([&] { TStructStorageDocument doc(p.c_str(), false, nullptr); }), c.id);
        // Read after the failed open has closed the file again, so a write during clean-up would
        // show up too.
        EXPECT_EQ(ReadAll(p), bad) << "file changed";
    }
}

// A header that records no FAT in front of more bytes is damage: a writable
// open refuses it and leaves every byte, also for a small outside file.
TEST_F(DocTest, HeaderWithoutFatIsRefusedWhenTheFileHasMore) {
    std::string p = NewDocFile();
    std::string bytes = MakeSample(p);
    Put32(bytes, 9, -1);
    Put32(bytes, 13, -1);
    // Without a valid id, but longer than a bare header, so it must be refused as foreign and not
    // taken for a new document.
    const std::string zeros(300, '\0');
    for (const std::string &content : {bytes, zeros}) {
        WriteAll(p, content);
        try {
            TStructStorageDocument doc(p.c_str(), false, nullptr);
            ADD_FAILURE() << "opened";
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), content == zeros ? "TQbxDocHeader.WrongDocHeader"
                                                  : "TStructStorage.FATMissing");
            if (content != zeros) {
                EXPECT_STREQ(e.Message(), "The document header records no file allocation table !");
                EXPECT_EQ(std::string(e.Parameters()),
                          "FatStart = -1\nFatEnd = -1\nFileSize = " + std::to_string(bytes.size()) +
                              "\nQbxFile = " + p);
            }
        }
        EXPECT_EQ(ReadAll(p), content);
    }
    // Read-only, nothing is written anyway: it opens empty as before.
    WriteAll(p, bytes);
    // The sample does hold the folder "dir"; without a FAT the reader cannot know of it and shows
    // an empty root.
    TStructStorageDocument doc(p.c_str(), true, nullptr);
    EXPECT_EQ(doc.GetRoot().GetFolderCount(), 0);
    EXPECT_EQ(ReadAll(p), bytes);
}

// A file stream that fails writes or growth on request.
class FlakyStream : public TMyFileStream {
  public:
    using TMyFileStream::TMyFileStream;
    int failWriteAfter = -1; // bytes that may still be written; -1 = no limit
    bool refuseGrow = false;
    int _write(const void *b, int n) override {
        if (failWriteAfter >= 0) {
            // The budget runs across calls. With 10 left, a write of 16 stores 10 bytes and
            // returns 10, and the next one returns 0, so the caller meets a short write first and
            // then a full stop.
            int ok = std::min(n, failWriteAfter);
            failWriteAfter -= ok;
            return ok ? TMyFileStream::_write(b, ok) : 0;
        }
        return TMyFileStream::_write(b, n);
    }
    int _SetSize(int size) override {
        // Refuses growth but still lets the file shrink or keep its size.
        if (refuseGrow && size > GetSize()) return -1;
        return TMyFileStream::_SetSize(size);
    }
};

// Runs the storage on a FlakyStream, so that a test can make the disk fail in the middle of an
// operation.
class FlakyDoc : public TStructStorage {
  public:
    FlakyStream *file;
    explicit FlakyDoc(const std::string &p)
        : TStructStorage(
              new FlakyStream(p.c_str(), TMyFileStream::OpenRead | TMyFileStream::OpenWrite), false,
              nullptr, p.c_str()) {
        file = static_cast<FlakyStream *>(Stream);
        // Loading happens with the stream's default of no limits; the tests set their faults on
        // file afterwards, so the open itself succeeds.
        Load();
    }
    // This body runs before the base destructor, which therefore must not use the stream any more.
    // Changes that should last need an update() before the object goes.
    ~FlakyDoc() override { delete file; }
};

TEST_F(DocTest, FailedSaveKeepsTheLastSavedStateOnDisk) {
    // -2 stands for a disk that cannot grow; the other values are the number of bytes that may
    // still be written. Adding 2 gives each round its own file name, from f0 to f100002.
    for (int failAt : {-2, 0, 10, 200, 5000, 100000}) {
        SCOPED_TRACE(failAt);
        std::string p = NewDocFile("f" + std::to_string(failAt + 2) + ".qmf");
        MakeSample(p);
        {
            FlakyDoc doc(p);
            doc.SetBuffered(true);
            // Fifty more folders make the new FAT clearly larger than the saved one, so the save
            // needs more room in the file.
            for (int i = 0; i < 50; ++i)
                doc._FindFolder(("more\\n" + std::to_string(i)).c_str(), true);
            if (failAt == -2)
                doc.file->refuseGrow = true;
            else
                doc.file->failWriteAfter = failAt;
            std::string id = RaisedId([&] { doc.update(); });
            if (failAt >= 5000) {
                // Enough room, or the failure came after the header naming the
                // new state reached the disk (moving the FAT down from its
                // shadow copy): the save went through.
                EXPECT_EQ(id, "");
                EXPECT_FALSE(doc.IsModified());
                doc.file->failWriteAfter = -1;
                doc._FindFolder("after", true);
                doc.update();
            } else {
                EXPECT_NE(id, "");
                // A failed save must leave the document marked as changed, because the retry below
                // has to write these changes.
                EXPECT_TRUE(doc.IsModified());
                EXPECT_EQ(doc.GetStorage().EntryByID(0) != nullptr, true);
                // The index still describes the file: a later save works.
                doc.file->refuseGrow = false;
                doc.file->failWriteAfter = -1;
                doc.update();
            }
        }
        TStructStorageDocument doc(p.c_str(), false, nullptr);
        // Holds for each round, whether the first save went through or the retry did: the old
        // files and the new folders are there.
        EXPECT_NE(doc._FindFile("dir\\f2", false), nullptr);
        EXPECT_NE(doc._FindFolder("more\\n49", false), nullptr);
        TMyMemoryStream out;
        EXPECT_EQ(doc._FindFile("dir\\f1", false)->DecompressTo(out), 101);
    }
}

TEST_F(DocTest, FailedSaveLeavesAReadableFile) {
    std::string p = NewDocFile();
    MakeSample(p);
    {
        FlakyDoc doc(p);
        doc.SetBuffered(true);
        for (int i = 0; i < 50; ++i)
            doc._FindFolder(("more\\n" + std::to_string(i)).c_str(), true);
        // The budget runs out early in the save, and nothing is retried. What is opened below is
        // the file exactly as the broken save left it, so the older state must still be reachable
        // through the header.
        doc.file->failWriteAfter = 30;
        EXPECT_NE(RaisedId([&] { doc.update(); }), "");
    } // closed without a later save
    TStructStorageDocument doc(p.c_str(), false, nullptr);
    EXPECT_NE(doc._FindFile("dir\\f0", false), nullptr);
    TMyMemoryStream out;
    EXPECT_EQ(doc._FindFile("dir\\f2", false)->DecompressTo(out), 102);
}

// An import that breaks off (a write error, a disk that cannot grow) leaves
// the tree as it was, the old file in place and nothing new, and the file at
// its saved size; the next save works and keeps all that.
TEST_F(DocTest, FailedImportLeavesTheTreeAndTheFileAsTheyWere) {
    const std::string outside = Path("in.bin");
    // Far more than the 4000 bytes the faulty cases may write, so the import breaks off in the
    // middle of the content.
    WriteAll(outside, std::string(300000, 'n'));
    const struct {
        const char *what;
        int failWriteAfter;
        bool refuseGrow;
        const char *path;
    } cases[] = {
        {"write error over an existing file", 4000, false, "notes\\a.txt"},
        {"full disk over an existing file", -1, true, "notes\\a.txt"},
        {"write error into folders it makes", 4000, false, "new\\deeper\\a.txt"},
        {"updated by time", 4000, false, "update"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = NewDocFile("imp" + std::to_string(n++) + ".qmf");
        {
            Doc doc(p.c_str(), false, nullptr);
            doc.SetBuffered(true);
            doc.SetDefPackMethod(-1);
            TFileEntry *a = doc._FindFile("notes\\a.txt", true);
            TMyMemoryStream old;
            old.write("old content", 11);
            old.seek(0, 0);
            a->StoreFrom(old);
            a->SetHint("the old one");
            doc.update();
        }
        const std::string saved = ReadAll(p);
        std::string before;
        {
            FlakyDoc doc(p);
            doc.SetBuffered(true);
            // Unpacked storage matters here: 300000 equal bytes would pack to very little and
            // might fit into the 4000 bytes, and then nothing would fail.
            doc.SetDefPackMethod(-1);
            // The description lists path, attributes, hint and size of each entry, so a leftover
            // folder such as "new" or a changed old entry shows as a difference.
            before = qmtest::DescribeTree(doc.GetRoot());
            doc.file->failWriteAfter = c.failWriteAfter;
            doc.file->refuseGrow = c.refuseGrow;
            // "update" is not a path but picks UpdateFileByTime, which is run on the existing
            // notes\a.txt.
            const bool update = std::string(c.path) == "update";
            EXPECT_NE("", RaisedId([&] {
                          if (update)
                              doc.UpdateFileByTime("notes\\a.txt", outside.c_str());
                          else
                              doc.ImportFile(c.path, outside.c_str());
                      }));
            EXPECT_EQ(before, qmtest::DescribeTree(doc.GetRoot()));
            // Checked before the next update(), so the failed import itself must have given back
            // the space it took.
            EXPECT_EQ(int64_t(saved.size()), int64_t(std::filesystem::file_size(p)));
            doc.file->failWriteAfter = -1;
            doc.file->refuseGrow = false;
            doc.update();
        }
        Doc reopened(p.c_str(), true, nullptr);
        EXPECT_EQ(before, qmtest::DescribeTree(reopened.GetRoot()));
        TMyMemoryStream out;
        // The tree description holds sizes but no content, so the old bytes are compared
        // separately.
        reopened._FindFile("notes\\a.txt", false)->DecompressTo(out);
        EXPECT_EQ("old content", std::string(out.Memory(), size_t(out.GetSize())));
    }
}

// Bytes past the saved FAT belong to nothing (an import cut off by a kill, a
// save killed after writing past the end): an open for writing cuts them off,
// a read-only open leaves the file alone.
TEST_F(DocTest, OpenForWritingCutsWhatLiesPastTheSavedFat) {
    const std::string p = NewDocFile();
    MakeSample(p);
    const std::string saved = ReadAll(p);
    WriteAll(p, saved + std::string(70000, 'g'));
    { Doc doc(p.c_str(), true, nullptr); }
    EXPECT_EQ(saved.size() + 70000, std::filesystem::file_size(p));
    {
        Doc doc(p.c_str(), false, nullptr);
        EXPECT_NE(doc._FindFile("dir\\f0", false), nullptr);
    }
    // Equal to the last byte: the open removed the 70000 extra bytes, and opening, looking up and
    // closing rewrote nothing else.
    EXPECT_EQ(saved, ReadAll(p));
}

// A crafted name holding a zero byte is not another entry's name: "evil\0x"
// is neither shown nor addressed as "evil", but keeps its zero as "%00".
TEST_F(DocTest, ANameHoldingAZeroByteIsNotCutThere) {
    const std::string p = NewDocFile();
    {
        Doc doc(p.c_str(), false, nullptr);
        doc.SetBuffered(true);
        doc._FindFolder("evil", true)->SetHint("the real one");
        doc._FindFolder("evilZx", true)->SetHint("the crafted one");
        doc.update();
    }
    // Names are stored scrambled with a key byte: find the record under any key.
    std::string bytes = ReadAll(p);
    // Has the same length as the crafted name "evil\0x", so the length stored in the record stays
    // right after the change.
    const std::string plain = "evilZx";
    int hits = 0;
    for (int key = 1; key < 256; ++key) {
        std::string record(1, char(key));
        // The length 6 in four little-endian bytes. The explicit count is needed because the
        // literal contains zeros, at which the string would otherwise end.
        record += std::string("\x06\0\0\0", 4);
        for (char c : plain)
            record += char((unsigned char)c ^ key);
        for (size_t at = bytes.find(record); at != std::string::npos;
             at = bytes.find(record, at + 1)) {
            // Skips the key byte and the length (5), then "evil" (4). Characters are stored XORed
            // with the key, so a stored byte equal to the key reads back as zero.
            bytes[at + 5 + 4] = char(key); // 'Z' becomes a zero byte
            ++hits;
        }
    }
    // Exactly one hit proves that the search found the name record and did not change other bytes
    // by chance.
    ASSERT_EQ(1, hits);
    WriteAll(p, bytes);

    Doc doc(p.c_str(), true, nullptr);
    ASSERT_EQ(2, doc.GetRoot().GetFolderCount());
    EXPECT_STREQ("evil", doc.GetRoot().FolderAt(0)->GetName());
    EXPECT_STREQ("evil%00x", doc.GetRoot().FolderAt(1)->GetName());
    EXPECT_STREQ("the real one", doc._FindFolder("evil", false)->GetHint());
    EXPECT_STREQ("the crafted one", doc._FindFolder("evil%00x", false)->GetHint());
}

TEST_F(DocTest, MoveAndCopyOfMissingEntriesOrTheRoot) {
    std::string p = NewDocFile();
    Doc doc(p.c_str(), false, nullptr);
    doc.GetRoot().NewFolder("a");
    // The root cannot be moved and is reported with the same id as a path that does not exist.
    EXPECT_EQ(RaisedId([&] { doc.move("\\", "a", 0, 0); }), "TStructStorage.MoveEntryNotExist");
    EXPECT_EQ(RaisedId([&] { doc.move("nothing", "a", 0, 0); }),
              "TStructStorage.MoveEntryNotExist");
    // Here the source exists and the target folder does not; the copy reports that with the same
    // kind of id.
    EXPECT_EQ(RaisedId([&] { doc.copy("a", "nowhere", 0, 0); }),
              "TStructStorage.CopyEntryNotExist");
    EXPECT_EQ(RaisedId([&] { doc.EnumEntries("zzz", nullptr, false, 0); }),
              "TStructStorage.EnumFolderNotExist");
}

} // namespace
