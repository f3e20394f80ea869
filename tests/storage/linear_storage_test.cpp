// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "file_stream.h"
#include "linear_storage.h"
#include "my_exception.h"
#include "my_stream.h"
#include "my_tools.h"

namespace {

// Runs a block store over a flat stream and checks the ids and counts it returns, the index of
// used and idle blocks, and the bytes read back. The first kBase bytes of the stream lie outside
// the store, so blocks start at offset 128 and expected stream sizes are sums from there. Most
// tests go through Store: Write puts a string in, Layout shows how the blocks were cut and Read
// follows the chain back. The index tests feed hand-made records from IndexRecord to
// _LoadFromStream, and the last test uses a disk file.
constexpr int kBase = 128;

// The store takes a pointer to flat, so flat is declared first: it is built before the store and
// destroyed after it. The constructor body runs after both, so the store is handed an empty stream
// that grows to 128 bytes afterwards.
struct Store {
    TMyMemoryStream flat;
    TLinearStorage store{&flat, false, kBase};
    Store() { flat.SetSize(kBase); }

    // Returns the id of the stream's first block, or -1 for an empty string, where no block is
    // made. The source is rewound because the write leaves its position after the last byte.
    int32_t Write(const std::string &bytes) {
        TMyMemoryStream src;
        if (!bytes.empty()) src.write(bytes.data(), int(bytes.size()));
        src.seek(0, 0);
        return store.WriteStream(src, -1);
    }
    std::string Read(int32_t id) {
        TMyMemoryStream dst;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed read the string holds whatever reached dst.
        EXPECT_TRUE(store.ReadStream(id, dst));
        return std::string(dst.Memory(), size_t(dst.GetSize()));
    }
    // Layout as (idle?, size) pairs in index order.
    std::vector<std::pair<bool, int>> Layout() const {
        std::vector<std::pair<bool, int>> out;
        for (int i = 0; i < store.GetBlockCount(); ++i)
            out.push_back({store.EntryAt(i)->IsIdle != 0, store.EntryAt(i)->Size()});
        return out;
    }
};

std::string Bytes(int n, char c) {
    return std::string(size_t(n), c);
}

TEST(LinearStorage, EmptySourceWritesNothing) {
    Store s;
    EXPECT_EQ(s.Write(""), -1);
    EXPECT_EQ(s.store.GetBlockCount(), 0);
    EXPECT_EQ(s.flat.GetSize(), kBase);
}

TEST(LinearStorage, WriteReadAndChecksumOfChain) {
    Store s;
    int32_t a = s.Write("hello");
    int32_t b = s.Write(Bytes(40000, 'x'));
    // Ids count up from 100 in a new store, one per block; both streams fit one block here.
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 101);
    EXPECT_EQ(s.Read(a), "hello");
    EXPECT_EQ(s.Read(b), Bytes(40000, 'x'));
    EXPECT_EQ(s.store.GetStreamLength(b), 40000);
    EXPECT_EQ(s.store.GetStreamChecksum(a), MyTools::ChecksumOfBuffer("hello", 5));
    EXPECT_EQ(s.flat.GetSize(), kBase + 40005);
    TMyMemoryStream dst;
    EXPECT_FALSE(s.store.ReadStream(999, dst));
}

TEST(LinearStorage, FillsIdleBlockAndSplitsTheRest) {
    Store s;
    int32_t a = s.Write(Bytes(25, 'a'));
    s.Write("keep");
    s.store.FreeStream(a);
    ASSERT_EQ(s.Layout(), (std::vector<std::pair<bool, int>>{{true, 25}, {false, 4}}));
    int32_t c = s.Write(Bytes(10, 'c'));
    // The 10 bytes go to the front of the idle 25, and the remaining 25 - 10 = 15 become an idle
    // entry right behind them, so the stream does not grow.
    EXPECT_EQ(s.Layout(), (std::vector<std::pair<bool, int>>{{false, 10}, {true, 15}, {false, 4}}));
    EXPECT_EQ(s.Read(c), Bytes(10, 'c'));
}

