// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// One run over arbitrary bytes for the own pack method, shared by the libFuzzer
// target and by the test that replays fuzz/corpus/lz: the bytes are decoded as a
// packed stream, then packed and unpacked again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lz_quorvid.h"
#include "my_stream.h"

namespace LzFuzz {

// Reads the caller's bytes without copying them.
class TInputStream : public TMyStream {
  public:
    TInputStream(const uint8_t *data, size_t size)
        : data_(data), size_(int(std::min<size_t>(size, 0x7FFFFFFF))) {}
    const char *GetName() const override { return "fuzz input"; }
    int _read(void *buffer, int length) override {
        const int n = std::clamp(size_ - position_, 0, std::max(length, 0));
        if (n > 0) memcpy(buffer, data_ + position_, size_t(n));
        position_ += n;
        return n;
    }
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override {
        int64_t p = origin == 0 ? offset : origin == 1 ? int64_t(position_) + offset : size_;
        position_ = int(std::clamp<int64_t>(p, 0, size_));
        return position_;
    }

  private:
    const uint8_t *data_;
    int size_;
    int position_ = 0;
};

// Takes any amount of output, keeping only its count and its first bytes.
class TSink : public TMyStream {
  public:
    const char *GetName() const override { return "fuzz sink"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        if (length < 1) return 0;
        const size_t keep =
            std::min(sizeof(head_) - std::min(sizeof(head_), size_), size_t(length));
        memcpy(head_ + size_, buffer, keep);
        size_ += size_t(length);
        return length;
    }
    int _SetSize(int) override { return -1; }
    int seek(int, int) override { return int(std::min<size_t>(size_, 0x7FFFFFFF)); }

    size_t Size() const { return size_; }
    const uint8_t *Head() const { return head_; }
    static constexpr size_t kHeadSize = 1 << 16;

  private:
    uint8_t head_[kHeadSize];
    size_t size_ = 0;
};

struct TResult {
    int decodeStatus;
    bool statusKnown; // one of the statuses the header lists
    bool roundTripOk; // packing the bytes and unpacking them gave them back (or not tried)
};

// The round trip is optional: packing allocates some 350 KiB, which costs the
// fuzzer far more per run than decoding does.
inline TResult RunOne(const uint8_t *data, size_t size, bool roundTrip) {
    TResult result{};
    {
        TInputStream in(data, size);
        auto out = std::make_unique<TSink>();
        result.decodeStatus = LzQuorvid::Decompress(in, *out);
        result.statusKnown = result.decodeStatus <= LzQuorvid::LzOk &&
                             result.decodeStatus >= LzQuorvid::LzWriteFailed;
    }
    if (!roundTrip) {
        result.roundTripOk = true;
        return result;
    }
    const size_t limit = std::min(size, TSink::kHeadSize);
    TInputStream plain(data, limit);
    TMyMemoryStream packed;
    const int level = limit ? data[0] % 10 : 0;
    auto back = std::make_unique<TSink>();
    result.roundTripOk = LzQuorvid::Compress(plain, packed, level) == LzQuorvid::LzOk;
    packed.seek(0, 0);
    result.roundTripOk = result.roundTripOk &&
                         LzQuorvid::Decompress(packed, *back) == LzQuorvid::LzOk &&
                         back->Size() == limit && memcmp(back->Head(), data, limit) == 0;
    return result;
}

} // namespace LzFuzz
