// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// A stream far larger than any buffer is sealed and opened through files in
// constant memory: the process's peak memory does not grow with its size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>

#include "file_stream.h"
#include "qbx_crypto.h"

namespace {

using namespace QbxCrypto;

constexpr int64_t kSize = (int64_t(256) << 20) + 4321;

// The byte at position i of the content, made on the fly.
uint8_t ByteAt(int64_t i) {
    return uint8_t((i * 2654435761u) >> 13);
}

// Hands out kSize made-up bytes.
class TMadeSource : public TMyStream {
  public:
    const char *GetName() const override { return "made source"; }
    int _read(void *buffer, int length) override {
        const int n = int(std::min<int64_t>(length, kSize - at_));
        auto *p = static_cast<uint8_t *>(buffer);
        for (int i = 0; i < n; ++i)
            p[i] = ByteAt(at_ + i);
        at_ += n;
        return n;
    }
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override {
        if (origin == 2) return int(kSize);
        return origin == 0 ? offset : int(at_);
    }

  private:
    int64_t at_ = 0;
};

// Compares what is written with the made-up bytes.
class TCheckingSink : public TMyStream {
  public:
    const char *GetName() const override { return "checking sink"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        const auto *p = static_cast<const uint8_t *>(buffer);
        for (int i = 0; i < length; ++i)
            if (p[i] != ByteAt(at_ + i)) ++wrong_;
        at_ += length;
        return length;
    }
    int _SetSize(int) override { return -1; }
    int seek(int, int) override { return int(at_); }
    int64_t At() const { return at_; }
    int64_t Wrong() const { return wrong_; }

  private:
    int64_t at_ = 0, wrong_ = 0;
};

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(CryptoLarge, SealsAndOpensInConstantMemory) {
    TSecretKey key;
    const TKeyRecord record = CreateKeyRecord("pw", 2, TKdfParams{1, 8u << 20}, key);
    const TBinding binding = ContentBinding(record, 100, int32_t(kSize));
    const long before = PeakKiB();
    TMyAnonymousFile sealed;
    {
        TMadeSource source;
        SealStream(key, 0, binding, source, sealed);
    }
    EXPECT_EQ(int64_t(sealed.GetSize()), SealedSize(kSize));
    sealed.seek(0, 0);
    TCheckingSink sink;
    OpenStream(key, binding, sealed, sink, 0);
    EXPECT_EQ(sink.At(), kSize);
    EXPECT_EQ(sink.Wrong(), 0);
    const long grown = PeakKiB() - before;
    RecordProperty("peak_growth_kib", std::to_string(grown));
    EXPECT_LT(grown, 16 * 1024) << "peak memory grew by " << grown << " KiB";
}

} // namespace
