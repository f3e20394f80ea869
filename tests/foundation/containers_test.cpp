// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "containers.h"

namespace {

// Exercises the growing arrays, the pointer lists and the scope guard through small literal inputs
// whose results can be worked out by hand. Array contents are compared as vectors built by reading
// from 0 up to Count(), so spare capacity never enters those comparisons; checks on vacated or
// spare slots go through Data() instead. The list tests share a destruction counter: objects add
// to it as they die, and the count after a call shows whether the list owned what it dropped.
std::vector<int> Items(TDynaDataArrayBase<int> &a) {
    std::vector<int> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(*a.At(i));
    return v;
}

// Appends one value at a time, so the capacity afterwards is a result of the array's own growth:
// two values with a step of 4 leave a capacity of 4.
void FillWith(TDynaDataArrayBase<int> &a, std::initializer_list<int> values) {
    for (int v : values)
        a.Append(v);
}

// Counts its own destructions so tests can see what a list deletes.
struct Tracked {
    // Keeps a reference, so the counter must outlive every object that counts into it.
    explicit Tracked(int &deaths) : deaths_(deaths) {}
    ~Tracked() { ++deaths_; }
    int &deaths_;
};

// --- plain arrays ---------------------------------------------------------

TEST(DynaArrayTest, OutOfRangeReadsGiveTheDefault) {
    // The first argument is the value that reads outside the array give, the second the grow step.
    TDynaDataArrayBase<int> a(-1, 32);
    EXPECT_EQ(-1, *a.At(0));
    FillWith(a, {10, 20});
    EXPECT_EQ(-1, *a.At(-1));
    EXPECT_EQ(-1, *a.At(2));
    EXPECT_EQ(-1, a.Get(2));
    // Writing through the scratch copy leaves both the array and the default alone.
    *a.At(5) = 99;
    EXPECT_EQ(-1, *a.At(5));
    EXPECT_EQ((std::vector<int>{10, 20}), Items(a));
    // Set neither appends nor clamps: index 2 with two elements is refused, although Insert would
    // accept it.
    EXPECT_FALSE(a.Set(2, 7));
    EXPECT_FALSE(a.Set(-1, 7));
    EXPECT_TRUE(a.Set(1, 7));
    EXPECT_EQ((std::vector<int>{10, 7}), Items(a));
}

TEST(DynaArrayTest, InsertClampsTheIndex) {
    TDynaDataArrayBase<int> a(0, 4);
    FillWith(a, {1, 2, 3});
    // Insert returns the index really used. -5 becomes 0 and gives {0, 1, 2, 3}; 14 becomes the
    // count, 4; index 2 is in range and pushes the old 2 and all after it up by one.
    EXPECT_EQ(0, a.Insert(-5, 0));
    EXPECT_EQ(4, a.Insert(a.Count() + 10, 4));
    EXPECT_EQ(2, a.Insert(2, 9));
    EXPECT_EQ((std::vector<int>{0, 1, 9, 2, 3, 4}), Items(a));
}

TEST(DynaArrayTest, ManyInsertsAtTheFrontKeepOrderAcrossGrowth) {
    TDynaDataArrayBase<int> a(0, 3);
    std::vector<int> want;
    for (int i = 0; i < 100; ++i) {
        // Inserting at the front moves all existing elements each time, so an error in shifting or
        // in copying to larger storage would show in the order.
        a.Insert(0, i);
        want.insert(want.begin(), i);
    }
    EXPECT_EQ(want, Items(a));
    // 100 elements need 34 steps of 3, which is 102; 33 steps would hold only 99.
    EXPECT_EQ(102, a.Capacity()); // whole grow steps of 3
}

TEST(DynaArrayTest, ReserveGrowsByWholeSteps) {
    // The argument is the room wanted beyond the count, rounded up to whole steps of 32: 33 needs
    // two steps, 64. Zero and negative requests allocate nothing.
    struct Case {
        int extra;
        int capacity;
    } cases[] = {{0, 0}, {-3, 0}, {1, 32}, {32, 32}, {33, 64}, {65, 96}};
    for (const Case &c : cases) {
        TDynaDataArrayBase<int> a(0, 32);
        a.Reserve(c.extra);
        EXPECT_EQ(c.capacity, a.Capacity()) << "Reserve(" << c.extra << ")";
        EXPECT_EQ(0, a.Count());
    }
    TDynaDataArrayBase<int> a(0, 0); // a step of 0 becomes 1
    EXPECT_EQ(1, a.GrowStep());
    a.Reserve(5);
    EXPECT_EQ(5, a.Capacity());
}

TEST(DynaArrayTest, GrowKeepsOrDropsAndZeroFills) {
    TDynaDataArrayBase<int> a(-1, 4);
    FillWith(a, {5, 6});
    // Grow counts in steps, not elements: the two values took one step of 4, and two more make 4 +
    // 2 * 4 = 12. With true the elements stay.
    a.Grow(2, true);
    EXPECT_EQ(12, a.Capacity());
    EXPECT_EQ((std::vector<int>{5, 6}), Items(a));
    // Data() is needed here because At() beyond the count would give the default, -1, and hide
    // what the new slots hold.
    for (int i = 2; i < a.Capacity(); ++i)
        EXPECT_EQ(0, a.Data()[i]);
    // A request for 0 steps still adds one, 12 + 4 = 16, and false drops the elements.
    a.Grow(0, false);
    EXPECT_EQ(16, a.Capacity());
    EXPECT_EQ(0, a.Count());
    // Fill covers the whole capacity, even though the count is 0 at this point.
    a.Fill(3);
    for (int i = 0; i < a.Capacity(); ++i)
        EXPECT_EQ(3, a.Data()[i]);
}

TEST(DynaArrayTest, RemoveShiftsDownAndZeroesVacatedSlot) {
    TDynaDataArrayBase<int> a(-1, 8);
    FillWith(a, {1, 2, 3, 4});
    EXPECT_FALSE(a.Remove(-1));
    EXPECT_FALSE(a.Remove(4));
    EXPECT_TRUE(a.Remove(1));
    EXPECT_EQ((std::vector<int>{1, 3, 4}), Items(a));
    // Three elements are left, so index 3 is the slot vacated by the shift. It holds 0, not the
    // default of -1.
    EXPECT_EQ(0, a.Data()[3]);
    EXPECT_TRUE(a.Remove(2));
    EXPECT_EQ(0, a.Data()[2]);
    EXPECT_EQ((std::vector<int>{1, 3}), Items(a));
}

TEST(DynaArrayTest, MoveTakesOutAndPutsBack) {
    // The target index counts after the element was taken out: moving 0 to 3 first leaves {1, 2,
    // 3, 4}, then puts 0 before the 4. A target outside the range is clamped to an end, while a
    // source outside it changes nothing.
    struct Case {
        int from, to;
        std::vector<int> want;
    } cases[] = {
        {0, 3, {1, 2, 3, 0, 4}},  {4, 1, {0, 4, 1, 2, 3}},  {1, 99, {0, 2, 3, 4, 1}},
        {3, -7, {3, 0, 1, 2, 4}}, {-1, 2, {0, 1, 2, 3, 4}}, {5, 0, {0, 1, 2, 3, 4}},
        {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        TDynaDataArrayBase<int> a(0, 8);
        FillWith(a, {0, 1, 2, 3, 4});
        a.Move(c.from, c.to);
        EXPECT_EQ(c.want, Items(a)) << "Move(" << c.from << ", " << c.to << ")";
    }
}

TEST(DynaArrayTest, FindSwapAssignShrink) {
    TDynaDataArrayBase<int> a(0, 8);
    FillWith(a, {7, 8, 9, 8});
    // The value 8 stands at 1 and 3; Find gives the lowest index.
    EXPECT_EQ(1, a.Find(8));
    EXPECT_EQ(-1, a.Find(6));
    a.Swap(0, 2);
    a.Swap(0, 4); // out of range: nothing
    EXPECT_EQ((std::vector<int>{9, 8, 7, 8}), Items(a));

    // The result is the number of slots given back, 8 - 4, and so 0 when the array already fits.
    EXPECT_EQ(4, a.ShrinkToFit());
    EXPECT_EQ(4, a.Capacity());
    EXPECT_EQ(0, a.ShrinkToFit());
    EXPECT_EQ((std::vector<int>{9, 8, 7, 8}), Items(a));

    TDynaDataArrayBase<int> b(0, 8);
    FillWith(b, {1});
    b.Assign(a);
    EXPECT_EQ(Items(a), Items(b));
    // Assign brings the capacity down to that of the source too; b had 8 before.
    EXPECT_EQ(4, b.Capacity());
    // Changing the source afterwards shows that b has its own storage.
    a.Set(0, 100);
    EXPECT_EQ(9, *b.At(0));
}

TEST(DynaArrayTest, ResetAndClear) {
    TDynaDataArrayBase<int> a(0, 8);
    FillWith(a, {1, 2, 3});
    // Reset returns the capacity that remains: 8 when the storage is kept, 0 when it is released.
    EXPECT_EQ(8, a.Reset(false));
    EXPECT_EQ(0, a.Count());
    EXPECT_EQ(8, a.Capacity());
    FillWith(a, {4});
    EXPECT_EQ((std::vector<int>{4}), Items(a));
    EXPECT_EQ(0, a.Reset(true));
    EXPECT_EQ(32, a.GrowStep()); // a cleared array grows by the standard step again
    a.Append(1);
    EXPECT_EQ(32, a.Capacity());
}

TEST(AutoBufferTest, ReservesItsInitialCapacity) {
    // The arguments are the default value, the initial capacity and the grow step. Reserving adds
    // no elements, so index 0 still reads as the default.
    TAutoBuffer<int> ids(-1, 64, 32);
    EXPECT_EQ(64, ids.Capacity());
    EXPECT_EQ(0, ids.Count());
    EXPECT_EQ(-1, *ids.At(0));
    TAutoBytes bytes(4096);
    EXPECT_EQ(4096, bytes.Capacity());
    EXPECT_EQ(0, *bytes.At(10));
    ASSERT_NE(nullptr, bytes.Bytes());
}

TEST(AutoArrayTest, OnlyGrowsAndNewBytesAre255) {
    TAutoArray<unsigned char> a(3);
    a[0] = 1;
    a.Resize(6);
    EXPECT_EQ(6u, a.Size());
    EXPECT_EQ(1, a[0]);
    // The loop starts at 1 because the bytes never written, within the first size as well as the
    // added part, read 255.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(255, a[i]);
    // A smaller size is ignored, so the size stays 6.
    a.Resize(2);
    EXPECT_EQ(6u, a.Size());
}

// --- pointer lists --------------------------------------------------------

TEST(ObjListTest, ReadsBeyondTheEndsAreNull) {
    int deaths = 0;
    TObjList<Tracked *> list(true);
    // At() gives a pointer to a slot, which can be dereferenced even for an empty list; operator[]
    // gives the stored pointer itself.
    EXPECT_EQ(nullptr, *list.At(0));
    list.Append(new Tracked(deaths));
    EXPECT_EQ(nullptr, *list.At(-1));
    EXPECT_EQ(nullptr, *list.At(list.Count()));
    EXPECT_EQ(nullptr, list[1]);
    EXPECT_NE(nullptr, list[0]);
}

// An owning list of four objects. The members are destroyed in reverse order, so the list deletes
// its objects while the counter still exists; the vector only remembers addresses and must not be
// used to delete.
class OwningListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            objects.push_back(new Tracked(deaths));
            list.Append(objects.back());
        }
    }
    int deaths = 0;
    std::vector<Tracked *> objects;
    TObjList<Tracked *> list{true};
};

