// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Folder operations: recycle bin, move, copy, sort, purge, passwords, lookup.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tree_fixture.h"

using namespace qmtest;

namespace {

// Matches the whole string, so the name must be "cpmv." plus exactly four lowercase hex digits:
// "cpmv.00af" passes, while "cpmv.00AF" and "cpmv.00af1" do not.
bool IsUniqueName(const std::string &name) {
    return std::regex_match(name, std::regex("cpmv\\.[0-9a-f]{4}"));
}

} // namespace

// Adds nothing to TreeDocTest; it gives the plain tests here a suite name of their own, apart from
// the parameterised suites below, which derive from the same fixture.
class FolderOpsTest : public TreeDocTest {};

// --- recycle bin -----------------------------------------------------------

TEST_F(FolderOpsTest, RecycleBinNamesAndRestoresForFilesAndFolders) {
    // Both entry kinds must obey the same naming rules, so the same steps run twice, each time in
    // a folder of its own. The files pass comes first, which fixes the indexes used after the
    // reopen: 0 is "files", 1 is "dirs".
    for (bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folders" : "files");
        TFolderEntry &box = *root().NewFolder(folders ? "dirs" : "files");
        // The return type is spelled out because the two branches return different pointer types,
        // and a lambda cannot deduce one common type from them.
        auto make = [&](const char *name) -> _TEntryBase * {
            if (folders) return box.NewFolder(name);
            return box.NewFile(name);
        };
        _TEntryBase *first = make("Report");
        ASSERT_TRUE(first->MarkRemoved());
        EXPECT_STREQ(first->GetName(), "Report.~.1");
        EXPECT_TRUE(first->IsRemoved());

        _TEntryBase *second = make("Report"); // the name is free again
        ASSERT_TRUE(second->MarkRemoved());
        // The number counts up past names in use: the first entry still holds "Report.~.1", so
        // this one gets 2.
        EXPECT_STREQ(second->GetName(), "Report.~.2");

        // Restoring the newer one gives back the plain name ...
        ASSERT_TRUE(second->Unremove());
        EXPECT_STREQ(second->GetName(), "Report");
        EXPECT_FALSE(second->IsRemoved());
        // ... so the older one only loses the bit.
        ASSERT_TRUE(first->Unremove());
        EXPECT_STREQ(first->GetName(), "Report.~.1");
        EXPECT_FALSE(first->IsRemoved());

        // Sending a suffixed name again cuts the old suffix off.
        ASSERT_TRUE(first->MarkRemoved());
        // The result is 2 and not 1, although just this entry itself holds "Report.~.1": its own
        // current name still counts as taken while the new one is chosen.
        EXPECT_STREQ(first->GetName(), "Report.~.2");
    }
    // Every step was saved at once (the document is not buffered), the bit
    // together with the new name.
    Open();
    // Folders are fetched anew because the pointers gathered in the loop belong to the tree that
    // existed before the reopen.
    TFolderEntry *files = root().FolderAt(0);
    // Renaming does not change positions: the entry made first is still at index 0, now recycled
    // for the second time, and the restored one follows it.
    EXPECT_EQ(FileNames(*files), (std::vector<std::string>{"Report.~.2", "Report"}));
    EXPECT_TRUE(files->FileAt(0)->IsRemoved());
    EXPECT_FALSE(files->FileAt(1)->IsRemoved());
    EXPECT_EQ(FolderNames(*root().FolderAt(1)), (std::vector<std::string>{"Report.~.2", "Report"}));
}

// The removed bit decides whether an entry can be restored, not the look of its name. A refused
// call returns false and must leave names, the modified flag and the bytes on disk as they were.
TEST_F(FolderOpsTest, UnremoveWithoutTheBitChangesNothing) {
    TFileEntry *plain = AddFile(root(), "Notes");
    TFileEntry *suffixed = AddFile(root(), "Old.~.3"); // looks recycled, bit not set
    std::string before = ReadBytes(path_);
    EXPECT_FALSE(plain->Unremove());
    EXPECT_FALSE(suffixed->Unremove());
    EXPECT_STREQ(suffixed->GetName(), "Old.~.3");
    EXPECT_STREQ(plain->GetName(), "Notes");
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(ReadBytes(path_), before);
}

// The error id comes from renaming, because recycling has to change the name and the root's name
// is fixed. The bit must be clear after the throw, so a refused call leaves no half-recycled root.
TEST_F(FolderOpsTest, RootCannotBeRecycled) {
    EMyLocaleException e = Raised([&] { root().MarkRemoved(); });
    EXPECT_STREQ(e.Id(), "_TEntryBase.RenameRootErr");
    EXPECT_FALSE(root().IsRemoved());
}

// --- move ------------------------------------------------------------------

struct ClashCase {
    // Bit values that tell MoveTo what to do when the name is taken: 0 raises the error, 2
    // recycles the entry already there, 1 gives the moved entry a unique name, and 3 behaves like
    // 1.
    int32_t options;
    const char *error;    // expected record, or null
    bool victimRecycled;  // the old "Report" of the destination went to the bin
    bool movedGetsUnique; // the moved file took a "cpmv." name
};