TEST(LinearStorage, SpreadsOverIdleBlocksThenAppendsAndLinks) {
    Store s;
    int32_t a = s.Write(Bytes(10, 'a'));
    // One-byte blocks stay in use between the freed ones, so the idle 10 and 5 cannot merge into a
    // single 15.
    s.Write("1");
    int32_t b = s.Write(Bytes(5, 'b'));
    s.Write("2");
    s.store.FreeStream(a);
    s.store.FreeStream(b);
    std::string data = Bytes(10, 'x') + Bytes(5, 'y') + Bytes(15, 'z');
    int32_t id = s.Write(data);
    EXPECT_EQ(s.Layout(), (std::vector<std::pair<bool, int>>{
                              {false, 10}, {false, 1}, {false, 5}, {false, 1}, {false, 15}}));
    EXPECT_EQ(s.Read(id), data);
    const TBlockIndexEntry *first = s.store.EntryAt(0);
    const TBlockIndexEntry *second = s.store.EntryAt(2);
    const TBlockIndexEntry *third = s.store.EntryAt(4);
    // The parts of one stream are joined by id, not by position: entries 0, 2 and 4 point at one
    // another, with -1 marking both ends.
    EXPECT_EQ(first->PrevID, -1);
    EXPECT_EQ(first->NextID, second->ID);
    EXPECT_EQ(second->PrevID, first->ID);
    EXPECT_EQ(second->NextID, third->ID);
    EXPECT_EQ(third->NextID, -1);
    EXPECT_EQ(s.store.FreeStream(id), 3);
}

TEST(LinearStorage, FreeingMergesAndCutsTheEnd) {
    Store s;
    int32_t a = s.Write("aaa");
    int32_t b = s.Write("bbbb");
    int32_t c = s.Write("ccccc");
    int32_t d = s.Write("dd");
    s.store.FreeStream(a);
    s.store.FreeStream(c);
    s.store.FreeStream(b); // between two idle blocks
    // Freeing b joins it with both idle neighbours: 3 + 4 + 5 = 12 bytes in one entry. The used d
    // behind it keeps that entry from being cut off.
    EXPECT_EQ(s.Layout(), (std::vector<std::pair<bool, int>>{{true, 12}, {false, 2}}));
    EXPECT_EQ(s.store.GetFragmentSize(), 12);
    s.store.FreeStream(d); // last stream: everything goes
    // d joins the idle 12 in front of it, and an idle block at the end is dropped from index and
    // stream, which shrinks from 142 to 128 bytes.
    EXPECT_EQ(s.store.GetBlockCount(), 0);
    EXPECT_EQ(s.flat.GetSize(), kBase);
}

TEST(LinearStorage, CompactionMovesUsedBlocksDown) {
    Store s;
    int32_t a = s.Write("AAAA");
    int32_t gap = s.Write(Bytes(100, '-'));
    int32_t b = s.Write("BBBBBB");
    s.store.FreeStream(gap);
    int32_t before = s.flat.GetSize();
    std::vector<int> calls;
    // The lambda captures nothing, so it can serve as a plain function pointer; the vector reaches
    // it as an integer through the user argument.
    auto cb = [](int32_t total, int32_t moved, int32_t index, intptr_t user, uint8_t *) {
        auto *v = reinterpret_cast<std::vector<int> *>(user);
        v->insert(v->end(), {total, moved, index});
    };
    EXPECT_EQ(s.store.Compact(cb, reinterpret_cast<intptr_t>(&calls)), 1);
    // One call for the one move: 3 matches the blocks in the index before it (used, idle, used),
    // then come 1 block moved and index 1, where the gap was.
    EXPECT_EQ(calls, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(s.flat.GetSize(), before - 100);
    EXPECT_EQ(s.Read(a), "AAAA");
    EXPECT_EQ(s.Read(b), "BBBBBB");
    EXPECT_EQ(s.store.GetFragmentSize(), 0);
}

TEST(LinearStorage, CompactionStopsWhenAsked) {
    Store s;
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(s.Write(Bytes(10, char('a' + i))));
    s.store.FreeStream(ids[0]);
    s.store.FreeStream(ids[2]);
    // The flag is set after a block has moved, so the move just reported still counts and the
    // result is 1.
    auto stop = [](int32_t, int32_t, int32_t, intptr_t, uint8_t *flag) { *flag = 1; };
    EXPECT_EQ(s.store.Compact(stop, 0), 1);
    // b now sits at the front and both gaps lie behind it: 20 idle bytes before d, e and f.
    EXPECT_GT(s.store.GetFragmentSize(), 0);
    EXPECT_EQ(s.store.Compact(nullptr, 0), 3); // d, e and f each move once
    for (int i : {1, 3, 4, 5})
        EXPECT_EQ(s.Read(ids[size_t(i)]), Bytes(10, char('a' + i)));
}

TEST(LinearStorage, ZeroBlockProtectsTheOwnersRegion) {
    Store s;
    s.Write("data");
    s.flat.SetSize(kBase + 4 + 20);
    EXPECT_TRUE(s.store.AddZeroIDBlock(kBase + 4, kBase + 24));
    EXPECT_FALSE(s.store.AddZeroIDBlock(kBase + 4, kBase + 24));
    int32_t id = s.Write("after");
    // New content goes behind the protected region instead of into it: 128 + 4 + 20 = 152.
    EXPECT_EQ(s.store.EntryByID(id)->StartOffset, kBase + 24);
    EXPECT_TRUE(s.store.ReleaseZeroIDBlock());
    EXPECT_FALSE(s.store.ReleaseZeroIDBlock());
    EXPECT_EQ(s.store.GetFragmentSize(), 20); // not last: stays as an idle block
}

TEST(LinearStorage, ReadOnlyRefusesChanges) {
    TMyMemoryStream flat;
    flat.SetSize(kBase);
    TLinearStorage store(&flat, true, kBase);
    TMyMemoryStream src;
    src.write("x", 1);
    src.seek(0, 0);
    try {
        store.WriteStream(src, -1);
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "TLinearStorage.ReadOnlyQBX");
        EXPECT_STREQ(e.Message(), "Can not modify readonly storage!");
        EXPECT_STREQ(e.Where(), "TLinearStorage::_CheckReadonly()");
    }
}

