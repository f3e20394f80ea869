// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Both pack methods over more than 64 MiB, from a source that makes its bytes on
// the fly, through a packed file, into a sink that checks them on the fly: no
// side ever holds the whole content, and neither may the packers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "file_stream.h"
#include "lz_quorvid.h"
#include "my_zlib.h"
#include "pack_test_util.h"

using namespace PackTest;

namespace {

constexpr int64_t kTotal = 72ll << 20;

// Endless mixed content: text, noise, runs and repeats of the previous piece.
// The sequence does not depend on how it is asked for.
class TContent {
  public:
    explicit TContent(uint64_t seed) : random_(seed) {}
    void Fill(uint8_t *to, size_t n) {
        while (n > 0) {
            if (at_ == piece_.size()) NextPiece();
            const size_t k = std::min(n, piece_.size() - at_);
            memcpy(to, piece_.data() + at_, k);
            at_ += k;
            to += k;
            n -= k;
        }
    }

  private:
    void NextPiece() {
        const uint32_t kind = random_.Below(100);
        const size_t size = 256 + random_.Below(8192);
        if (kind < 8 && !piece_.empty()) {
            // the previous piece again
        } else if (kind < 70) {
            piece_ = TextBytes(size, random_.Next());
        } else if (kind < 85) {
            piece_ = RandomBytes(size, random_.Next());
        } else {
            piece_.assign(size, uint8_t(random_.Next()));
        }
        at_ = 0;
    }

    TRandom random_;
    Bytes piece_;
    size_t at_ = 0;
};

class TGeneratedSource : public TMyStream {
  public:
    TGeneratedSource(uint64_t seed, int64_t size) : content_(seed), left_(size) {}
    const char *GetName() const override { return "generated source"; }
    int _read(void *buffer, int length) override {
        const int n = int(std::min<int64_t>(left_, std::max(length, 0)));
        content_.Fill(static_cast<uint8_t *>(buffer), size_t(n));
        left_ -= n;
        return n;
    }
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int, int) override { return 0; }

  private:
    TContent content_;
    int64_t left_;
};

class TCheckingSink : public TMyStream {
  public:
    explicit TCheckingSink(uint64_t seed) : expected_(seed) {}
    const char *GetName() const override { return "checking sink"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        if (length < 1) return 0;
        scratch_.resize(size_t(length));
        expected_.Fill(scratch_.data(), scratch_.size());
        if (firstMismatch_ < 0 && memcmp(buffer, scratch_.data(), scratch_.size()) != 0)
            firstMismatch_ = received_;
        received_ += length;
        return length;
    }
    int _SetSize(int) override { return -1; }
    int seek(int, int) override { return 0; }

    int64_t Received() const { return received_; }
    int64_t FirstMismatch() const { return firstMismatch_; }

  private:
    TContent expected_;
    Bytes scratch_;
    int64_t received_ = 0;
    int64_t firstMismatch_ = -1;
};

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <class TPack, class TUnpack>
void PackThroughFile(uint64_t seed, TPack pack, TUnpack unpack) {
    TTempFolder folder;
    const std::string path = folder.File("packed");
    const long before = PeakResidentKiB();
    {
        TGeneratedSource source(seed, kTotal);
        TMyCreateFile file(path.c_str());
        ASSERT_EQ(pack(source, file), 0);
    }
    TCheckingSink sink(seed);
    {
        TMyOpenReadFile file(path.c_str());
        EXPECT_LT(file.GetSize(), kTotal / 2); // the content is mostly compressible
        ASSERT_EQ(unpack(file, sink), 0);
    }
    EXPECT_EQ(sink.Received(), kTotal);
    EXPECT_EQ(sink.FirstMismatch(), -1);
    // Holding the content anywhere would add tens of MiB to the peak.
    EXPECT_LT(PeakResidentKiB() - before, 8 * 1024);
}

} // namespace

TEST(PackLarge, OwnMethodPacksMoreThan64MiBInConstantMemory) {
    PackThroughFile(
        1, [](TMyStream &in, TMyStream &out) { return LzQuorvid::Compress(in, out, 6); },
        [](TMyStream &in, TMyStream &out) { return LzQuorvid::Decompress(in, out); });
}

TEST(PackLarge, ZlibPacksMoreThan64MiBInConstantMemory) {
    TMyZlib zlib;
    PackThroughFile(
        2, [&](TMyStream &in, TMyStream &out) { return zlib.Compress(in, out, 6); },
        [&](TMyStream &in, TMyStream &out) { return zlib.Decompress(in, out); });
}