class MoveClashTest : public TreeDocTest, public ::testing::WithParamInterface<ClashCase> {};

// One body serves the refused and the successful moves. The refused case returns early after
// comparing the whole tree with its earlier description; the others check the pointers in memory
// first and then the paths after a reopen.
TEST_P(MoveClashTest, FileMovedOntoSameName) {
    const ClashCase &c = GetParam();
    TFolderEntry &a = *root().NewFolder("A");
    TFolderEntry &b = *root().NewFolder("B");
    TFileEntry *moving = AddFile(a, "Report", "moving");
    TFileEntry *old = AddFile(b, "report", "old"); // names clash without regard to case

    if (c.error) {
        std::string before = DescribeTree(root());
        EMyLocaleException e = Raised([&] { a.MoveTo(moving, &b, 0, c.options, nullptr); });
        EXPECT_STREQ(e.Id(), c.error);
        EXPECT_STREQ(e.Where(), "TFolderEntry::MoveTo()");
        EXPECT_EQ(DescribeTree(root()), before);
        return;
    }
    // The returned pointer is the one passed in: a move changes the owner of the existing object
    // and makes no new one, so pointers held by callers stay usable.
    ASSERT_EQ(a.MoveTo(moving, &b, 0, c.options, nullptr), moving);
    EXPECT_EQ(a.GetFileCount(), 0);
    EXPECT_EQ(moving->GetOwner(), &b);
    ASSERT_EQ(b.GetFileCount(), 2);
    if (c.victimRecycled) {
        // The recycled name keeps the victim's own spelling, "report", while the moved file keeps
        // its capital letter.
        EXPECT_STREQ(old->GetName(), "report.~.1");
        EXPECT_TRUE(old->IsRemoved());
        EXPECT_STREQ(moving->GetName(), "Report");
    }
    if (c.movedGetsUnique) {
        EXPECT_TRUE(IsUniqueName(moving->GetName())) << moving->GetName();
        EXPECT_STREQ(old->GetName(), "report");
        EXPECT_FALSE(old->IsRemoved());
    }
    // The lookup by path follows the new names, also after a reopen.
    std::string movedPath = std::string("B\\") + moving->GetName();
    // movedPath was copied into a string before this point because `moving` belongs to the tree
    // that the reopen replaces.
    Open();
    TFileEntry *found = doc()._FindFile(movedPath.c_str(), false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Content(*found), "moving");
    EXPECT_EQ(doc()._FindFile("A\\Report", false), nullptr);
    // Recycling is no deletion: the displaced file can still be found under its new name with its
    // old content.
    if (c.victimRecycled) {
        TFileEntry *victim = doc()._FindFile("B\\report.~.1", false);
        ASSERT_NE(victim, nullptr);
        EXPECT_EQ(Content(*victim), "old");
    }
}

// The last row sets both bits and expects the same as 1 alone, so the unique name wins over
// recycling when a caller passes 3.
INSTANTIATE_TEST_SUITE_P(
    Options, MoveClashTest,
    ::testing::Values(ClashCase{0, "TFolderEntry.ActionOnExistErr", false, false},
                      ClashCase{2, nullptr, true, false}, ClashCase{1, nullptr, false, true},
                      ClashCase{3, nullptr, false, true}));