TEST_F(OwningListTest, RemoveDeletesTheObject) {
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(3, list.Count());
    EXPECT_EQ(objects[2], list[1]);
    // The vacated slot is cleared, so no pointer to a moved object stays behind the count.
    EXPECT_EQ(nullptr, list.Data()[3]);
    EXPECT_FALSE(list.Remove(3));
    EXPECT_EQ(1, deaths);
}

TEST_F(OwningListTest, RemoveWithExplicitFlag) {
    Tracked *kept = objects[0];
    // The flag overrides the list's ownership for this call. The object then belongs to the test,
    // which has to delete it; that is the first of the two deaths counted below.
    EXPECT_TRUE(list.Remove(0, false));
    EXPECT_EQ(0, deaths);
    delete kept;
    EXPECT_TRUE(list.Remove(0, true));
    EXPECT_EQ(2, deaths);
}

TEST_F(OwningListTest, SetDeletesTheReplacedObjectOnly) {
    EXPECT_TRUE(list.Set(2, objects[2])); // same pointer: must stay alive
    EXPECT_EQ(0, deaths);
    EXPECT_TRUE(list.Set(2, new Tracked(deaths)));
    EXPECT_EQ(1, deaths);
    auto *spare = new Tracked(deaths);
    // A refused Set does not take the object over, so the caller still has to delete it.
    EXPECT_FALSE(list.Set(4, spare));
    EXPECT_EQ(1, deaths);
    delete spare;
}

