// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// File content: import, export, packing per method, checksum and integrity, the
// update by time, and what is left behind when something fails.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "doc_fixture.h"
#include "file_stream.h"
#include "my_stream.h"
#include "my_tools.h"
#include "pack_bridge.h"

namespace {

namespace fs = std::filesystem;

// Deterministic content with text, noise and runs, so that every packer has
// both easy and hard stretches.
std::string MixedBytes(size_t n, uint64_t seed) {
    static const char *const kWords[] = {"alpha ",   "beta ",    "gamma ", "delta\n",
                                         "quorvid ", "storage ", "zlib ",  "entry "};
    // The state of this generator must not be zero, since shifts and XORs would keep it zero for
    // good. The added 1 gives seed 0 a usable start.
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    std::string out;
    // The last stretch may run past n before it is cut. The longest is a run of 499 bytes, so 1024
    // spare bytes keep the string from being moved while it grows.
    out.reserve(n + 1024);
    while (out.size() < n) {
        uint64_t r = next();
        // Two of the four cases give words, one gives 300 noise bytes and one a run of 100 to 499
        // equal bytes.
        switch (r % 4) {
        case 0:
        case 1:
            for (int i = 0; i < 40; ++i)
                out += kWords[next() % 8];
            break;
        case 2:
            for (int i = 0; i < 300; ++i)
                out += char(next());
            break;
        default:
            out.append(100 + (r >> 8) % 400, char(r >> 20));
        }
    }
    out.resize(n);
    return out;
}

std::string ZlibPack(const std::string &bytes, int level) {
    // compressBound gives the worst case size for this input, so compress2 cannot fail for lack of
    // room. It then sets size to the bytes really used, and the string is cut to that.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                        reinterpret_cast<const Bytef *>(bytes.data()), uLong(bytes.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string ZlibUnpack(const std::string &packed, size_t expected) {
    uLongf size = uLongf(expected);
    // One byte more than expected, so that a stream that unpacks one byte too long returns the
    // longer result and fails the comparison. It also keeps the buffer from being empty when the
    // content is.
    std::string out(expected + 1, '\0');
    size = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                         reinterpret_cast<const Bytef *>(packed.data()), uLong(packed.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// Calls the packer directly, outside any document, to get the bytes that an entry with method 255
// should hold. PackStream returns 0 on success.
std::string OwnPack(const std::string &bytes, int level) {
    TMyMemoryStream in, out;
    if (!bytes.empty()) in.write(bytes.data(), int(bytes.size()));
    in.seek(0, 0);
    EXPECT_EQ(PackStream(255, level, in, out), 0);
    return std::string(out.Memory(), size_t(out.GetSize()));
}

std::string Numbered(const char *prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// Equal bytes; on a difference tells where, without printing whole contents.
::testing::AssertionResult SameBytes(const std::string &a, const std::string &b) {
    if (a == b) return ::testing::AssertionSuccess();
    // When one string is the start of the other, the position reported is the length of the
    // shorter one.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at;
}

struct Record {
    std::string id, message, where, params, comments;
};

// Runs f and copies the fields of the exception into strings, which outlive it. If nothing is
// raised the record is empty, so a comparison with an expected identifier fails; exceptions of
// other types pass through to the test.
template <class F> Record Raised(F &&f) {
    try {
        f();
    } catch (const EMyLocaleException &e) {
        return {e.Id(), e.Message(), e.Where(), e.Parameters(), e.Comments()};
    }
    return {};
}

// Hands out its bytes up to failAt, then raises or reports a short read, while
// seeking still shows the full size (a file that breaks while it is read).
class TBreakingSource : public TMyMemoryStream {
  public:
    enum Mode { kShortRead, kRaise };
    TBreakingSource(const std::string &bytes, int failAt, Mode mode)
        : failAt_(failAt), mode_(mode) {
        write(bytes.data(), int(bytes.size()));
        seek(0, 0);
    }
    int _read(void *buffer, int length) override {
        int pos = GetPosition();
        if (mode_ == kRaise) {
            // With failAt 60000, a read of 20000 bytes at position 50000 raises here at once,
            // although its first half could be served. In the short read mode the same call
            // delivers 10000 bytes and the next one 0.
            if (pos + length > failAt_)
                throw EMyLocaleException("Test.SourceBroken", "source broken", "_read", nullptr,
                                         nullptr);
            return TMyMemoryStream::_read(buffer, length);
        }
        return pos >= failAt_ ? 0 : TMyMemoryStream::_read(buffer, std::min(length, failAt_ - pos));
    }

  private:
    int failAt_;
    Mode mode_;
};

// Caps the size of files this process writes; writes past it fail with EFBIG.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process, so it is ignored before the limit is set; only then
        // does a write past the limit return an error that the code under test can handle.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        // Only the soft limit is lowered. The hard one stays as it was, so the destructor may
        // raise the soft limit again without privileges.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~TFileSizeLimit() {
        // Undone in the reverse order: the signal gets its old handler back only after the low
        // limit is gone.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

const char *const kIntegrityComments =
    "The file is corrupted due to error detected on routine checksum.\nThis error should not "
    "occur normally.\nNow, you're highly recommended to backup the whole package,\nand then "
    "export those available data to a new file.";

// Fixture for content tests. It points TMPDIR at a folder of its own and opens a document on
// docPath_; the helpers make entries with a given method, read stored bytes, damage them and
// reopen the document. Teardown fails a test that leaves a file in the temporary folder.
class ContentTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        // A private temporary folder: whatever the content code leaves there is seen.
        tmp_ = Path("tmp");
        fs::create_directory(tmp_);
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. The flag beside it tells an unset variable from an empty one, so teardown can
        // restore either state.
        if (const char *old = getenv("TMPDIR")) oldTmp_ = old;
        hadTmp_ = getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", tmp_.c_str(), 1);
        docPath_ = NewDocFile();
        Open();
    }
    void TearDown() override {
        // The document is closed before the count, so the count shows what stays behind after it,
        // and both come before the base teardown.
        doc_.reset();
        EXPECT_EQ(TempCount(), 0) << "temporary files left behind";
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        DocTest::TearDown();
    }

    int TempCount() const {
        int n = 0;
        for ([[maybe_unused]] const auto &e : fs::directory_iterator(tmp_))
            ++n;
        return n;
    }
    void Open() {
        doc_ = std::make_unique<TStructStorageDocument>(docPath_.c_str(), false, nullptr);
    }
    // Saves, closes and opens the same file again. Every TFileEntry pointer from before is dead
    // afterwards, so callers must look their entries up again with File().
    void Reopen() {
        doc_->update();
        doc_.reset();
        Open();
    }
    TFileEntry *NewEntry(const char *path, int32_t method, int32_t level = 6) {
        // The defaults are set before _FindFile creates the entry, because a new entry takes its
        // method and level from them. The expectations catch an entry that did not.
        doc_->SetDefPackMethod(method);
        doc_->SetDefPackLevel(level);
        TFileEntry *f = doc_->_FindFile(path, true);
        EXPECT_EQ(f->GetPackMethod(), method);
        EXPECT_EQ(f->GetPackLevel(), level);
        return f;
    }
    TFileEntry *File(const char *path) { return doc_->_FindFile(path, false); }
    // Writes a file in the test's folder, outside the document, and returns its path. A repeated
    // name replaces the earlier file.
    std::string Outside(const std::string &name, const std::string &bytes) {
        std::string p = Path(name);
        WriteAll(p, bytes);
        return p;
    }
    // The stored (packed) bytes of an entry, read straight from the block store.
    std::string Stored(const TFileEntry *f) {
        TMyMemoryStream m;
        // A stream that cannot be read gives an empty string, which is also what an entry without
        // content yields.
        if (!doc_->GetStorage().ReadStream(f->GetStreamID(), m)) return {};
        return std::string(m.Memory(), size_t(m.GetSize()));
    }
    // Flips one stored byte of the entry's content in the container file.
    void DamageStoredByte(const char *path, int at) {
        // Looks only at the first block of the stream's chain, so the offset has to lie inside
        // that block; the assertion below holds callers to it.
        const TBlockIndexEntry *e = doc_->GetStorage().EntryByID(File(path)->GetStreamID());
        ASSERT_NE(e, nullptr);
        ASSERT_LT(at, e->Size());
        // The position is copied out here because the index entry belongs to the document, which
        // is closed before the file is changed.
        const int32_t pos = e->StartOffset + at;
        doc_->update();
        doc_.reset();
        std::fstream io(docPath_, std::ios::in | std::ios::out | std::ios::binary);
        io.seekg(pos);
        char c = 0;
        io.get(c);
        io.seekp(pos);
        // XOR with a nonzero value changes any byte, so the damage is real whatever was stored
        // there.
        io.put(char(c ^ 0x5A));
        io.close();
        Open();
    }

    std::string tmp_, oldTmp_, docPath_;
    bool hadTmp_ = false;
    std::unique_ptr<TStructStorageDocument> doc_;
};

// The three methods the tests run through: -1 stores the bytes as they are, 0 makes a zlib stream,
// and 255 uses the program's own packer, whose streams begin with "XQZ" and a byte 1.
const int32_t kMethods[] = {-1, 0, 255};

TEST_F(ContentTest, EmptyOutsideFilePerMethod) {
    const std::string empty = Outside("empty", "");
    for (int32_t method : kMethods) {
        SCOPED_TRACE(method);
        // Adding 1 keeps the minus sign out of the name: the entries are empty0, empty1 and
        // empty256.
        const std::string name = Numbered("empty", method + 1);
        TFileEntry *f = NewEntry(name.c_str(), method);
        const int32_t stored = f->ImportFrom(empty.c_str());
        EXPECT_EQ(f->GetUnpackedSize(), 0);
        // Without packing there is nothing to store, so the entry has no stream at all and
        // ImportFrom returns -1, not 0.
        if (method == -1) {
            EXPECT_EQ(stored, -1);
            EXPECT_EQ(f->GetStreamID(), -1);
            EXPECT_EQ(f->GetStoredSize(), 0);
            EXPECT_EQ(f->GetChecksum(), 0u);
        } else {
            // A packed empty content is still a small stream of its own.
            EXPECT_GT(stored, 0);
            EXPECT_LT(stored, 32);
            EXPECT_EQ(stored, f->GetStoredSize());
            if (method == 0) {
                EXPECT_EQ(Stored(f), ZlibPack("", 6));
            }
        }
        const std::string out = Path("out" + name);
        // The return value tells the two cases apart, -1 for no stream and 0 for a packed stream
        // of nothing, but an empty outside file is made in both.
        EXPECT_EQ(f->ExportTo(out.c_str()), method == -1 ? -1 : 0);
        ASSERT_TRUE(fs::exists(out));
        EXPECT_EQ(fs::file_size(out), 0u);
    }
}

TEST_F(ContentTest, ExportOfAnEntryWithoutContent) {
    for (int32_t method : kMethods) {
        SCOPED_TRACE(method);
        const std::string name = Numbered("none", method + 1);
        TFileEntry *f = NewEntry(name.c_str(), method);
        // An outside file that is there already is emptied.
        const std::string out = Outside("out" + name, "previous bytes");
        // Here nothing was ever imported, and ExportTo answers by method just as it does for an
        // empty import. CopyTo deals in stored bytes, of which there are none, so it gives -1 for
        // all three methods.
        EXPECT_EQ(f->ExportTo(out.c_str()), method == -1 ? -1 : 0);
        ASSERT_TRUE(fs::exists(out));
        EXPECT_EQ(fs::file_size(out), 0u);
        TMyMemoryStream m;
        EXPECT_EQ(f->CopyTo(m), -1);
    }
}

TEST_F(ContentTest, RoundTripsPerMethodAndLevel) {
    const std::string contents[] = {"x", "Hello, world!\n", MixedBytes(300000, 1),
                                    std::string(100000, '\0')};
    struct Case {
        int32_t method, level;
    };
    // Nine settings with four contents give 36 entries, all kept in one document so that the
    // reopen at the end reads them together.
    const Case cases[] = {{-1, 6},  {0, 0},   {0, 1},   {0, 6},  {0, 9},
                          {255, 0}, {255, 1}, {255, 6}, {255, 9}};
    int n = 0;
    for (const Case &c : cases) {
        for (const std::string &content : contents) {
            SCOPED_TRACE(::testing::Message() << "method " << c.method << " level " << c.level
                                              << " size " << content.size());
            const std::string name = Numbered("f", n++);
            const std::string in = Outside(name + ".in", content);
            TFileEntry *f = NewEntry(name.c_str(), c.method, c.level);
            const int32_t stored = f->ImportFrom(in.c_str());
            const std::string packed = Stored(f);
            // ImportFrom returns the stored size, which for a packed entry is not the size of the
            // outside file; GetUnpackedSize holds that one.
            EXPECT_EQ(stored, int32_t(packed.size()));
            EXPECT_EQ(f->GetStoredSize(), stored);
            EXPECT_EQ(f->GetUnpackedSize(), int32_t(content.size()));
            // The checksum covers the stored bytes and not the unpacked ones, so the integrity of
            // a packed entry can be judged without unpacking it.
            EXPECT_EQ(f->GetChecksum(),
                      MyTools::ChecksumOfBuffer(packed.data(), int(packed.size())));
            EXPECT_TRUE(f->CheckIntegrity());
            switch (c.method) {
            case -1:
                EXPECT_TRUE(SameBytes(packed, content));
                break;
            case 0:
                // Stored blocks (level 0) are cut where the output buffer fills;
                // above it the stream is what zlib's one-call packer makes.
                if (c.level == 0) {
                    EXPECT_TRUE(SameBytes(ZlibUnpack(packed, content.size()), content));
                } else {
                    EXPECT_TRUE(SameBytes(packed, ZlibPack(content, c.level)));
                }
                break;
            default:
                EXPECT_EQ(packed.substr(0, 4), std::string("XQZ\1", 4));
                EXPECT_TRUE(SameBytes(packed, OwnPack(content, c.level)));
            }
            // Applies to the two large contents only, as short ones may grow when packed. For the
            // mixed content of 300000 bytes the stored size must be below 225000.
            if (c.method != -1 && c.level > 0 && content.size() > 1000) {
                EXPECT_LT(stored, int32_t(content.size()) * 3 / 4);
            }

            const std::string out = Path(name + ".out");
            EXPECT_EQ(f->ExportTo(out.c_str()), int32_t(content.size()));
            EXPECT_TRUE(SameBytes(ReadAll(out), content));
        }
    }
    // The same after a save and a reopen.
    Reopen();
    // The input files are still in the test's folder, so they serve as the expected contents after
    // the reopen.
    for (int i = 0; i < n; ++i) {
        const std::string name = Numbered("f", i);
        TFileEntry *f = File(name.c_str());
        ASSERT_NE(f, nullptr);
        TMyMemoryStream m;
        EXPECT_EQ(f->DecompressTo(m), f->GetUnpackedSize());
        EXPECT_TRUE(
            SameBytes(std::string(m.Memory(), size_t(m.GetSize())), ReadAll(Path(name + ".in"))));
    }
}

TEST_F(ContentTest, StoredZlibStreamIsStandard) {
    const std::string content = MixedBytes(200000, 7);
    const std::string in = Outside("in", content);
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        TFileEntry *f = NewEntry(Numbered("z", level).c_str(), 0, level);
        f->ImportFrom(in.c_str());
        const std::string packed = Stored(f);
        // Two header bytes and a checksum of four are the least a zlib stream needs around its
        // data.
        ASSERT_GE(packed.size(), 6u);
        EXPECT_EQ(uint8_t(packed[0]), 0x78); // deflate, 32 KiB window
        // The zlib format requires the two header bytes, read as one big-endian number, to be a
        // multiple of 31: 0x78 0x9C is 30876, or 31 times 996.
        EXPECT_EQ(((uint8_t(packed[0]) << 8) | uint8_t(packed[1])) % 31, 0);
        EXPECT_TRUE(SameBytes(ZlibUnpack(packed, content.size()), content));
    }
}

// A new stream that fills idle blocks left by freed content and then grows the
// file: its checksum must cover the chain in order.
TEST_F(ContentTest, ChecksumOfAStreamSpreadOverFreedBlocks) {
    for (int32_t method : {-1, 0}) {
        SCOPED_TRACE(method);
        Reopen();
        const std::string pre = Numbered("m", method + 1);
        // Five contents of 20000 to 24000 bytes, each 1000 longer than the one before and stored
        // unpacked so that their sizes in the document are known.
        for (int i = 0; i < 5; ++i) {
            TFileEntry *f = NewEntry((pre + "\\part" + std::to_string(i)).c_str(), -1);
            f->ImportFrom(Outside("part", MixedBytes(20000 + 1000 * i, 50 + i)).c_str());
        }
        // Frees 21000 and 23000 bytes with kept content between them. The big stream is longer
        // than both together, so it has to use at least three blocks: the two gaps and new space.
        File((pre + "\\part1").c_str())->FreeContent();
        File((pre + "\\part3").c_str())->FreeContent();
        const std::string content = MixedBytes(400000, 99);
        TFileEntry *f = NewEntry((pre + "\\big").c_str(), method, 1);
        f->ImportFrom(Outside("big", content).c_str());

        // Follows the chain from the first block by NextID; a negative value marks its end.
        int blocks = 0;
        for (const TBlockIndexEntry *e = doc_->GetStorage().EntryByID(f->GetStreamID()); e;
             e = e->NextID >= 0 ? doc_->GetStorage().EntryByID(e->NextID) : nullptr)
            ++blocks;
        EXPECT_GE(blocks, 3);
        const std::string packed = Stored(f);
        EXPECT_EQ(f->GetChecksum(), MyTools::ChecksumOfBuffer(packed.data(), int(packed.size())));
        // Three ways must agree: the value recorded while storing, the checksum of the bytes read
        // back in chain order, and the one the storage computes itself.
        EXPECT_EQ(f->GetChecksum(), doc_->GetStorage().GetStreamChecksum(f->GetStreamID()));
        Reopen();
        f = File((pre + "\\big").c_str());
        TMyMemoryStream m;
        EXPECT_EQ(f->DecompressTo(m), int32_t(content.size()));
        EXPECT_TRUE(SameBytes(std::string(m.Memory(), size_t(m.GetSize())), content));
    }
}

TEST_F(ContentTest, ModifyTimeFollowsTheOutsideFileAndUpdateByTime) {
    // 2020-05-06 07:08:09.1234567 UTC, in 100 ns units since 1601.
    const TFileTime t1 = (TFileTime(1588748889) + 11644473600ull) * 10000000ull + 1234567;
    // One hour and 100 ns later than t1.
    const TFileTime t2 = t1 + 10000000ull * 3600 + 1;
    const std::string outside = Outside("report.txt", "first version\n");
    ASSERT_TRUE(MyTools::SetFileModifyTime(outside.c_str(), t1));

    TFileEntry *f = NewEntry("docs\\report.txt", 0);
    ASSERT_TRUE(f->SetHint("Quarterly figures"));
    f->ImportFrom(outside.c_str());
    EXPECT_EQ(f->GetModifyTime(), t1);
    // The update returns -2 when the outside file has the time the entry already holds, and -1
    // when the document has no such entry.
    EXPECT_EQ(doc_->UpdateFileByTime("docs\\report.txt", outside.c_str()), -2);
    EXPECT_EQ(doc_->UpdateFileByTime("docs\\missing.txt", outside.c_str()), -1);

    // The export carries the time back out.
    const std::string exported = Path("exported.txt");
    f->ExportTo(exported.c_str());
    TFileTime seen = 0;
    MyTools::GetFileModifyTime(seen, exported.c_str());
    EXPECT_EQ(seen, t1);

    const std::string second = "second version, a little longer\n";
    WriteAll(outside, second);
    // Writing the file gave it the current time, so the chosen time has to be set after the write.
    ASSERT_TRUE(MyTools::SetFileModifyTime(outside.c_str(), t2));
    const int32_t stored = doc_->UpdateFileByTime("docs\\report.txt", outside.c_str());
    TFileEntry *fresh = File("docs\\report.txt");
    // An update does not overwrite: the old entry is renamed with ".~.1" and marked removed, while
    // a new entry takes its name, its hint and the new content. Both remain readable.
    TFileEntry *old = File("docs\\report.txt.~.1");
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(stored, fresh->GetStoredSize());
    EXPECT_FALSE(fresh->IsRemoved());
    EXPECT_TRUE(old->IsRemoved());
    EXPECT_STREQ(fresh->GetHint(), "Quarterly figures");
    EXPECT_STREQ(old->GetHint(), "Quarterly figures");
    EXPECT_EQ(fresh->GetModifyTime(), t2);
    EXPECT_EQ(old->GetModifyTime(), t1);
    TMyMemoryStream a, b;
    fresh->DecompressTo(a);
    old->DecompressTo(b);
    EXPECT_EQ(std::string(a.Memory(), size_t(a.GetSize())), second);
    EXPECT_EQ(std::string(b.Memory(), size_t(b.GetSize())), "first version\n");
    EXPECT_EQ(doc_->UpdateFileByTime("docs\\report.txt", outside.c_str()), -2);

    // The next replacement takes the next free number.
    ASSERT_TRUE(MyTools::SetFileModifyTime(outside.c_str(), t2 + 1));
    EXPECT_GT(doc_->UpdateFileByTime("docs\\report.txt", outside.c_str()), 0);
    ASSERT_NE(File("docs\\report.txt.~.2"), nullptr);
    EXPECT_TRUE(File("docs\\report.txt.~.2")->IsRemoved());
    // The current entry and two replaced ones: entries marked removed still count as files of the
    // folder.
    EXPECT_EQ(doc_->_FindFolder("docs", false)->GetFileCount(), 3);
}

TEST_F(ContentTest, DamagedContentFailsTheIntegrityCheck) {
    const std::string content = MixedBytes(50000, 3);
    const std::string in = Outside("in", content);
    for (int32_t method : kMethods) {
        SCOPED_TRACE(method);
        const std::string name = Numbered("d", method + 1);
        NewEntry(name.c_str(), method)->ImportFrom(in.c_str());
        DamageStoredByte(name.c_str(), 100);
        // The damage step closed and reopened the document, so the entry is looked up afresh.
        TFileEntry *f = File(name.c_str());
        EXPECT_FALSE(f->CheckIntegrity());

        const std::string out = Path("out" + name);
        const Record r = Raised([&] { f->ExportTo(out.c_str()); });
        EXPECT_EQ(r.id, "TFileEntry.ChkIntegrityErrors");
        EXPECT_EQ(r.message, "Check file integrity errors!");
        EXPECT_EQ(r.where, "TFileEntry::CopyTo(TMyStream& to)");
        EXPECT_EQ(r.params, "FileName = " + name);
        EXPECT_EQ(r.comments, kIntegrityComments);
        // The failed export must not leave a file behind, not even an empty one.
        EXPECT_FALSE(fs::exists(out));

        // Nothing reaches a destination that holds bytes already.
        TMyMemoryStream m;
        m.write("keep", 4);
        EXPECT_EQ(Raised([&] { f->CopyTo(m); }).id, "TFileEntry.ChkIntegrityErrors");
        EXPECT_EQ(Raised([&] { f->DecompressTo(m); }).id, "TFileEntry.ChkIntegrityErrors");
        EXPECT_EQ(std::string(m.Memory(), size_t(m.GetSize())), "keep");
        m.seek(1, 0); // inside the destination, not at its end
        EXPECT_EQ(Raised([&] { f->CopyTo(m); }).id, "TFileEntry.ChkIntegrityErrors");
        EXPECT_EQ(std::string(m.Memory(), size_t(m.GetSize())), "keep");

        // Read into memory: a packed entry passes nothing before the check fails.
        int pieces = 0;
        // The callback counts its calls through the user value, which carries the address of
        // pieces as an integer.
        const Record read = Raised([&] {
            f->ReadContent(
                [](const void *, int32_t, intptr_t user) -> uint8_t {
                    ++*reinterpret_cast<int *>(user);
                    return 1;
                },
                reinterpret_cast<intptr_t>(&pieces));
        });
        EXPECT_EQ(read.id, "TFileEntry.ChkIntegrityErrors");
        // An entry stored as it is has no such condition here; for it only the raised error is
        // checked.
        if (method != -1) {
            EXPECT_EQ(pieces, 0);
        }

        // A copy from the damaged entry leaves the target as it was.
        TFileEntry *target = NewEntry(("t" + name).c_str(), -1);
        target->ImportFrom(Outside("small", "target content").c_str());
        EXPECT_EQ(Raised([&] { target->CopyContentFrom(f); }).id, "TFileEntry.ChkIntegrityErrors");
        EXPECT_EQ(Stored(target), "target content");
    }
}

TEST_F(ContentTest, IntegrityCheckOffLetsDamagedBytesThrough) {
    const std::string content = MixedBytes(50000, 4);
    const std::string in = Outside("in", content);
    for (int32_t method : kMethods) {
        SCOPED_TRACE(method);
        const std::string name = Numbered("o", method + 1);
        NewEntry(name.c_str(), method)->ImportFrom(in.c_str());
        DamageStoredByte(name.c_str(), 100);
        // Set after the damage step, which opens a new document object; the setting belongs on the
        // one that does the export.
        doc_->SetIntegrityCheck(false);
        TFileEntry *f = File(name.c_str());
        // With the check off the answer is true although a byte is wrong, so true means only that
        // nothing was found.
        EXPECT_TRUE(f->CheckIntegrity());
        const std::string out = Path("out" + name);
        if (method == -1) {
            // Stored as is: the damaged byte comes out as it is stored.
            EXPECT_EQ(f->ExportTo(out.c_str()), int32_t(content.size()));
            std::string expected = content;
            // The same XOR as in DamageStoredByte, at the same offset, gives the exact bytes the
            // export should hold.
            expected[100] = char(expected[100] ^ 0x5A);
            EXPECT_TRUE(SameBytes(ReadAll(out), expected));
            TMyMemoryStream m;
            EXPECT_EQ(f->CopyTo(m), int32_t(content.size()));
        } else {
            // The unpacker sees the damage: the export is reported and removed.
            const Record r = Raised([&] { f->ExportTo(out.c_str()); });
            EXPECT_EQ(r.id, "TFileEntry.UnpackErr");
            EXPECT_EQ(r.where, "TFileEntry::DecompressTo(TMyStream& to)const");
            EXPECT_NE(r.params.find("FileName = " + name), std::string::npos);
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(ContentTest, UnknownPackMethodInADamagedRecord) {
    const std::string content = MixedBytes(3000, 5);
    TFileEntry *f = NewEntry("strange", 0, 6);
    f->ImportFrom(Outside("in", content).c_str());
    const std::string packed = Stored(f);
    // The record's tail: unpacked size, method, level, checksum.
    auto le = [](int32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[size_t(i)] = char(uint32_t(v) >> (8 * i));
        return s;
    };
    const std::string tail =
        le(int32_t(content.size())) + le(0) + le(6) + le(int32_t(f->GetChecksum()));
    // The record is in the file only after the save, and the document is closed before its bytes
    // are edited from outside.
    doc_->update();
    doc_.reset();
    std::string bytes = ReadAll(docPath_);
    const size_t at = bytes.find(tail);
    ASSERT_NE(at, std::string::npos);
    // The 16 byte pattern must occur exactly once, or the patch could change some other part of
    // the file.
    ASSERT_EQ(bytes.find(tail, at + 1), std::string::npos);
    // Skips the four bytes of the unpacked size and changes the method from 0 to 7, leaving the
    // checksum as it was. The stored bytes still pass the integrity check, so the export gets as
    // far as the method.
    bytes.replace(at + 4, 4, le(7));
    WriteAll(docPath_, bytes);
    Open();

    f = File("strange");
    ASSERT_EQ(f->GetPackMethod(), 7);
    const std::string out = Path("out");
    const Record r = Raised([&] { f->ExportTo(out.c_str()); });
    EXPECT_EQ(r.id, "TFileEntry.UnknownPackMethod");
    EXPECT_EQ(r.message, "Invalid compression method !");
    EXPECT_EQ(r.where, "TFileEntry::DecompressTo(TMyStream& to)const");
    EXPECT_EQ(r.params, "FileName = strange");
    EXPECT_EQ(r.comments, "You maybe require a later version program to decompress the file.\n"
                          "It's also probably you meet some errors in the package file");
    EXPECT_FALSE(fs::exists(out));
    // The stored bytes themselves are still there as they were.
    TMyMemoryStream m;
    // CopyTo hands out stored bytes without unpacking them, so the unknown method does not stop
    // it.
    EXPECT_EQ(f->CopyTo(m), int32_t(packed.size()));
    EXPECT_TRUE(SameBytes(std::string(m.Memory(), size_t(m.GetSize())), packed));
}

TEST_F(ContentTest, CopyContentRepacksWithTheTargetsMethod) {
    const std::string content = MixedBytes(120000, 6);
    const TFileTime t = (TFileTime(1300000000) + 11644473600ull) * 10000000ull + 42;
    const std::string in = Outside("in", content);
    ASSERT_TRUE(MyTools::SetFileModifyTime(in.c_str(), t));
    TFileEntry *source = NewEntry("source", 0, 9);
    source->ImportFrom(in.c_str());
    const std::string sourcePacked = Stored(source);

    struct Case {
        int32_t method, level;
        std::string expected;
    };
    // The source is a zlib stream of level 9, and no case uses that setting. A copy that passed
    // the packed bytes on unchanged would therefore match none of the expected results.
    const Case cases[] = {{-1, 6, content},
                          {0, 1, ZlibPack(content, 1)},
                          {255, 1, OwnPack(content, 1)},
                          {255, 9, OwnPack(content, 9)}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << "/" << c.level);
        TFileEntry *target = NewEntry(Numbered("target", n++).c_str(), c.method, c.level);
        target->ImportFrom(Outside("old", "older content").c_str());
        const int32_t stored = target->CopyContentFrom(source);
        EXPECT_EQ(stored, int32_t(c.expected.size()));
        EXPECT_TRUE(SameBytes(Stored(target), c.expected));
        EXPECT_EQ(target->GetPackMethod(), c.method);
        EXPECT_EQ(target->GetPackLevel(), c.level);
        EXPECT_EQ(target->GetUnpackedSize(), int32_t(content.size()));
        // The copy also takes the source's modify time, in place of the one the target had from
        // its older content.
        EXPECT_EQ(target->GetModifyTime(), t);
        EXPECT_TRUE(SameBytes(Stored(source), sourcePacked));
    }
    // Copying from itself or from null returns 0 and changes nothing; without the first rule an
    // entry could free the very stream it is about to read.
    EXPECT_EQ(source->CopyContentFrom(source), 0);
    EXPECT_EQ(source->CopyContentFrom(nullptr), 0);
    EXPECT_TRUE(SameBytes(Stored(source), sourcePacked));
}

TEST_F(ContentTest, FailingSourceStoresNothingPacked) {
    const std::string previous = "the previous content\n";
    const std::string content = MixedBytes(100000, 8);
    struct Case {
        int32_t method;
        TBreakingSource::Mode mode;
        const char *id;
    };
    // Packed methods keep the previous content; stored as is, the old stream is
    // freed first and the entry is left without content.
    const Case cases[] = {
        {0, TBreakingSource::kShortRead, "TFileEntry.PackErr"},
        {255, TBreakingSource::kShortRead, "TFileEntry.PackErr"},
        {0, TBreakingSource::kRaise, "Test.SourceBroken"},
        {255, TBreakingSource::kRaise, "Test.SourceBroken"},
        {-1, TBreakingSource::kShortRead, "TMyStream.ReadErr"},
        {-1, TBreakingSource::kRaise, "Test.SourceBroken"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << " " << c.id);
        const std::string name = Numbered("s", n++);
        TFileEntry *f = NewEntry(name.c_str(), c.method);
        f->ImportFrom(Outside("prev", previous).c_str());
        const int32_t id = f->GetStreamID();
        const std::string packed = Stored(f);
        // Compared after the failure, to show that a packed import that breaks takes no block in
        // the document.
        const int32_t blocks = doc_->GetBlockCount();

        // The source breaks at byte 60000 of 100000, so part of the content has already been read
        // when the error comes.
        TBreakingSource source(content, 60000, c.mode);
        EXPECT_EQ(Raised([&] { f->StoreFrom(source); }).id, c.id);
        if (c.method == -1) {
            // The entry must be consistently empty: no stream, size 0 and checksum 0, a state that
            // passes the integrity check.
            EXPECT_EQ(f->GetStreamID(), -1);
            EXPECT_EQ(f->GetUnpackedSize(), 0);
            EXPECT_EQ(f->GetChecksum(), 0u);
            EXPECT_TRUE(f->CheckIntegrity());
        } else {
            EXPECT_EQ(f->GetStreamID(), id);
            EXPECT_EQ(Stored(f), packed);
            EXPECT_EQ(f->GetUnpackedSize(), int32_t(previous.size()));
            EXPECT_EQ(doc_->GetBlockCount(), blocks);
        }
        // The document stays sound through a save and a reopen.
        Reopen();
        f = File(name.c_str());
        TMyMemoryStream m;
        if (c.method == -1) {
            EXPECT_EQ(f->DecompressTo(m), -1);
        } else {
            EXPECT_EQ(f->DecompressTo(m), int32_t(previous.size()));
            EXPECT_EQ(std::string(m.Memory(), size_t(m.GetSize())), previous);
        }
    }
}

TEST_F(ContentTest, FailingPackDestinationStoresNothing) {
    const std::string previous = "the previous content\n";
    // Noise does not pack: the packed stream outgrows the limit below.
    std::string noise(2 << 20, '\0');
    uint32_t s = 12345;
    for (char &c : noise) {
        s = s * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after few steps, so the byte is taken from
        // bits 23 to 30; a packer would find the pattern in the low ones.
        c = char(s >> 23);
    }
    const std::string in = Outside("noise", noise);
    struct Case {
        int32_t method;
        const char *id;
    };
    // Three different identifiers, because the limit strikes at another point for each method: in
    // the program's own packer, in the stream that takes zlib's output, or while the document
    // itself is extended.
    const Case cases[] = {{255, "TFileEntry.PackErr"},
                          {0, "TMyStream.WriteErr"},
                          {-1, "TLinearStorage.AppendOutOfStorageCapacity"}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string name = Numbered("p", n++);
        TFileEntry *f = NewEntry(name.c_str(), c.method);
        f->ImportFrom(Outside("prev", previous).c_str());
        // Saved before the limit applies, so that only the import below can run into it.
        doc_->update();
        const int32_t id = f->GetStreamID();
        const std::string packed = Stored(f);
        // The document starts below 256 KiB, so it has room under the 512 KiB limit, but not for 2
        // MiB of noise.
        ASSERT_LT(fs::file_size(docPath_), 256u << 10);
        std::string raised;
        {
            // The limit lives only in this block. The save in Reopen and the files of the next
            // round are written without it.
            TFileSizeLimit limit(512 << 10);
            raised = Raised([&] { f->ImportFrom(in.c_str()); }).id;
        }
        EXPECT_EQ(raised, c.id);
        if (c.method != -1) {
            EXPECT_EQ(f->GetStreamID(), id);
            EXPECT_EQ(Stored(f), packed);
            EXPECT_EQ(f->GetUnpackedSize(), int32_t(previous.size()));
        } else {
            EXPECT_EQ(f->GetStreamID(), -1);
        }
        Reopen();
        TMyMemoryStream m;
        File(name.c_str())->DecompressTo(m);
        EXPECT_EQ(std::string(m.Memory(), size_t(m.GetSize())), c.method == -1 ? "" : previous);
    }
}

// A temporary folder too deep for another name: the unpacking's temporary file
// needs no name, so the export still works.
TEST_F(ContentTest, ExportNeedsNoTemporaryFileName) {
    TFileEntry *f = NewEntry("packed", 0);
    f->ImportFrom(Outside("in", "some content").c_str());
    std::string deep = tmp_;
    // Linux allows paths of 4095 characters, so in a folder whose path has 4088 a slash leaves
    // room for six more. The slash is appended before the size in the arguments is read, so the
    // path ends at exactly 4088.
    while (deep.size() < 4088)
        deep.append("/").append(std::min<size_t>(200, 4088 - deep.size()), 'd');
    fs::create_directories(deep);
    setenv("TMPDIR", deep.c_str(), 1);
    const std::string out = Path("out");
    EXPECT_EQ(f->ExportTo(out.c_str()), 12);
    EXPECT_EQ(ReadAll(out), "some content");
    EXPECT_TRUE(fs::is_empty(deep)); // and nothing was left there
    // The variable goes back to the fixture's folder, and removing the first 200 character level
    // takes the whole chain with it; the teardown would otherwise count it as a leftover.
    setenv("TMPDIR", tmp_.c_str(), 1);
    fs::remove_all(std::string(tmp_).append("/").append(200, 'd'));
}

TEST_F(ContentTest, ExportToAnUnreachablePathRaisesTheOpenRecord) {
    TFileEntry *f = NewEntry("packed", 255);
    f->ImportFrom(Outside("in", "some content").c_str());
    EXPECT_EQ(Raised([&] { f->ExportTo(Path("no/such/folder/out").c_str()); }).id,
              "TMyFileStream.OpenFileErr");
    EXPECT_EQ(Raised([&] { f->ImportFrom(Path("no such file").c_str()); }).id,
              "TMyFileStream.OpenFileErr");
    TMyMemoryStream m;
    // The failed import ended at opening the outside file, so the entry still holds its 12 bytes.
    EXPECT_EQ(f->DecompressTo(m), 12);
}

} // namespace

namespace {

// A source that counts the entries of a folder every time it is read, so a
// temporary file that has a name while packing runs is seen.
class TWatchingSource : public TMyMemoryStream {
  public:
    TWatchingSource(const std::string &bytes, std::string folder) : folder_(std::move(folder)) {
        write(bytes.data(), int(bytes.size()));
        seek(0, 0);
    }
    int _read(void *buffer, int length) override {
        int n = 0;
        for ([[maybe_unused]] const auto &e : fs::directory_iterator(folder_))
            ++n;
        // Keeps the highest count over all reads. A named file that exists for only part of the
        // packing is caught if any read happens while it is there.
        mostSeen = std::max(mostSeen, n);
        return TMyMemoryStream::_read(buffer, length);
    }
    int mostSeen = 0;

  private:
    std::string folder_;
};

// Replaces the int32 value from by to in the FAT of the file at path: the
// recorded unpacked size of an entry, for a document that lies about it.
void PatchFatValue(const std::string &path, int32_t from, int32_t to) {
    std::string bytes = DocTest::ReadAll(path);
    // The header holds the start and the end of the FAT as little-endian int32 values at offsets 9
    // and 13.
    const int32_t fatStart = LE32(bytes, 9), fatEnd = LE32(bytes, 13);
    int hits = 0;
    // Moves one byte at a time, since records contain names of varying length and their numbers
    // are not aligned.
    for (int32_t at = fatStart; at + 4 <= fatEnd; ++at) {
        if (LE32(bytes, size_t(at)) != from) continue;
        for (int i = 0; i < 4; ++i)
            bytes[size_t(at + i)] = char(uint32_t(to) >> (8 * i));
        ++hits;
    }
    // A failed assertion returns from here before the write, so the file on disk stays as it was.
    // Callers choose sizes that occur nowhere else in the FAT.
    ASSERT_EQ(hits, 1) << "the value must be found exactly once";
    DocTest::WriteAll(path, bytes);
}

} // namespace

// Packing and unpacking never give their temporary files a name in the
// temporary folder, so a killed process cannot leave one there.
TEST_F(ContentTest, PackingAndUnpackingUseNamelessTemporaryFiles) {
    const std::string content = MixedBytes(300000, 7);
    for (int32_t method : {0, 255}) {
        SCOPED_TRACE(method);
        TFileEntry *f = NewEntry(Numbered("w", method + 1).c_str(), method);
        // It watches the folder that TMPDIR names, where a temporary file with a name would show
        // up.
        TWatchingSource source(content, tmp_);
        EXPECT_GT(f->StoreFrom(source), 0);
        EXPECT_EQ(source.mostSeen, 0);
        TMyMemoryStream out;
        EXPECT_EQ(f->DecompressTo(out), int32_t(content.size()));
        EXPECT_EQ(TempCount(), 0);
    }
}

// An entry whose packed stream unpacks to more than its recorded size: the
// export stops with its own record, writes nothing past the size, and an
// existing target keeps its content.
TEST_F(ContentTest, UnpackingStopsAtTheRecordedSize) {
    const std::string big(200000, 'a');
    for (int32_t method : {0, 255}) {
        SCOPED_TRACE(method);
        const std::string name = Numbered("big", method + 1);
        NewEntry(name.c_str(), method)->ImportFrom(Outside("in", big).c_str());
        Reopen();
        // Reopen has saved the entry; the document is closed once more so that the patch works on
        // a file nobody has open.
        doc_.reset();
        PatchFatValue(docPath_, 200000, 10);
        Open();
        TFileEntry *f = File(name.c_str());
        ASSERT_EQ(f->GetUnpackedSize(), 10);
        // The checksum covers the stored stream and not the recorded size, so this check cannot
        // notice the false value, and the unpacking has to.
        EXPECT_TRUE(f->CheckIntegrity()); // the stored bytes themselves are intact

        const std::string target = Outside("target", "the file to keep");
        const Record r = Raised([&] { f->ExportTo(target.c_str()); });
        EXPECT_EQ(r.id, "TFileEntry.UnpackSizeErr");
        EXPECT_EQ(r.message, "The unpacked content is larger than the file's recorded size!");
        EXPECT_EQ(r.where, "TFileEntry::DecompressTo(TMyStream& to)const");
        EXPECT_EQ(r.params, "FileName = " + name + "\nPackMethod = " +
                                (method == 0 ? "ZLIB" : "LZ_QUORVID 0.1") + "\nUnpackedSize = 10");
        EXPECT_EQ(ReadAll(target), "the file to keep");

        TMyMemoryStream m;
        EXPECT_EQ(Raised([&] { f->DecompressTo(m); }).id, "TFileEntry.UnpackSizeErr");
        // The stream may have received some bytes before the error, but never more than the
        // recorded 10.
        EXPECT_LE(m.GetSize(), 10);
        // A copy inside the document stops the same way.
        TFileEntry *copy = NewEntry(("copy" + name).c_str(), -1);
        EXPECT_EQ(Raised([&] { copy->CopyContentFrom(f); }).id, "TFileEntry.UnpackSizeErr");
        // The broken entry and its copy are removed, so the next round starts without them in the
        // same document.
        doc_->GetRoot().DeleteFile(doc_->GetRoot().IndexOfFile(name.c_str()));
        doc_->GetRoot().DeleteFile(doc_->GetRoot().IndexOfFile(("copy" + name).c_str()));
    }
}

// An entry whose content is not as long as it records, in either direction
// (shorter or longer, stored as it is or packed, sizes no content can have):
// the export fails with the entry's record and an existing target keeps its
// content.
TEST_F(ContentTest, ExportOfAContentNotAsLongAsRecordedFails) {
    // Sizes the FAT holds nowhere else, so that the patch finds only them.
    const struct {
        int32_t method;
        // The first row cuts the content short and the others promise too much, up to the largest
        // int32, or a negative size. For the packed rows the stream ends after 10007 bytes while
        // 90001 are recorded.
        int32_t size, recorded;
    } cases[] = {
        {-1, 12345, 2},    {-1, 12345, 2147483647}, {-1, 12345, -5},
        {0, 10007, 90001}, {255, 10007, 90001},     {0, 10007, -5},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.recorded));
        const std::string name = Numbered("short", ++n);
        NewEntry(name.c_str(), c.method)
            ->ImportFrom(Outside("in", MixedBytes(size_t(c.size), unsigned(n))).c_str());
        Reopen();
        doc_.reset();
        PatchFatValue(docPath_, c.size, c.recorded);
        Open();
        TFileEntry *f = File(name.c_str());
        ASSERT_EQ(f->GetUnpackedSize(), c.recorded);
        const std::string target = Outside("target", "the file to keep");
        // All rows raise the same identifier, whether the content is too long, too short or
        // recorded with an impossible size.
        EXPECT_EQ(Raised([&] { f->ExportTo(target.c_str()); }).id, "TFileEntry.UnpackSizeErr");
        EXPECT_EQ(ReadAll(target), "the file to keep");
        doc_->GetRoot().DeleteFile(doc_->GetRoot().IndexOfFile(name.c_str()));
    }
}