TEST_F(FolderOpsTest, MoveIndexIsClampedInOwnFolderAndClampedInAnother) {
    for (const char *n : {"a", "b", "c"})
        root().NewFolder(n);
    TFolderEntry *a = root().FolderAt(0);
    // MoveChild returns the index where the child ended up. With three folders, 99 is cut to 2 and
    // -4 is raised to 0, which also puts "a" back in front for the next steps.
    EXPECT_EQ(root().MoveChild(a, 99), 2);
    EXPECT_EQ(root().MoveChild(a, -4), 0);
    // The order is a, b, c again, so index 1 is "b". The new folder is a child of "b" and not of
    // the root, hence -1.
    EXPECT_EQ(root().MoveChild(root().FolderAt(1)->NewFolder("not a child"), 0), -1);
    // When the destination is the folder the entry is already in, MoveTo only reorders. The entry
    // does not clash with its own name, so options 0 raises no error here.
    EXPECT_EQ(root().MoveTo(a, &root(), 99, 0, nullptr), a);
    EXPECT_EQ(FolderNames(root()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(root().MoveTo(a, &root(), -7, 0, nullptr), a);
    EXPECT_EQ(FolderNames(root()), (std::vector<std::string>{"a", "b", "c"}));

    TFolderEntry &dest = *root().FolderAt(2);
    AddFile(dest, "x");
    AddFile(dest, "y");
    TFileEntry *front = AddFile(root(), "front");
    TFileEntry *back = AddFile(root(), "back");
    // A negative index means the front for MoveTo, unlike CopyTo, where it leaves the new entry
    // last. An index past the end, such as 1000, appends.
    EXPECT_EQ(root().MoveTo(front, &dest, -1, 0, nullptr), front);
    EXPECT_EQ(root().MoveTo(back, &dest, 1000, 0, nullptr), back);
    EXPECT_EQ(FileNames(dest), (std::vector<std::string>{"front", "x", "y", "back"}));
}

// Moving a folder under itself would cut the branch off from the root and make a cycle of owners.
// The check has to cover the folder itself as well as descendants at more than one depth.
TEST_F(FolderOpsTest, MoveFolderBelowItselfIsRefused) {
    TFolderEntry &a = *root().NewFolder("A");
    TFolderEntry &b = *a.NewFolder("B");
    TFolderEntry &c = *b.NewFolder("C");
    AddFile(c, "f", "data");
    std::string before = DescribeTree(root());
    for (TFolderEntry *dest : {&a, &b, &c}) {
        EMyLocaleException e = Raised([&] { root().MoveTo(&a, dest, 0, 0, nullptr); });
        EXPECT_STREQ(e.Id(), "TFolderEntry.MoveToSubErr");
        EXPECT_STREQ(e.Where(), "TFolderEntry::MoveTo()");
    }
    // The path-based call meets the same check, and setting both clash bits does not lift it.
    EMyLocaleException e = Raised([&] { doc().move("A", "A\\B\\C", 0, 3); });
    EXPECT_STREQ(e.Id(), "TFolderEntry.MoveToSubErr");
    EXPECT_EQ(DescribeTree(root()), before);
    EXPECT_EQ(c.GetOwner(), &b);
}

TEST_F(FolderOpsTest, LookupFollowsMovesAndRenames) {
    TFolderEntry &a = *root().NewFolder("Alpha");
    TFolderEntry &b = *root().NewFolder("Beta");
    TFolderEntry &inner = *a.NewFolder("Inner");
    AddFile(inner, "f.txt", "payload");
    // Two changes in a row make the old paths stale in different ways: the move changes the path
    // of everything below "Alpha", and the rename changes one part in the middle of it.
    ASSERT_EQ(root().MoveTo(&a, &b, 0, 0, nullptr), &a);
    ASSERT_TRUE(inner._SetName("Renamed"));

    // Looks everything up through doc() and uses no entry pointers from outside, so it can run on
    // the live tree and again on the reopened one.
    auto check = [&] {
        EXPECT_EQ(doc()._FindFolder("Alpha", false), nullptr);
        EXPECT_EQ(doc()._FindFolder("Beta\\Alpha\\Inner", false), nullptr);
        EXPECT_EQ(doc()._FindFile("Beta\\Alpha\\Inner\\f.txt", false), nullptr);
        // A leading backslash is accepted and letter case is ignored in every part of the path,
        // file name included.
        TFileEntry *f = doc()._FindFile("\\beta\\ALPHA\\renamed\\F.TXT", false);
        // ASSERT_NE leaves only this lambda on failure, not the test around it; it protects the
        // dereference on the next line.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Content(*f), "payload");
        EXPECT_TRUE(doc().PathExists("Beta\\Alpha\\Renamed"));
    };
    check();
    Open();
    check();
    // The old name is free for a new child, the new one is not.
    TFolderEntry *alpha = doc()._FindFolder("Beta\\Alpha", false);
    ASSERT_NE(alpha, nullptr);
    EXPECT_NE(alpha->NewFolder("Inner"), nullptr);
    // Files and folders share one set of names: a new file is refused because a folder is called
    // "Renamed", and case makes no difference.
    EMyLocaleException e = Raised([&] { alpha->NewFile("RENAMED"); });
    EXPECT_STREQ(e.Id(), "TFolderEntry.EntryExists");
}

// --- copy ------------------------------------------------------------------

TEST_F(FolderOpsTest, CopyIntoOwnFolderNeedsOptionOne) {
    TFileEntry *file = AddFile(root(), "f", "file bytes");
    TFolderEntry &dir = *root().NewFolder("d");
    AddFile(dir, "inner", "inner bytes");
    std::string tree = DescribeTree(root());
    std::string bytes = ReadBytes(path_);

    // Without bit 1, copying an entry into the folder it is already in does nothing and returns
    // the destination folder, not a new entry. Callers cannot take a non-null result as proof that
    // a copy exists.
    EXPECT_EQ(root().CopyTo(file, &root(), -1, 0, nullptr), &root());
    EXPECT_EQ(root().CopyTo(&dir, &root(), -1, 2, nullptr), &root());
    EXPECT_EQ(DescribeTree(root()), tree);
    // Doing nothing includes not touching the modified flag or the file, so the two calls above
    // must not cause a save.
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(ReadBytes(path_), bytes);

    _TEntryBase *fileCopy = root().CopyTo(file, &root(), -1, 1, nullptr);
    ASSERT_NE(fileCopy, nullptr);
    // The result is typed as the common base, so its kind is checked before the cast below.
    ASSERT_FALSE(fileCopy->IsFolder());
    EXPECT_TRUE(IsUniqueName(fileCopy->GetName())) << fileCopy->GetName();
    EXPECT_EQ(Content(*static_cast<TFileEntry *>(fileCopy)), "file bytes");

    _TEntryBase *dirCopy = root().CopyTo(&dir, &root(), -1, 1, nullptr);
    ASSERT_NE(dirCopy, nullptr);
    ASSERT_TRUE(dirCopy->IsFolder());
    EXPECT_TRUE(IsUniqueName(dirCopy->GetName())) << dirCopy->GetName();
    auto *copied = static_cast<TFolderEntry *>(dirCopy);
    ASSERT_EQ(copied->GetFileCount(), 1);
    EXPECT_EQ(Content(*copied->FileAt(0)), "inner bytes");
    EXPECT_EQ(dir.GetFileCount(), 1); // the source is untouched
    EXPECT_EQ(root().GetFileCount(), 2);
    EXPECT_EQ(root().GetFolderCount(), 2);
}

TEST_F(FolderOpsTest, CopyFolderIntoItselfOrBelowIsRefusedBeforeAnyChange) {
    TFolderEntry &a = *root().NewFolder("A");
    AddFile(a, "f", "data");
    TFolderEntry &b = *a.NewFolder("B");
    TFolderEntry &c = *b.NewFolder("C");
    std::string tree = DescribeTree(root());
    std::string bytes = ReadBytes(path_);
    // No combination of the four option bits may get round the check, and it must come before the
    // first entry is copied: otherwise a copy into a descendant could keep meeting its own output.
    for (int32_t options : {0, 1, 2, 15}) {
        for (TFolderEntry *dest : {&a, &b, &c}) {
            SCOPED_TRACE(std::to_string(options) + " " + dest->GetName());
            EMyLocaleException e = Raised([&] { root().CopyTo(&a, dest, -1, options, nullptr); });
            EXPECT_STREQ(e.Id(), "TFolderEntry.CopyToSubErr");
            EXPECT_STREQ(e.Where(), "TFolderEntry::CopyTo()");
        }
    }
    EMyLocaleException e = Raised([&] { doc().copy("A\\B", "A\\B\\C", -1, 1); });
    EXPECT_STREQ(e.Id(), "TFolderEntry.CopyToSubErr");
    // CopyContents copies the children of the root, and "C" lies below one of them, so the same
    // rule applies although no single source folder is named.
    EMyLocaleException whole = Raised([&] { root().CopyContents(&c, 1, nullptr); });
    EXPECT_STREQ(whole.Id(), "TFolderEntry.CopyToSubErr");
    EXPECT_EQ(DescribeTree(root()), tree);
    EXPECT_EQ(ReadBytes(path_), bytes);
}

// Names expected in the copy of "src" and, in s1Files, in the copy of its subfolder "s1", which
// shows that the options also hold one level down.
struct RecycledCopyCase {
    int32_t options;
    std::vector<std::string> files, folders, s1Files;
};

class CopyRecycledTest : public TreeDocTest,
                         public ::testing::WithParamInterface<RecycledCopyCase> {};

TEST_P(CopyRecycledTest, SkipsRecycledUnlessAsked) {
    const RecycledCopyCase &c = GetParam();
    // Buffering holds the many small setup changes back until update() is called, instead of
    // saving after each one.
    doc().SetBuffered(true);
    TFolderEntry &src = *root().NewFolder("src");
    TFolderEntry &dst = *root().NewFolder("dst");
    AddFile(src, "a", "A")->SetHint("hint of a");
    AddFile(src, "r", "R")->MarkRemoved();
    AddFile(src, "b", "B");
    TFolderEntry &s1 = *src.NewFolder("s1");
    AddFile(s1, "x", "X");
    AddFile(s1, "y", "Y")->MarkRemoved();
    TFolderEntry &t = *src.NewFolder("t");
    AddFile(t, "z", "Z");
    t.MarkRemoved();
    src.NewFolder("s2")->SetHint("second");
    src.SetHint("the source");
    doc().update();

    _TEntryBase *copy = root().CopyTo(&src, &dst, -1, c.options, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsFolder());
    auto &out = *static_cast<TFolderEntry *>(copy);
    EXPECT_STREQ(out.GetName(), "src");
    EXPECT_STREQ(out.GetHint(), "the source");
    EXPECT_EQ(FileNames(out), c.files);
    EXPECT_EQ(FolderNames(out), c.folders);
    // "s1" is the first folder in every case, because the copy keeps the source order and "s1"
    // itself is not recycled.
    EXPECT_EQ(FileNames(*out.FolderAt(0)), c.s1Files);
    EXPECT_EQ(Content(*out.FileAt(0)), "A");
    EXPECT_STREQ(out.FileAt(0)->GetHint(), "hint of a");
    // Recycled copies stay recycled; a recycled folder's children come along.
    for (int i = 0; i < out.GetFileCount(); ++i)
        EXPECT_EQ(out.FileAt(i)->IsRemoved(), std::string(out.FileAt(i)->GetName()) == "r.~.1");
    // The lookup finds the folder just in the cases with bit 8; in the others it gives null and
    // the block is skipped. "z" has no removed bit of its own, so it is copied whatever bit 4
    // says.
    if (TFolderEntry *tc = doc()._FindFolder("dst\\src\\t.~.1", false)) {
        EXPECT_TRUE(tc->IsRemoved());
        EXPECT_EQ(FileNames(*tc), (std::vector<std::string>{"z"}));
    }
    EXPECT_STREQ(out.FolderAt(out.GetFolderCount() - 1)->GetHint(), "second");

    doc().update();
    Open();
    TFolderEntry *again = doc()._FindFolder("dst\\src", false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FileNames(*again), c.files);
    EXPECT_EQ(Content(*again->FileAt(again->GetFileCount() - 1)), "B");
}

// Bit 4 brings recycled files along and bit 8 recycled folders. They work independently, so 12
// brings both and 0 neither.
INSTANTIATE_TEST_SUITE_P(
    Options, CopyRecycledTest,
    ::testing::Values(RecycledCopyCase{0, {"a", "b"}, {"s1", "s2"}, {"x"}},
                      RecycledCopyCase{4, {"a", "r.~.1", "b"}, {"s1", "s2"}, {"x", "y.~.1"}},
                      RecycledCopyCase{8, {"a", "b"}, {"s1", "t.~.1", "s2"}, {"x"}},
                      RecycledCopyCase{
                          12, {"a", "r.~.1", "b"}, {"s1", "t.~.1", "s2"}, {"x", "y.~.1"}}));

TEST_F(FolderOpsTest, CopyPlacesAtIndexAndResolvesClashes) {
    TFolderEntry &dst = *root().NewFolder("dst");
    AddFile(dst, "one");
    AddFile(dst, "two");
    TFileEntry *f = AddFile(root(), "two", "new two");
    EMyLocaleException e = Raised([&] { root().CopyTo(f, &dst, 0, 0, nullptr); });
    EXPECT_STREQ(e.Id(), "TFolderEntry.ActionOnExistErr");
    EXPECT_EQ(FileNames(dst), (std::vector<std::string>{"one", "two"}));

    _TEntryBase *copy = root().CopyTo(f, &dst, 0, 2, nullptr);
    ASSERT_NE(copy, nullptr);
    // The copy goes in at index 0 and pushes "one" and the old "two" back by one. The old file is
    // renamed where it stands, so it ends at index 2 as "two.~.1".
    EXPECT_EQ(FileNames(dst), (std::vector<std::string>{"two", "one", "two.~.1"}));
    EXPECT_EQ(Content(*dst.FileAt(0)), "new two");
    EXPECT_TRUE(dst.FileAt(2)->IsRemoved());

    // A negative index leaves the copy last.
    TFileEntry *g = AddFile(root(), "three", "3");
    root().CopyTo(g, &dst, -1, 0, nullptr);
    EXPECT_EQ(FileNames(dst).back(), "three");
}

// --- sorting ---------------------------------------------------------------

struct SortCase {
    std::vector<const char *> hints;
    bool ascending, caseSensitive;
    std::vector<std::string> order; // folder names "f0", "f1", ... afterwards
    // Exchanges of neighbours, which for a bubble sort equals the number of pairs standing in the
    // wrong order. Equal hints are no such pair, so they are not exchanged and keep their order.
    int swaps;
};

class SortTest : public TreeDocTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTest, BubbleSortIsStableAndCountsSwaps) {
    const SortCase &c = GetParam();
    doc().SetBuffered(true);
    for (size_t i = 0; i < c.hints.size(); ++i) {
        std::string name = "f"; // appended: g++ 12 warns falsely about "f" + std::string
        name += std::to_string(i);
        root().NewFolder(name.c_str())->SetHint(c.hints[i]);
    }
    doc().update();
    EXPECT_EQ(root().SortByHint(c.ascending, c.caseSensitive, false), c.swaps);
    EXPECT_EQ(FolderNames(root()), c.order);
    // The update() before the sort cleared the flag, so it can tell whether the sort itself
    // changed anything: zero swaps must not mark the document as modified.
    EXPECT_EQ(doc().IsModified(), c.swaps > 0);
    // Sorting sorted folders changes nothing.
    doc().update();
    EXPECT_EQ(root().SortByHint(c.ascending, c.caseSensitive, false), 0);
    EXPECT_FALSE(doc().IsModified());
}

// For b, a, b, a ascending, the wrong pairs are (0,1), (0,3) and (2,3), so 3 swaps; descending,
// just (1,2) is wrong, so 1. With case, "A" < "B" < "a" < "b" makes a, B, A, b need 3 swaps
// instead of 1. The last row needs 0xE9 to count as 233, above "z" at 122; as a signed char it
// would be negative and no swap would happen.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortTest,
    ::testing::Values(SortCase{{"a", "b", "c"}, true, false, {"f0", "f1", "f2"}, 0},
                      SortCase{{"c", "b", "a"}, true, false, {"f2", "f1", "f0"}, 3},
                      SortCase{{"b", "a", "b", "a"}, true, false, {"f1", "f3", "f0", "f2"}, 3},
                      SortCase{{"b", "a", "b", "a"}, false, false, {"f0", "f2", "f1", "f3"}, 1},
                      SortCase{{"x", "x", "x"}, false, false, {"f0", "f1", "f2"}, 0},
                      SortCase{{"a", "B", "A", "b"}, true, false, {"f0", "f2", "f1", "f3"}, 1},
                      SortCase{{"a", "B", "A", "b"}, true, true, {"f2", "f1", "f0", "f3"}, 3},
                      SortCase{
                          {"\xe9", "z"}, true, true, {"f1", "f0"}, 1})); // bytes compare unsigned