TEST(LinearStorage, IndexRecordIsByteExact) {
    Store s;
    s.Write("abc");
    TMyMemoryStream out;
    s.store._SaveToStream(out);
    // 35 bytes, integers in little-endian order: 9 for the header and 26 for the entry, which is a
    // byte 1, the idle flag, start 128, end 131, PrevID -1, ID 100, NextID -1 and a closing 0. The
    // end is exclusive, 128 + 3. Another order or width would break the reading of indexes already
    // saved.
    const unsigned char expected[] = {
        1,    101, 0,   0, 0, 1,    0,    0,    0, // version, IdCount, count
        1,    0,   128, 0, 0, 0,    131,  0,    0,    0, 0xff, 0xff, 0xff,
        0xff, 100, 0,   0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0,    0,    0};
    ASSERT_EQ(out.GetSize(), int(sizeof expected));
    EXPECT_EQ(memcmp(out.Memory(), expected, sizeof expected), 0);
}

// Builds an index record from entries (idle, start, end, prev, id, next).
struct Rec {
    int idle, start, end, prev, id, next;
};
// Writes the layout that the byte-exact test pins down. INT32_MIN as count means the true number
// of entries; another value goes into the record as given, so a test can announce a number that
// does not match what follows.
TMyMemoryStream IndexRecord(int32_t idCount, const std::vector<Rec> &recs,
                            int32_t count = INT32_MIN, uint8_t version = 1) {
    TMyMemoryStream s;
    s.WriteByte(version);
    s.WriteInt32(idCount);
    s.WriteInt32(count == INT32_MIN ? int32_t(recs.size()) : count);
    for (const Rec &r : recs) {
        s.WriteByte(1);
        s.WriteByte(uint8_t(r.idle));
        for (int v : {r.start, r.end, r.prev, r.id, r.next, 0})
            s.WriteInt32(v);
    }
    s.seek(0, 0);
    return s;
}

TEST(LinearStorage, LoadAdjustsOrRejectsTheIdCounter) {
    // flat stays empty while the blocks end at 130, and the records still load: without a limit
    // argument, block ends are not held against the stream's size.
    TMyMemoryStream flat;
    TLinearStorage store(&flat, false, kBase);
    TMyMemoryStream ok = IndexRecord(150, {{0, 128, 130, -1, 149, -1}});
    store._LoadFromStream(ok);
    EXPECT_EQ(store.IdCount(), 150);

    // A counter that is too high is pulled down to the highest id plus one, 149 + 1 = 150.
    TMyMemoryStream lowered = IndexRecord(500, {{0, 128, 130, -1, 149, -1}});
    store._LoadFromStream(lowered);
    EXPECT_EQ(store.IdCount(), 150);

    TMyMemoryStream empty = IndexRecord(7, {});
    store._LoadFromStream(empty);
    EXPECT_EQ(store.IdCount(), 100);

    // Id 149 is taken, so a counter of 149 would hand it out a second time. This is refused, not
    // corrected; MaxID in the error is the highest id plus one.
    TMyMemoryStream bad = IndexRecord(149, {{0, 128, 130, -1, 149, -1}});
    try {
        store._LoadFromStream(bad);
        FAIL();
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ(e.Id(), "TLinearStorage.StreamLogicErr");
        EXPECT_STREQ(e.Parameters(), "MaxID = 150\nIdCount = 149");
    }
}

