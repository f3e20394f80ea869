// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"

namespace {

// Fixture that gives every test a fresh document in doc_, opened without a password prompt and in
// buffered mode. Tests that check persistence call update(), drop doc_ and open path_ again; entry
// pointers taken before that must not be used after it.
class EntryTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        path_ = NewDocFile();
        doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), false, nullptr);
        doc_->SetBuffered(true);
    }
    void TearDown() override {
        // The document is closed before the base fixture's teardown, while its file is still in
        // use by nothing else.
        doc_.reset();
        DocTest::TearDown();
    }
    TFolderEntry &Root() { return doc_->GetRoot(); }

    std::string path_;
    std::unique_ptr<TStructStorageDocument> doc_;
};

TEST_F(EntryTest, RenameRulesInTheirOrder) {
    TFolderEntry *dir = Root().NewFolder("Dir");
    TFileEntry *file = Root().NewFile("File");
    struct Case {
        _TEntryBase *entry;
        const char *name;
        const char *id;
    };
    // Each row breaks one rule with the other conditions met where possible: the root is refused
    // even for the good name "x". Name clashes ignore case and cross the two lists, so a file
    // cannot take the name of a folder or the other way round.
    const Case cases[] = {
        {&Root(), "x", "_TEntryBase.RenameRootErr"},
        {file, nullptr, "_TEntryBase.RenameArgErr"},
        {file, "", "_TEntryBase.NoEntryNameErr"},
        {file, "dir", "_TEntryBase.EntryAlreadyExists"}, // a folder of that name
        {dir, "FILE", "_TEntryBase.EntryAlreadyExists"}, // a file of that name
        {file, "bad:name", "MyTools.BadFileNameErr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        try {
            c.entry->_SetName(c.name);
            ADD_FAILURE();
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), c.id);
            // The bad character row carries an identifier from MyTools, so the place and
            // parameters of _SetName are compared only for the rows whose identifier starts with
            // the 11 characters "_TEntryBase".
            if (strncmp(c.id, "_TEntryBase", 11) == 0) {
                EXPECT_STREQ(e.Where(), "_TEntryBase::_SetName()");
                // A null new name is reported as an empty one. The old name is read after the
                // failure, so this also shows that the refused rename left it alone.
                EXPECT_EQ(std::string(e.Parameters()), std::string("OldName = ") +
                                                           c.entry->GetName() +
                                                           "\nNewName = " + (c.name ? c.name : ""));
            }
        }
    }
    EXPECT_STREQ(file->GetName(), "File");
}

TEST_F(EntryTest, RenameKeepsCaseAndUpdatesLookup) {
    TFileEntry *file = Root().NewFile("Report");
    // A new name that differs only in case counts as success, yet the stored spelling stays
    // "Report".
    EXPECT_TRUE(file->_SetName("REPORT"));
    EXPECT_STREQ(file->GetName(), "Report");
    EXPECT_TRUE(file->_SetName("Summary"));
    // Lookups ignore case and give -1 when nothing matches. The old name must stop matching as
    // soon as the rename is done.
    EXPECT_EQ(Root().IndexOfFile("report"), -1);
    EXPECT_EQ(Root().IndexOfFile("SUMMARY"), 0);
    EXPECT_TRUE(doc_->IsModified());
}

