// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Import and export of a file of more than 64 MiB with each pack method, through
// a saved and reopened document, compared byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "linear_storage.h"
#include "my_tools.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = (72u << 20) + 12345; // not a multiple of any buffer

// Text, noise and runs, made piece by piece.
class TContent {
  public:
    explicit TContent(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    void Append(std::string &out) {
        static const char *const kWords[] = {"alpha ",   "beta ",    "gamma ", "delta\n",
                                             "quorvid ", "storage ", "zlib ",  "entry "};
        uint64_t r = Next();
        switch (r % 4) {
        case 0:
        case 1:
            for (int i = 0; i < 40; ++i)
                out += kWords[Next() % 8];
            break;
        case 2:
            for (int i = 0; i < 300; ++i)
                out += char(Next());
            break;
        default:
            out.append(100 + (r >> 8) % 4000, char(r >> 20));
        }
    }

  private:
    uint64_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    uint64_t s_;
};

void WriteContent(const std::string &path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    TContent content(2024);
    std::string piece;
    for (size_t written = 0; written < kSize;) {
        piece.clear();
        while (piece.size() < (1u << 20))
            content.Append(piece);
        size_t n = std::min(piece.size(), kSize - written);
        out.write(piece.data(), std::streamsize(n));
        written += n;
    }
}

::testing::AssertionResult SameFiles(const std::string &a, const std::string &b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (size_t offset = 0;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        const size_t na = size_t(fa.gcount()), nb = size_t(fb.gcount());
        const size_t n = std::min(na, nb);
        for (size_t i = 0; i < n; ++i)
            if (ba[i] != bb[i])
                return ::testing::AssertionFailure() << "first difference at " << offset + i;
        if (na != nb) return ::testing::AssertionFailure() << "sizes differ after " << offset + n;
        if (na == 0) return ::testing::AssertionSuccess();
        offset += n;
    }
}

TEST_F(DocTest, LargeFileThroughEachPackMethod) {
    const std::string tmp = Path("tmp");
    fs::create_directory(tmp);
    const char *oldTmp = getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);

    const std::string source = Path("source.bin");
    WriteContent(source);
    ASSERT_EQ(fs::file_size(source), kSize);
    const std::string docPath = NewDocFile();
    struct Case {
        int32_t method, level;
        const char *name;
    };
    const Case cases[] = {{-1, 6, "raw"}, {0, 1, "zlib"}, {255, 1, "own"}};
    {
        TStructStorageDocument doc(docPath.c_str(), false, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            doc.SetDefPackMethod(c.method);
            doc.SetDefPackLevel(c.level);
            TFileEntry *f = doc._FindFile(c.name, true);
            const int32_t stored = f->ImportFrom(source.c_str());
            EXPECT_EQ(stored, f->GetStoredSize());
            EXPECT_EQ(f->GetUnpackedSize(), int32_t(kSize));
            if (c.method == -1)
                EXPECT_EQ(stored, int32_t(kSize));
            else
                EXPECT_LT(stored, int32_t(kSize / 2));
            EXPECT_EQ(f->GetChecksum(), doc.GetStorage().GetStreamChecksum(f->GetStreamID()));
        }
        // Before the save, the unpacked copy at least went to the disk (and
        // past 64 MiB a helper synced it), all but its last run.
        EXPECT_GE(doc.GetStorage().WrittenBehind(), int64_t(kSize) - (8 << 20));
        doc.update();
    }
    TStructStorageDocument doc(docPath.c_str(), true, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFileEntry *f = doc._FindFile(c.name, false);
        ASSERT_NE(f, nullptr);
        const std::string out = Path(std::string(c.name) + ".out");
        EXPECT_EQ(f->ExportTo(out.c_str()), int32_t(kSize));
        EXPECT_TRUE(SameFiles(source, out));
        fs::remove(out);
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "temporary files left behind";
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A large import is synced early by a helper thread. When the disk fails one
// of those syncs, the save fails too and leaves the saved state, however
// often it is tried: those bytes are not known to be on the disk.
TEST_F(DocTest, FailedEarlySyncFailsTheSave) {
    const std::string source = Path("source.bin");
    WriteContent(source);
    const std::string docPath = NewDocFile();
    {
        TStructStorageDocument doc(docPath.c_str(), false, nullptr);
        doc.SetDefPackMethod(-1);
        doc._FindFile("kept.txt", true)->ImportFrom(source.c_str());
        doc.update();
    }
    const uintmax_t savedSize = fs::file_size(docPath);
    static std::atomic<int> calls{0};
    calls = 0;
    struct TFailingSync {
        int (*before)(int) = TLinearStorage::WriteBehindSync;
        TFailingSync() {
            TLinearStorage::WriteBehindSync = [](int) {
                ++calls;
                errno = EIO;
                return -1;
            };
        }
        ~TFailingSync() { TLinearStorage::WriteBehindSync = before; }
    } failing;
    {
        // Buffered, as documents opened through the library are: the import,
        // then the save.
        TStructStorageDocument doc(docPath.c_str(), false, nullptr);
        doc.SetBuffered(true);
        doc._FindFile("lost.bin", true)->ImportFrom(source.c_str());
        EXPECT_EQ(RaisedId([&] { doc.update(); }), "TMyStream.FlushErr");
        EXPECT_GE(calls.load(), 1);
        EXPECT_EQ(RaisedId([&] { doc.update(); }), "TMyStream.FlushErr");
    }
    // The document on disk is the one saved before, and reads back whole.
    TStructStorageDocument doc(docPath.c_str(), true, nullptr);
    EXPECT_EQ(doc._FindFile("lost.bin", false), nullptr);
    TFileEntry *kept = doc._FindFile("kept.txt", false);
    ASSERT_NE(kept, nullptr);
    const std::string out = Path("kept.out");
    EXPECT_EQ(kept->ExportTo(out.c_str()), int32_t(kSize));
    EXPECT_TRUE(SameFiles(source, out));
    EXPECT_GE(fs::file_size(docPath), savedSize);
}

} // namespace