TEST(LinearStorage, DamagedIndexRecordsAreRefused) {
    struct Case {
        const char *name;
        TMyMemoryStream (*make)();
        const char *id;
    };
    // The first case also has a count of -1, yet the error names the later version, so the version
    // is tested before the count.
    const Case cases[] = {
        {"later version", [] { return IndexRecord(101, {}, -1, 2); },
         "MyLinearStorage.MeetLaterVerStream"},
        {"huge count", [] { return IndexRecord(101, {}, 0x7fffffff); },
         "TLinearStorage.DamagedIndex"},
        {"negative count", [] { return IndexRecord(101, {}, -5); }, "TLinearStorage.DamagedIndex"},
        {"gap before first block",
         [] {
             return IndexRecord(101, {{0, 140, 150, -1, 100, -1}});
         },
         "TLinearStorage.DamagedIndex"},
        {"overlapping blocks",
         [] {
             return IndexRecord(102, {{0, 128, 150, -1, 100, -1}, {0, 140, 160, -1, 101, -1}});
         },
         "TLinearStorage.DamagedIndex"},
        {"end before start",
         [] {
             return IndexRecord(101, {{0, 128, 100, -1, 100, -1}});
         },
         "TLinearStorage.DamagedIndex"},
        {"past the limit",
         [] {
             return IndexRecord(101, {{0, 128, 5000, -1, 100, -1}});
         },
         "TLinearStorage.DamagedIndex"},
        {"duplicate id",
         [] {
             return IndexRecord(101, {{0, 128, 130, -1, 100, -1}, {0, 130, 132, -1, 100, -1}});
         },
         "TLinearStorage.DamagedIndex"},
        {"dangling next",
         [] {
             return IndexRecord(101, {{0, 128, 130, -1, 100, 555}});
         },
         "TLinearStorage.DamagedIndex"},
        {"idle with links",
         [] {
             // An idle block belongs to no stream and must have -1 in both links; PrevID 7 breaks
             // that.
             return IndexRecord(101, {{1, 128, 130, 7, 100, -1}});
         },
         "TLinearStorage.DamagedIndex"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMyMemoryStream flat;
        TLinearStorage store(&flat, false, kBase);
        TMyMemoryStream rec = c.make();
        try {
            store._LoadFromStream(rec, 1000);
            ADD_FAILURE() << "loaded";
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), c.id);
        }
    }
}

TEST(LinearStorage, LoopingChainIsAnErrorNotAHang) {
    TMyMemoryStream flat;
    flat.SetSize(kBase + 4);
    TLinearStorage store(&flat, false, kBase);
    // Two blocks linking each other both ways: consistent links, but a cycle.
    TMyMemoryStream rec =
        IndexRecord(102, {{0, 128, 130, 101, 100, 101}, {0, 130, 132, 100, 101, 100}});
    store._LoadFromStream(rec);
    TMyMemoryStream dst;
    EXPECT_THROW(store.ReadStream(100, dst), EMyLocaleException);
    EXPECT_THROW(store.GetStreamChecksum(100), EMyLocaleException);
    // Two blocks exist but 3 is returned: 100, 101 and the return to 100 are counted.
    EXPECT_EQ(store.FreeStream(100), 3); // the walk ends at the first repeat
}

TEST(LinearStorage, ManyBlocksStayConsistent) {
    Store s;
    std::vector<int32_t> ids;
    for (int i = 0; i < 2000; ++i)
        ids.push_back(s.Write(std::string(size_t(1 + i % 7), char('a' + i % 26))));
    // Frees 667 streams, no two of them adjacent, so no idle blocks merge. Together they hold 2665
    // bytes in pieces of 1 to 7, too few for the 5000 bytes written next, which need the end of
    // the stream as well.
    for (size_t i = 0; i < ids.size(); i += 3)
        s.store.FreeStream(ids[i]);
    std::string big(5000, 'Q');
    int32_t q = s.Write(big);
    EXPECT_EQ(s.Read(q), big);
    for (size_t i = 1; i < ids.size(); i += 3)
        EXPECT_EQ(s.Read(ids[i]), std::string(size_t(1 + i % 7), char('a' + i % 26)));
    s.store.Compact(nullptr, 0);
    EXPECT_EQ(s.store.GetFragmentSize(), 0);
    EXPECT_EQ(s.Read(q), big);
    for (size_t i = 2; i < ids.size(); i += 3)
        EXPECT_EQ(s.Read(ids[i]), std::string(size_t(1 + i % 7), char('a' + i % 26)));
}