// Narrow folders are searched in order, wide ones through a name index made on
// first use: both must find, rename and forget children alike, also after a reload.
TEST_F(EntryTest, LookupInNarrowAndWideFolders) {
    // Each folder gets this many files and as many subfolders, so the number in a child's name is
    // also its zero-based index in its own list.
    for (int children : {3, 15, 16, 40}) {
        SCOPED_TRACE(children);
        TFolderEntry *dir = Root().NewFolder(("dir" + std::to_string(children)).c_str());
        for (int i = 0; i < children; ++i) {
            dir->NewFile(("File " + std::to_string(i)).c_str());
            dir->NewFolder(("Sub " + std::to_string(i)).c_str());
        }
        const int last = children - 1;
        const std::string lastFile = "FILE " + std::to_string(last);
        EXPECT_EQ(dir->IndexOfFile(lastFile.c_str()), last);
        EXPECT_EQ(dir->IndexOfFolder(("sub " + std::to_string(last)).c_str()), last);
        EXPECT_EQ(dir->IndexOfFolder(lastFile.c_str()), -1); // a file, not a folder
        EXPECT_TRUE(dir->EntryExists("sub 0"));
        // A child added after the first search is found too.
        dir->NewFile("Late");
        // With 3 children the files hold indexes 0 to 2, so the late one gets index 3, the value
        // of children.
        EXPECT_EQ(dir->IndexOfFile("late"), children);
        ASSERT_TRUE(dir->FileAt(0)->_SetName("Renamed"));
        EXPECT_EQ(dir->IndexOfFile("file 0"), -1);
        EXPECT_EQ(dir->IndexOfFile("RENAMED"), 0);
        // Deleting the first subfolder moves the others down by one: "Sub 1" goes from index 1 to
        // 0. A name index that kept old positions would still answer 1.
        ASSERT_TRUE(dir->DeleteFolder(0));
        EXPECT_FALSE(dir->EntryExists("Sub 0"));
        EXPECT_EQ(dir->IndexOfFolder("sub 1"), 0);
    }
    // Changes reach the file through update(), and the old document is gone before the second one
    // opens the same path.
    doc_->update();
    doc_.reset();
    doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), true, nullptr);
    for (int children : {3, 40}) {
        TFolderEntry *dir =
            Root().GetFolderByName(("DIR" + std::to_string(children)).c_str(), false, nullptr);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->IndexOfFile("renamed"), 0);
        // Only a subfolder was deleted, so the file list kept its length and "Late" its index
        // through the reload.
        EXPECT_EQ(dir->IndexOfFile("late"), children);
        EXPECT_FALSE(dir->EntryExists("sub 0"));
    }
}

TEST_F(EntryTest, ChangesAreRefusedWhenReadOnlyOrLocked) {
    TFolderEntry *dir = Root().NewFolder("dir");
    TFileEntry *file = dir->NewFile("f");
    // The attribute makes this one file refuse its setters, while the folder around it still
    // accepts changes until the lock below.
    file->SetAttr(_TEntryBase::kAttrReadOnly);
    try {
        file->SetHint("x");
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "_TEntryBase.ReadOnlyQBXFile");
        EXPECT_STREQ(e.Message(), "Can not modify readonly qbx-file!");
        EXPECT_STREQ(e.Where(), "_TEntryBase::_CheckReadonly()");
    }
    EXPECT_STREQ(file->GetHint(), "");
    // Extras are outside the protocol.
    EXPECT_TRUE(file->ExtraAdd(3));

    // The lock covers the whole document: dir has no read-only attribute and is refused all the
    // same. The std::function vector lets lambdas of different types run through one loop with one
    // set of checks.
    doc_->lock("pw");
    for (auto change : std::vector<std::function<void()>>{
             [&] { dir->SetHint("x"); }, [&] { dir->NewFolder("y"); }, [&] { dir->_SetName("z"); },
             [&] { Root().MoveChild(dir, 0); }, [&] { dir->MarkRemoved(); }}) {
        try {
            change();
            ADD_FAILURE();
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), "_TEntryBase.LockedQBXFile");
            EXPECT_STREQ(e.Message(), "Can not modify locked qbx-file!");
            EXPECT_STREQ(e.Comments(), "The storage is locked with password.");
        }
    }
    EXPECT_STREQ(dir->GetName(), "dir");
}

TEST_F(EntryTest, SettersTouchModifyTimeButRenameDoesNot) {
    TFileEntry *file = Root().NewFile("f");
    // The value 1 lies far before any current time, so a setter that stamps the entry is seen as a
    // greater value without waiting for a clock to move.
    TFileTime old = 1;
    file->SetModifyTime(&old);
    file->_SetName("g");
    EXPECT_EQ(file->GetModifyTime(), 1u);
    file->SetAppAttr(9);
    EXPECT_GT(file->GetModifyTime(), 1u);
}