TEST_F(FolderOpsTest, SortRecursiveSumsSwapsAndTimeSorts) {
    doc().SetBuffered(true);
    TFolderEntry &p = *root().NewFolder("p");
    TFolderEntry &q = *root().NewFolder("q");
    p.SetHint("2");
    q.SetHint("1");
    for (const char *h : {"c", "b", "a"})
        p.NewFolder(h)->SetHint(h);
    // Without recursion the children of "p" keep their order, and just the one swap of "p" and "q"
    // is counted.
    EXPECT_EQ(root().SortByHint(true, false, false), 1);
    EXPECT_EQ(FolderNames(root()), (std::vector<std::string>{"q", "p"}));
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"c", "b", "a"}));
    // The root is already in order and adds 0; turning c, b, a round inside "p" adds 3. The result
    // is the sum over all levels.
    EXPECT_EQ(root().SortByHint(true, false, true), 0 + 3);
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(root().SortByHint(false, false, true), 1 + 3);
    EXPECT_EQ(FolderNames(root()), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"c", "b", "a"}));

    // Created c, b, a in that order; modified a, b, c in that order.
    TFileTime base = 130000000000000000ull;
    const char *names[] = {"c", "b", "a"};
    for (int i = 0; i < 3; ++i) {
        // The two times run in opposite directions: c, b, a get creation times base+0, +1, +2 and
        // modification times base+2, +1, +0. Each sort below therefore has to reverse the order
        // left by the one before, which costs 3 swaps, and a sort by the wrong time would show.
        TFolderEntry *f = p.FolderAt(p.IndexOfFolder(names[i]));
        f->SetCreateTime(base + TFileTime(i));
        TFileTime m = base + TFileTime(2 - i);
        f->SetModifyTime(&m);
    }
    EXPECT_EQ(p.SortByModifyTime(true, false), 3);
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(p.SortByCreateTime(true, false), 3);
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(p.SortByCreateTime(false, false), 3);
    EXPECT_EQ(FolderNames(p), (std::vector<std::string>{"a", "b", "c"}));
}