// Exporting over an existing file replaces it only with a complete, checked
// content: a damaged entry leaves the old file, a good one replaces it whole
// and keeps the old file's permissions.
TEST_F(ContentTest, ExportReplacesAnExistingFileOnlyWhenComplete) {
    const std::string content = MixedBytes(40000, 9);
    TFileEntry *good = NewEntry("good", 0);
    good->ImportFrom(Outside("in", content).c_str());
    TFileEntry *bad = NewEntry("bad", 0);
    bad->ImportFrom(Outside("in2", content).c_str());
    // This reopens the document, so good and bad no longer point to live entries and the lines
    // below look both up by name.
    DamageStoredByte("bad", 50);

    const std::string target = Outside("target", "old content");
    // The mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that did not carry the permissions over would show.
    chmod(target.c_str(), 0640);
    // The damaged entry goes first, while the target still holds its old content; the good export
    // then replaces that same file.
    EXPECT_EQ(Raised([&] { File("bad")->ExportTo(target.c_str()); }).id,
              "TFileEntry.ChkIntegrityErrors");
    EXPECT_EQ(ReadAll(target), "old content");
    EXPECT_EQ(File("good")->ExportTo(target.c_str()), int32_t(content.size()));
    EXPECT_TRUE(ReadAll(target) == content);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the documents, the inputs and the target is in the folder.
    std::set<std::string> names;
    // An export that prepares its output beside the target must leave no second file there, after
    // the failure or the success. The name "tmp" is the fixture's own temporary folder.
    for (const auto &e : fs::directory_iterator(dir_))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"doc.qmf", "in", "in2", "target", "tmp"}));
}