TEST_F(EntryTest, ExtrasOutOfRange) {
    TFileEntry *file = Root().NewFile("f");
    file->ExtraAdd(7);
    // Reading outside the list gives 0 and does not raise, so a missing extra and a stored zero
    // look the same to the caller.
    EXPECT_EQ(file->ExtraGet(-1), 0);
    EXPECT_EQ(file->ExtraGet(1), 0);
    // Index 1 is past the end of a one-item list. Setting 0 there succeeds because it already
    // reads as 0, and setting 5 fails; neither makes the list longer.
    EXPECT_TRUE(file->ExtraSet(1, 0));
    EXPECT_FALSE(file->ExtraSet(1, 5));
    EXPECT_EQ(file->ExtraCount(), 1);
    // Insert positions are clamped to the list: -3 becomes the front and 99 the end, so the list
    // goes from 7 to 1, 7 and then 1, 7, 9.
    EXPECT_TRUE(file->ExtraInsert(-3, 1));
    EXPECT_TRUE(file->ExtraInsert(99, 9));
    EXPECT_EQ(file->ExtraGet(0), 1);
    EXPECT_EQ(file->ExtraGet(2), 9);
    EXPECT_TRUE(file->ExtraDeleteValue(7));
    // The first call removed the only 7, so a second one finds nothing to delete and reports
    // false.
    EXPECT_FALSE(file->ExtraDeleteValue(7));
    EXPECT_FALSE(file->ExtraDeleteAt(5));
    EXPECT_EQ(file->ExtraCount(), 2);
}

TEST_F(EntryTest, FullPathAndIndex) {
    TFolderEntry *a = Root().NewFolder("a");
    TFolderEntry *b = a->NewFolder("b");
    // A folder's path starts and ends with a backslash, and for the root the two are one and the
    // same character.
    EXPECT_EQ(Root().FullPath(), "\\");
    EXPECT_EQ(b->FullPath(), "\\a\\b\\");
    a->NewFile("x");
    TFileEntry *y = a->NewFile("y");
    // An index counts within the entry's own list: y is the second file of a and b its first
    // folder, whatever else a holds. The root is in no list and gets -1.
    EXPECT_EQ(y->GetIndex(), 1);
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(Root().GetIndex(), -1);
}

TEST_F(EntryTest, CountFilters) {
    Root().NewFile("a")->SetAttr(0);
    Root().NewFile("b")->SetAttr(8);
    Root().NewFile("c")->SetAttr(8 | 16);
    Root().NewFile("d")->SetAttr(32);
    // The filter -1 counts everything and 0 only files without attributes. Other values match on
    // any shared bit: 8 finds b and c, and 16 | 32 finds c by its 16 and d by its 32.
    EXPECT_EQ(Root().GetFileCount(-1), 4);
    EXPECT_EQ(Root().GetFileCount(0), 1);
    EXPECT_EQ(Root().GetFileCount(8), 2);
    EXPECT_EQ(Root().GetFileCount(16 | 32), 2);
}

TEST_F(EntryTest, FolderRecordLayout) {
    TFolderEntry *dir = Root().NewFolder("d");
    dir->NewFolder("s1");
    dir->NewFolder("s2");
    for (const char *n : {"f1", "f2", "f3"})
        dir->NewFile(n);
    TMyMemoryStream out;
    dir->Save(out);
    // The saved bytes go into a second stream that is rewound, so the record can be read field by
    // field and later loaded from its start.
    TMyMemoryStream in;
    in.write(out.Memory(), out.GetSize());
    in.seek(0, 0);
    // version, common record version, then the scrambled name record.
    EXPECT_EQ(in.ReadByte(), 1);
    EXPECT_EQ(in.ReadByte(), 1);
    // The name record is a nonzero key byte, the length as a plain int32, then the characters; the
    // first one gives 'd' again when XORed with the key.
    uint8_t key = in.ReadByte();
    EXPECT_NE(key, 0);
    EXPECT_EQ(in.ReadInt32(), 1);
    EXPECT_EQ(uint8_t(in.ReadByte() ^ key), 'd');
    // The whole record loads back into a fresh folder with both lists in order.
    TFolderEntry copy(doc_.get(), nullptr, "");
    in.seek(0, 0);
    copy.Load(in);
    // Nothing may be left over: a Load that reads too little would leave the next record in a file
    // starting at the wrong byte.
    EXPECT_EQ(in.GetAvailable(), 0);
    ASSERT_EQ(copy.GetFolderCount(), 2);
    ASSERT_EQ(copy.GetFileCount(), 3);
    EXPECT_STREQ(copy.FolderAt(1)->GetName(), "s2");
    EXPECT_STREQ(copy.FileAt(2)->GetName(), "f3");
    // A file that never received content is recorded with stream -1 and size 0.
    EXPECT_EQ(copy.FileAt(0)->GetStreamID(), -1);
    EXPECT_EQ(copy.FileAt(0)->GetUnpackedSize(), 0);
}