TEST_F(OwningListTest, ClearResetAndDestructionDeleteEverything) {
    list.Reset(false);
    // Reset(false) keeps the storage but still deletes the four objects.
    EXPECT_EQ(4, deaths);
    EXPECT_EQ(0, list.Count());
    list.Append(new Tracked(deaths));
    list.Append(new Tracked(deaths));
    list.Clear();
    EXPECT_EQ(6, deaths);
    {
        TObjList<Tracked *> scoped(true);
        scoped.Append(new Tracked(deaths));
        scoped.Append(new Tracked(deaths));
        scoped.Reset(true);
        EXPECT_EQ(8, deaths);
        // Left in the list on purpose: the ninth death can come only from the list's destructor.
        scoped.Append(new Tracked(deaths));
    }
    EXPECT_EQ(9, deaths);
}

TEST_F(OwningListTest, MoveAndSwapDeleteNothing) {
    // Taking out 0 and putting it back at 3 gives objects 1, 2, 3, 0; the swap then gives 2, 1, 3,
    // 0.
    list.Move(0, 3);
    list.Swap(0, 1);
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(objects[2], list[0]);
    EXPECT_EQ(objects[1], list[1]);
    EXPECT_EQ(objects[3], list[2]);
    EXPECT_EQ(objects[0], list[3]);
    EXPECT_EQ(3, list.Find(objects[0]));
}