// --- purge and content -----------------------------------------------------

TEST_F(FolderOpsTest, PurgeTopLevelOrRecursiveAndFreesContent) {
    doc().SetBuffered(true);
    TFolderEntry &keep = *root().NewFolder("keep");
    TFileEntry *gone = AddFile(root(), "gone", Pattern(5000, 1));
    AddFile(root(), "stays", Pattern(3000, 2));
    TFolderEntry &bin = *root().NewFolder("bin");
    AddFile(bin, "inside", Pattern(7000, 3)); // not recycled itself, goes with its folder
    TFileEntry *deep = AddFile(keep, "deep", Pattern(4000, 4));
    AddFile(keep, "kept", Pattern(100, 5));
    gone->MarkRemoved();
    bin.MarkRemoved();
    deep->MarkRemoved();
    doc().update();
    // Taken after the recycling, so the differences below come from purging alone. Recycled files
    // still own their content until then.
    int32_t fragment = doc().GetFragmentSize();
    int32_t total = doc().GetTotalSize();

    root().Purge(false);
    EXPECT_EQ(FileNames(root()), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(FolderNames(root()), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(FileNames(keep), (std::vector<std::string>{"deep.~.1", "kept"}));
    // The 7000 bytes come from "inside", which goes with its recycled folder. The 4000 bytes of
    // "deep" are not counted yet because "keep" was not entered.
    EXPECT_EQ(doc().GetFragmentSize(), fragment + 5000 + 7000);
    EXPECT_EQ(doc().GetTotalSize(), total);

    root().Purge(true);
    EXPECT_EQ(FileNames(keep), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(doc().GetFragmentSize(), fragment + 5000 + 7000 + 4000);

    // The freed space leaves the file once the blocks are moved together.
    int32_t before = doc().GetFileSize();
    doc().update();
    doc().OptimizeForSize(nullptr, 0);
    EXPECT_EQ(doc().GetFragmentSize(), 0);
    EXPECT_EQ(doc().GetFileSize(), 128 + doc().GetTotalSize());
    // The three purged blocks make 5000 + 7000 + 4000 = 16000 bytes, and the file must shrink by
    // at least that much.
    EXPECT_LE(doc().GetFileSize(), before - 16000);
    Open();
    EXPECT_EQ(Content(*doc()._FindFile("stays", false)), Pattern(3000, 2));
    EXPECT_EQ(Content(*doc()._FindFile("keep\\kept", false)), Pattern(100, 5));

    Open(true);
    // Nothing recycled is left by now, yet the call must raise: a read-only document refuses a
    // purge even when there would be nothing to remove.
    EMyLocaleException e = Raised([&] { root().Purge(true); });
    EXPECT_STREQ(e.Id(), "_TEntryBase.ReadOnlyQBXFile");
}

TEST_F(FolderOpsTest, DeleteFolderFreesEveryFileBelowIt) {
    doc().SetBuffered(true);
    TFolderEntry &a = *root().NewFolder("a");
    AddFile(a, "1", Pattern(1000, 1));
    TFolderEntry &b = *a.NewFolder("b");
    AddFile(b, "2", Pattern(2000, 2));
    AddFile(*b.NewFolder("c"), "3", Pattern(3000, 3));
    AddFile(root(), "last", Pattern(10, 4)); // keeps the freed blocks inside the file
    int32_t fragment = doc().GetFragmentSize();
    EXPECT_TRUE(root().DeleteFolder(0));
    // The root had one folder and has one file, so folder index 0 and file index 1 are both out of
    // range. Such a call returns false and raises nothing.
    EXPECT_FALSE(root().DeleteFolder(0));
    EXPECT_FALSE(root().DeleteFile(1));
    // Content is freed at every depth: 1000 from "a", 2000 from "b" and 3000 from "c".
    EXPECT_EQ(doc().GetFragmentSize(), fragment + 6000);
    EXPECT_EQ(root().GetFolderCount(), 0);
}

// --- enumeration -----------------------------------------------------------

namespace {
struct Walk {
    std::vector<std::string> seen;
    // The count of names seen cannot equal -1, so by default the walk runs to its end.
    int stopAt = -1;
};
// The user value carries the address of a Walk, which must outlive the enumeration. The name is
// recorded before the stop test, so stopAt = 4 leaves exactly four names; a result of 0 ends the
// walk.
uint8_t Collect(int isFolder, const char *name, const char *, int32_t, intptr_t user) {
    auto *w = reinterpret_cast<Walk *>(user);
    w->seen.push_back(std::string(isFolder ? "D:" : "F:") + name);
    return int(w->seen.size()) != w->stopAt;
}
} // namespace

TEST_F(FolderOpsTest, EnumerationIsDepthFirstFilesFirstAndStops) {
    TFolderEntry &a = *root().NewFolder("a");
    AddFile(*a.NewFolder("aa"), "deep");
    AddFile(a, "fa");
    root().NewFolder("b");
    AddFile(root(), "top");
    Walk w;
    // In each folder the files come first, then each subfolder is reported and entered before its
    // next sibling. That is why "aa" and "deep" appear ahead of "b", although "b" is a direct
    // child of the root.
    EXPECT_TRUE(doc().EnumEntries("", Collect, true, intptr_t(&w)));
    EXPECT_EQ(w.seen, (std::vector<std::string>{"F:top", "D:a", "F:fa", "D:aa", "F:deep", "D:b"}));
    Walk flat;
    EXPECT_TRUE(doc().EnumEntries("\\a\\", Collect, false, intptr_t(&flat)));
    EXPECT_EQ(flat.seen, (std::vector<std::string>{"F:fa", "D:aa"}));
    Walk stop;
    stop.stopAt = 4;
    // False reports that the callback stopped the walk, and the stop must pass up through all
    // levels: the fourth entry is "aa", one level down, and "b" must not follow.
    EXPECT_FALSE(doc().EnumEntries("", Collect, true, intptr_t(&stop)));
    EXPECT_EQ(stop.seen.size(), 4u);
    // The user value can be 0 here because the missing folder is detected before Collect is
    // called; Collect would dereference it.
    EMyLocaleException e = Raised([&] { doc().EnumEntries("nope", Collect, true, 0); });
    EXPECT_STREQ(e.Id(), "TStructStorage.EnumFolderNotExist");
}

// --- passwords -------------------------------------------------------------

// Every password hash takes 0.6 s: this test sets one folder password and
// types it twice (once wrong, once right).
TEST_F(FolderOpsTest, FolderPasswordIsAskedOncePerOpenDocument) {
    TFolderEntry &safe = *root().NewFolder("Safe");
    safe.SetHint("vault");
    AddFile(safe, "secret.txt", "inside");
    root().NewFolder("Open");
    const char *kPassword = "Sesame-42";
    ASSERT_TRUE(safe.SetPasswd(kPassword));
    const uint32_t hash = safe.GetPwdHash();
    ASSERT_NE(hash, 0u);
    // A copy carries the hash, so the same password protects it.
    ASSERT_NE(root().CopyTo(&safe, root().FolderAt(1), -1, 0, nullptr), nullptr);
    doc().update();

    // Prompt keeps its state in statics, so each stage resets it to clear the call count and set
    // the next answer. A null answer stands for cancelling.
    Prompt::Reset(nullptr);
    Open(false, Prompt::Ask);
    // Folders without a password never ask; enumeration never asks.
    EXPECT_NE(doc()._FindFolder("Open", false), nullptr);
    Walk walk;
    EXPECT_TRUE(doc().EnumEntries("Safe", Collect, true, intptr_t(&walk)));
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"F:secret.txt"}));
    EXPECT_EQ(Prompt::calls, 0);

    EMyLocaleException cancel = Raised([&] { doc()._FindFolder("safe", false); });
    EXPECT_STREQ(cancel.Id(), "QBX.PasswdCanceled");
    EXPECT_STREQ(cancel.Where(), "TFolderEntry::CheckPasswd(GetPasswdCallback getpwd)");
    EXPECT_EQ(Prompt::calls, 1);
    // The prompt gets the stored spelling and full path, "\\Safe\\", although the lookup asked for
    // "safe", with the folder's hint as caption.
    EXPECT_EQ(Prompt::name, "\\Safe\\");
    EXPECT_EQ(Prompt::caption, "vault");
    EXPECT_EQ(Prompt::kind, 0);

    Prompt::Reset("sesame-42"); // case matters
    EMyLocaleException wrong = Raised([&] { doc()._FindFile("Safe\\secret.txt", false); });
    EXPECT_STREQ(wrong.Id(), "TFolderEntry.IncorrectPasswd");
    EXPECT_EQ(std::string(wrong.Parameters()), "FolderPath = \\Safe\\\nFolderCaption = vault");
    // The error text names the folder, but it must contain neither the password typed, nor the
    // right one, nor the hash.
    ExpectNoSecret(wrong, "sesame-42", hash);
    ExpectNoSecret(wrong, kPassword, hash);

    Prompt::Reset(kPassword);
    TFileEntry *f = doc()._FindFile("Safe\\secret.txt", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Content(*f), "inside");
    EXPECT_NE(doc()._FindFolder("Safe", false), nullptr);
    EXPECT_TRUE(doc().PathExists("Safe\\secret.txt"));
    EXPECT_NE(root().GetFolderAt(0, Prompt::Ask), nullptr);
    // One prompt serves all the lookups above, because the folder stays unlocked once the right
    // password was given. The failed attempts before did not unlock it.
    EXPECT_EQ(Prompt::calls, 1);

    // The lookup without a check lets the hash be compared without unlocking the folder or adding
    // a prompt.
    EXPECT_EQ(doc()._FindFolderNoCheck("Safe")->GetPwdHash(), hash); // kept by the save
    TFolderEntry *copy = doc()._FindFolderNoCheck("Open\\Safe");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPwdHash(), hash);
    // Unlocking belongs to a single folder object and not to a password: the copy has the same
    // hash as the folder just unlocked but is still locked.
    EXPECT_FALSE(copy->IsUnlocked());
    // Without a prompt the check runs with no password, which fails at once.
    EMyLocaleException none = Raised([&] { copy->CheckPasswd(nullptr); });
    EXPECT_STREQ(none.Id(), "TFolderEntry.IncorrectPasswd");
}