TEST_F(EntryTest, LaterRecordVersionIsRefused) {
    TMyMemoryStream in;
    // The stream holds the version byte alone, one above the 1 that Save writes, so the refusal
    // has to come before any further field is read.
    in.WriteByte(2);
    in.seek(0, 0);
    TFolderEntry f(doc_.get(), nullptr, "");
    try {
        f.Load(in);
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "MyStructStorage.MeetLaterVerStream");
        EXPECT_STREQ(e.Parameters(), "StreamVer = 2");
    }
}

TEST_F(EntryTest, NoStorageIsAConstructionError) {
    try {
        TFolderEntry f(nullptr, nullptr, "orphan");
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "TFolderEntry.FolderConstructErr");
        EXPECT_STREQ(e.Parameters(), "FolderName = orphan");
    }
}

// Names held in place and on the heap, extras in place and beyond, one child
// and many: each survives its changes and a save.
TEST_F(EntryTest, NamesExtrasAndChildrenOfEverySizeSurviveChangesAndASave) {
    // The names are 1, 15, 16 and 41 characters long, so the middle two differ by a single
    // character.
    const std::string names[] = {"a", "0123456789abcde", "0123456789abcdef",
                                 std::string(40, 'n') + "x"};
    for (int k = 0; k < 4; ++k) {
        TFolderEntry *f = Root().NewFolder(names[k].c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(names[k].c_str(), f->GetName());
        // Long to short and back renames in place and on the heap in turn.
        const std::string other = names[3 - k] + "r";
        ASSERT_TRUE(f->_SetName(other.c_str()));
        EXPECT_STREQ(other.c_str(), f->GetName());
        ASSERT_TRUE(f->_SetName(names[k].c_str()));
        EXPECT_EQ(f, Root().GetFolderByName(names[k].c_str(), false, nullptr));
        // k + 1 children, each with k + 1 extras placed front, back and middle.
        for (int c = 0; c <= k; ++c) {
            TFileEntry *file = f->NewFile(names[c].c_str());
            ASSERT_NE(file, nullptr);
            // Even values go to the end and odd ones to the front, so for c = 0 and k = 3 the list
            // becomes 3, 1, 0, 2.
            for (int v = 0; v <= k; ++v)
                file->ExtraInsert(v % 2 ? 0 : file->ExtraCount(), 10 * c + v);
            // The other values reach at most 33, so deleting 99 can only take out the item just
            // placed in the middle.
            file->ExtraInsert(file->ExtraCount() / 2, 99);
            EXPECT_TRUE(file->ExtraDeleteValue(99));
        }
        if (k > 0) {
            // MoveChild returns the new index; the first file goes to the last place and the
            // others move down by one.
            EXPECT_EQ(f->MoveChild(f->FileAt(0), k), k);
        }
    }
    // The same check runs on the live tree and on the reloaded one. It works out the expected
    // order from k alone, so it keeps no pointers from the document that was closed.
    auto check = [&](TFolderEntry &root) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            TFolderEntry *f = root.FolderAt(k);
            ASSERT_NE(f, nullptr);
            EXPECT_STREQ(names[k].c_str(), f->GetName());
            ASSERT_EQ(k + 1, f->GetFileCount());
            for (int c = 0; c <= k; ++c) {
                // The first one went last.
                const int made = k == 0 ? 0 : (c + 1) % (k + 1);
                TFileEntry *file = f->FileAt(c);
                EXPECT_STREQ(names[made].c_str(), file->GetName());
                std::vector<int32_t> want, got;
                for (int v = 0; v <= k; ++v)
                    if (v % 2)
                        want.insert(want.begin(), 10 * made + v);
                    else
                        want.push_back(10 * made + v);
                for (int i = 0; i < file->ExtraCount(); ++i)
                    got.push_back(file->ExtraGet(i));
                EXPECT_EQ(want, got);
            }
        }
    };
    check(Root());
    doc_->update();
    doc_.reset();
    TStructStorageDocument doc(path_.c_str(), true, nullptr);
    check(doc.GetRoot());
}

TEST_F(EntryTest, DeepTreesSaveAndLoad) {
    // This makes 1500 nested folders from a path of 3000 characters. With true _FindFolder creates
    // what is missing, with false it only looks, so the last check depends on what was saved.
    std::string path;
    for (int i = 0; i < 1500; ++i)
        path += "d\\";
    ASSERT_NE(doc_->_FindFolder(path.c_str(), true), nullptr);
    doc_->update();
    doc_.reset();
    TStructStorageDocument doc(path_.c_str(), true, nullptr);
    EXPECT_NE(doc._FindFolder(path.c_str(), false), nullptr);
}

} // namespace