// Over a real file the content goes out in runs that are handed to the disk
// while more follows: streams of several runs, one split over an idle block in
// the middle of the file and the end, land at their blocks' offsets, and the
// checksum taken on the way in is that of the bytes read back.
TEST(LinearStorage, FileBackedStreamsOfManyRunsLandWhereTheIndexSays) {
    char pattern[] = "/tmp/qbxstoreXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, path = dir + "/flat.bin";
    // Repeatable pseudo-random bytes; unsigned overflow wraps by definition. The byte comes from
    // bits 23 to 30, because the low bits of such a generator repeat after a short period.
    auto noise = [](size_t n, uint32_t seed) {
        std::string s(n, '\0');
        for (char &c : s) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 23);
        }
        return s;
    };
    auto source = [](const std::string &bytes) {
        auto m = std::make_unique<TMyMemoryStream>();
        m->write(bytes.data(), int(bytes.size()));
        m->seek(0, 0);
        return m;
    };
    // The extra 5 and 3 bytes keep the lengths off page multiples. c is 2 MiB + 3 bytes longer
    // than a, so it cannot fit into a's freed block.
    const std::string a = noise(3 << 20, 1), b = noise((17 << 20) + 5, 2), keep = "keep",
                      c = noise((5 << 20) + 3, 3);
    {
        TMyCreateFile file(path.c_str());
        file.SetSize(kBase);
        TLinearStorage store(&file, false, kBase);
        int32_t ia = store.WriteStream(*source(a), -1);
        uint32_t sumB = 0;
        int32_t ib = store.WriteStream(*source(b), -1, &sumB);
        store.WriteStream(*source(keep), -1);
        store.FreeStream(ia); // an idle block of 3 MiB at the start
        uint32_t sumC = 0;
        int32_t ic = store.WriteStream(*source(c), -1, &sumC);
        ASSERT_EQ(store.GetStreamLength(ic), int32_t(c.size()));
        EXPECT_EQ(sumB, store.GetStreamChecksum(ib));
        EXPECT_EQ(sumB, MyTools::ChecksumOfBuffer(b.data(), int(b.size())));
        EXPECT_EQ(sumC, store.GetStreamChecksum(ic));
        EXPECT_EQ(sumC, MyTools::ChecksumOfBuffer(c.data(), int(c.size())));
        // c took the idle block first, then the end of the file.
        const TBlockIndexEntry *first = store.EntryByID(ic);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->StartOffset, kBase);
        EXPECT_EQ(first->Size(), int32_t(a.size()));
        const TBlockIndexEntry *rest = store.EntryByID(first->NextID);
        ASSERT_NE(rest, nullptr);
        // a.size() still counts, since the first 3 MiB of c now fill that place.
        EXPECT_EQ(rest->StartOffset, int32_t(kBase + a.size() + b.size() + keep.size()));
        EXPECT_EQ(rest->EndOffset, file.GetSize());
        TMyMemoryStream back;
        ASSERT_TRUE(store.ReadStream(ic, back));
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes.
        EXPECT_TRUE(std::string(back.Memory(), size_t(back.GetSize())) == c);
        // Handed to the disk early: the first run of 20 MiB and the 3 MiB
        // filled in at the start, in whole pages; the 2 MiB tail is left to
        // the save.
        const int64_t early = (23 << 20) - 2 * kBase;
        // The lower bound allows 4096 bytes of rounding for each of the two stretches, whose
        // partial pages are not handed over early.
        EXPECT_LE(store.WrittenBehind(), early);
        EXPECT_GE(store.WrittenBehind(), early - 2 * 4096);
    }
    // The file itself, read without the store.
    std::ifstream in(path, std::ios::binary);
    const std::string flat((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(flat.size(), kBase + a.size() + b.size() + keep.size() + c.size() - a.size());
    EXPECT_TRUE(flat.compare(kBase, a.size(), c, 0, a.size()) == 0);
    EXPECT_TRUE(flat.compare(kBase + a.size(), b.size(), b) == 0);
    EXPECT_EQ(flat.substr(kBase + a.size() + b.size(), keep.size()), keep);
    EXPECT_TRUE(flat.compare(kBase + a.size() + b.size() + keep.size(), std::string::npos, c,
                             a.size(), std::string::npos) == 0);
    std::filesystem::remove_all(dir);
}

} // namespace