// --- wide folders ----------------------------------------------------------

TEST_F(FolderOpsTest, WideFolderOfTwentyThousandChildren) {
    constexpr int kCount = 20000;
    doc().SetBuffered(true);
    TFolderEntry &wide = *root().NewFolder("wide");
    for (int i = 0; i < kCount; ++i) {
        std::string n = "Item" + std::to_string(i);
        // Every tenth child is a folder, which gives 2000 folders and 18000 files in one shared
        // set of names.
        if (i % 10 == 0)
            wide.NewFolder(n.c_str());
        else
            wide.NewFile(n.c_str());
    }
    // A step of 997 spreads 21 probes over the whole range, folders such as 9970 among them. The
    // upper case makes the lookup ignore case in a large folder too.
    for (int i = 0; i < kCount; i += 997) {
        std::string n = "wide\\ITEM" + std::to_string(i);
        EXPECT_TRUE(doc().PathExists(n.c_str())) << n;
    }
    // Recycle every other file, then restore one of them.
    for (int i = 1; i < kCount; i += 2)
        wide.GetFileByName(("item" + std::to_string(i)).c_str(), false)->MarkRemoved();
    // Odd numbers are not multiples of 10, so the loop above hit files in each round and recycled
    // 10000 of them.
    EXPECT_EQ(wide.GetFileCount(_TEntryBase::kAttrRemoved), kCount / 2);
    TFileEntry *back = doc()._FindFile("wide\\Item19999.~.1", false);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Unremove());
    // Restoring must put the plain name back into the lookup and lead to the same object, not to a
    // new entry.
    EXPECT_EQ(doc()._FindFile("wide\\Item19999", false), back);
    doc().update();

    Open();
    TFolderEntry *w = doc()._FindFolder("wide", false);
    ASSERT_NE(w, nullptr);
    // Recycled files are still counted as children after the save, so the sum is the full 20000.
    EXPECT_EQ(w->GetFileCount() + w->GetFolderCount(), kCount);
    doc().SetBuffered(true);
    w->Purge(false);
    // 20000 children less 2000 folders less 10000 recycled files, plus the one restored before the
    // save, leaves 8001.
    EXPECT_EQ(w->GetFileCount(), kCount - kCount / 10 - kCount / 2 + 1);
    // After so many removals the lookup must drop purged names and still find a file and a folder
    // that stayed.
    EXPECT_EQ(doc()._FindFile("wide\\Item3.~.1", false), nullptr);
    EXPECT_NE(doc()._FindFile("wide\\Item2", false), nullptr);
    EXPECT_NE(doc()._FindFolder("wide\\item19990", false), nullptr);
}