TEST(ObjListTest, NonOwningListDeletesOnlyWhenTold) {
    int deaths = 0;
    // Declared outside the inner scope so that the objects outlive the list, and a death seen
    // there is one the list caused.
    std::vector<std::unique_ptr<Tracked>> owned;
    {
        TObjList<Tracked *> list(false);
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<Tracked>(deaths));
            list.Append(owned.back().get());
        }
        list.Remove(0);
        list.Set(0, owned[0].get());
        list.Reset(false);
        list.Append(owned[1].get());
        list.Append(new Tracked(deaths));
        // The explicit flag deletes even though the list does not own. Index 1 holds the object
        // created just above, not one held by the vector, which would be deleted twice.
        EXPECT_TRUE(list.Remove(1, true));
        EXPECT_EQ(1, deaths);
    }
    EXPECT_EQ(1, deaths);
}

TEST(ObjListTest, DeleteObjectNullsThePointer) {
    int deaths = 0;
    TObjList<Tracked *> list(false);
    Tracked *p = new Tracked(deaths);
    // Takes the pointer by reference to clear it, and deletes although this list was created as
    // not owning.
    list.DeleteObject(p);
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(1, deaths);
}

// --- scope guard ----------------------------------------------------------

TEST(AutoTempStateTest, SetsForTheScopeAndRestores) {
    for (bool initial : {false, true}) {
        bool flag = initial;
        {
            // The guard refers to the flag itself and writes the earlier value back, which is why
            // both starting values are tried.
            TAutoTempState<bool> guard(flag, !initial);
            EXPECT_EQ(!initial, flag);
        }
        EXPECT_EQ(initial, flag);
    }
    bool flag = false;
    try {
        // Unwinding destroys the guard before the handler runs, so the flag is restored on this
        // way out too.
        TAutoTempState<bool> guard(flag, true);
        throw std::runtime_error("leave early");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(flag);
}

} // namespace
