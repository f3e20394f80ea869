// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "lz_quorvid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lz_quorvid_internal.h"
#include "my_stream.h"
#include "my_tools.h"

namespace LzQuorvid {
namespace {

constexpr int W = 32768;                        // window size, largest distance
constexpr int kHashMask = 0x7FFF;               // 15-bit hash
constexpr int kMinMatch = 4;                    // shortest match; also the key length
constexpr int kMaxMatch = 259;                  // 4 + 255
constexpr int kMaxLiteralRun = 32768;           // 1 + 32767
constexpr int kRefillThreshold = 2 * kMaxMatch; // the window slides at 518 unread bytes or fewer
constexpr int kIoBufferSize = 32768;            // packed-side buffer of both directions
static_assert(W <= kMaxLiteralRun, "a literal run never exceeds the lookahead");
constexpr unsigned char kMagic[3] = {'X', 'Q', 'Z'};
constexpr unsigned char kVersion = 1;

enum TTokenType : uint32_t { TokEnd = 0, TokLiteral = 1, TokMatch = 2, TokInvalid = 3 };

struct TLevelRow {
    int minDistance;  // closer candidates are skipped
    int chainLimit;   // candidates examined per position
    int enoughLength; // a match this long ends the search
};

constexpr TLevelRow kLevelTable[10] = {
    {1, 1, 4},    {1, 8, 8},    {1, 32, 8},     {1, 64, 16},    {1, 128, 16},
    {1, 256, 32}, {1, 512, 64}, {1, 1024, 128}, {1, 2048, 256}, {1, 4096, 256},
};

// Little-endian loads and stores for the bit streams; native loads where only
// equality or the first differing byte matters.
inline uint64_t LoadLE64(const unsigned char *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void StoreLE64(unsigned char *p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    memcpy(p, &v, 8);
}

inline uint32_t LoadLE32(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline uint64_t Load64(const unsigned char *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Index of the first differing byte of two native 8-byte loads whose XOR is x != 0.
inline int FirstDifference(uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(x) >> 3;
    else
        return std::countl_zero(x) >> 3;
}

inline uint32_t HashStep(uint32_t hash, unsigned char b) {
    return ((hash << 4) ^ b) & kHashMask;
}

// Equal leading bytes, counted in whole groups of 4; only when every whole group
// within the limit is equal are the last (limit mod 4) bytes counted one by one.
inline int MatchLength(const unsigned char *earlier, const unsigned char *current, int limit) {
    if (limit < kMinMatch) return 0;
    const int whole = limit & ~3;
    int len = 0;
    for (; len + 8 <= whole; len += 8) {
        uint64_t x = Load64(earlier + len) ^ Load64(current + len);
        if (x) return len + (FirstDifference(x) & ~3);
    }
    if (len < whole) {
        if (Load32(earlier + len) != Load32(current + len)) return len;
        len += 4;
    }
    while (len < limit && earlier[len] == current[len])
        ++len;
    return len;
}

// One token for the writer.
struct TCompressionBlock {
    TTokenType type = TokEnd;
    const unsigned char *literals = nullptr; // literal run: its bytes
    int length = 0;                          // literal count or match length; 0 = no token
    int distance = 0;                        // match only
    uint32_t checksum = 0;                   // end token only
};

// The compressor's window over the source, its hash chains and the checksum of
// everything read.
class TCompressInputBuf {
  public:
    TCompressInputBuf(TMyStream &source, int level, int32_t rebaseAt)
        : source_(source), row_(kLevelTable[level]), rebaseAt_(rebaseAt) {
        std::fill(std::begin(head_), std::end(head_), -1);
        std::fill(std::begin(previous_), std::end(previous_), -1);
    }

    // Slides and refills the window when 518 or fewer unread bytes remain;
    // returns the unread bytes.
    int FillWindow();
    // The next literal run and/or match; false when the input is used up.
    bool FindToken(TCompressionBlock &literal, TCompressionBlock &match);
    uint32_t Checksum() const { return checksum_; }

  private:
    void Insert(int32_t position, uint32_t hash) {
        previous_[position & (W - 1)] = head_[hash];
        head_[hash] = position;
    }
    void Rebase();

    TMyStream &source_;
    bool endOfInput_ = false;
    unsigned char window_[2 * W] = {}; // lookahead from index W, history before it
    int historyLength_ = 0;            // real input bytes before index W at the last refill
    int lookahead_ = 0;                // valid bytes from index W at the last refill
    int current_ = W;                  // index of the first byte not yet coded
    int32_t absolute_ = 0;             // input bytes before current_ (see Rebase)
    uint32_t hash_ = 0;                // over the last four bytes hashed
    int32_t head_[W];                  // newest position per hash value, -1 = none
    int32_t previous_[W];              // older position with the same hash, by position mod W
    TLevelRow row_;
    int32_t rebaseAt_;      // absolute position that triggers Rebase
    uint32_t checksum_ = 1; // Adler-32 of the bytes read so far
};

int TCompressInputBuf::FillWindow() {
    int consumed = current_ - W;
    int remaining = lookahead_ - consumed;
    if (remaining > kRefillThreshold) return remaining;
    int keep = std::min(W, historyLength_ + consumed);
    memmove(window_ + W - keep, window_ + current_ - keep, size_t(keep + remaining));
    historyLength_ = keep;
    int got = 0;
    if (!endOfInput_) {
        int want = W - remaining;
        unsigned char *to = window_ + W + remaining;
        got = std::clamp(source_._read(to, want), 0, want);
        if (got < want) endOfInput_ = true;
        checksum_ = MyTools::ChecksumUpdate(checksum_, to, size_t(got));
    }
    lookahead_ = remaining + got;
    current_ = W;
    return lookahead_;
}

// Positions are int32; lowering all of them by a multiple of W keeps every
// distance and every index modulo W, and drops only entries that are already far
// out of reach.
void TCompressInputBuf::Rebase() {
    const int32_t shift = rebaseAt_ - 2 * W;
    absolute_ -= shift;
    for (int32_t &p : head_)
        p = p >= shift ? p - shift : -1;
    for (int32_t &p : previous_)
        p = p >= shift ? p - shift : -1;
}

bool TCompressInputBuf::FindToken(TCompressionBlock &literal, TCompressionBlock &match) {
    literal.length = 0;
    match.length = 0;
    const int n = FillWindow();
    if (n <= 0) return false;
    if (absolute_ >= rebaseAt_) Rebase();

    const unsigned char *s = window_ + current_;
    const int32_t a = absolute_;
    literal.type = TokLiteral;
    literal.literals = s;
    if (n < kMinMatch) {
        literal.length = n;
        current_ += n;
        absolute_ += n;
        return true;
    }

    // The hash already covers the bytes before s; positions a..a+2 get their keys
    // here, when the four bytes of each key are real input.
    uint32_t h = hash_;
    const bool insertPrimed = historyLength_ + (current_ - W) >= kMinMatch;
    for (int k = 0; k < 3; ++k) {
        h = HashStep(h, s[k]);
        if (insertPrimed) Insert(a + k, h);
    }

    const int minDistance = row_.minDistance;
    const int chainLimit = row_.chainLimit;
    const int enough = row_.enoughLength;
    for (int i = 3; i < n; ++i) {
        h = HashStep(h, s[i]);
        const int32_t p = a + i;            // position whose key is s[i-3..i]
        const unsigned char *m = s + i - 3; // where a match would start
        const int limit = std::min(n - (i - 3), kMaxMatch);
        int best = 0, bestDistance = 0;
        int32_t candidate = head_[h];
        for (int budget = chainLimit; candidate >= 0 && budget > 0; --budget) {
            const int distance = p - candidate;
            if (unsigned(distance - 1) >= unsigned(W)) break; // beyond the window
            const int32_t next = previous_[candidate & (W - 1)];
            if (distance >= minDistance) {
                const unsigned char *e = m - distance;
                // A longer match must also agree at the group (or byte) just past
                // the best so far; checking that first rejects most candidates.
                bool promising =
                    best == 0 ||
                    (best + 4 <= limit ? Load32(e + best) == Load32(m + best) : e[best] == m[best]);
                if (promising) {
                    int len = MatchLength(e, m, limit);
                    if (len >= kMinMatch && len > best) {
                        best = len;
                        bestDistance = distance;
                        // Nothing beats the limit, so stopping there changes nothing.
                        if (len >= enough || len == limit) break;
                    }
                }
            }
            candidate = next;
        }
        if (best) {
            Insert(p, h);
            for (int k = i + 1; k <= i + best - 4; ++k) {
                h = HashStep(h, s[k]);
                Insert(a + k, h);
            }
            hash_ = h;
            literal.length = i - 3;
            match.type = TokMatch;
            match.length = best;
            match.distance = bestDistance;
            current_ += (i - 3) + best;
            absolute_ = a + i + best - 3;
            return true;
        }
        Insert(p, h);
    }
    hash_ = h;
    literal.length = n;
    current_ += n;
    absolute_ += n;
    return true;
}

// Collects the packed bits, least significant first, and writes them out in
// 32768-byte pieces.
class TCompressOutputBuf {
  public:
    explicit TCompressOutputBuf(TMyStream &destination) : destination_(destination) {}

    void WriteHeader() {
        memcpy(buffer_, kMagic, 3);
        buffer_[3] = kVersion;
        count_ = 4;
    }
    // Appends the low width bits of value (width 1 to 32).
    void WriteBits(uint32_t value, int width) {
        bits_ |= uint64_t(value) << bitCount_;
        bitCount_ += width;
        StoreLE64(buffer_ + count_, bits_);
        const int whole = bitCount_ >> 3;
        count_ += whole;
        bits_ >>= whole * 8; // whole is at most 4 here
        bitCount_ &= 7;
        if (count_ >= kIoBufferSize) Flush();
    }
    void WriteBlock(const TCompressionBlock &block);
    // Completes the last byte with zero bits and writes out the rest.
    void Finish() {
        if (bitCount_) {
            buffer_[count_++] = uint8_t(bits_);
            bits_ = 0;
            bitCount_ = 0;
        }
        if (count_ && !failed_ && destination_._write(buffer_, count_) != count_) failed_ = true;
        count_ = 0;
    }
    bool Failed() const { return failed_; }

  private:
    void Flush() {
        if (!failed_ && destination_._write(buffer_, kIoBufferSize) != kIoBufferSize)
            failed_ = true;
        count_ -= kIoBufferSize;
        memmove(buffer_, buffer_ + kIoBufferSize, size_t(count_));
    }

    TMyStream &destination_;
    unsigned char buffer_[kIoBufferSize + 8] = {}; // room for one 8-byte store past the end
    int count_ = 0;                                // complete bytes in buffer_
    uint64_t bits_ = 0;                            // pending bits of the incomplete byte
    int bitCount_ = 0;                             // 0..7 between calls
    bool failed_ = false;                          // a write came back short
};

void TCompressOutputBuf::WriteBlock(const TCompressionBlock &block) {
    switch (block.type) {
    case TokLiteral: {
        WriteBits(TokLiteral | uint32_t(block.length - 1) << 2, 17);
        const unsigned char *p = block.literals;
        int left = block.length;
        for (; left >= 4; left -= 4, p += 4)
            WriteBits(LoadLE32(p), 32);
        for (; left > 0; --left, ++p)
            WriteBits(*p, 8);
        break;
    }
    case TokMatch:
        WriteBits(TokMatch | uint32_t(block.length - kMinMatch) << 2 |
                      uint32_t(block.distance - 1) << 10,
                  25);
        break;
    case TokEnd:
        WriteBits(TokEnd | (block.checksum & 0xFFFF) << 2, 18);
        WriteBits(block.checksum >> 16, 16);
        break;
    case TokInvalid:
        break;
    }
}

// The decoder's bit reader over the packed source.
class TDecompressInputBuf {
  public:
    explicit TDecompressInputBuf(TMyStream &source) : source_(source) {}

    // Reads a field of width 1 to 32 bits; false when the input ends first.
    bool ReadBits(int width, uint32_t &value) {
        if (bitCount_ < width && !Fill(width)) return false;
        value = uint32_t(bits_ & ((uint64_t(1) << width) - 1));
        bits_ >>= width;
        bitCount_ -= width;
        return true;
    }
    // Reads count 8-bit fields into to; false when the input ends first.
    bool ReadBytes(unsigned char *to, int count);

  private:
    // Makes at least need (at most 32) bits available.
    bool Fill(int need);

    TMyStream &source_;
    bool endOfInput_ = false;
    unsigned char buffer_[kIoBufferSize] = {};
    int size_ = 0;      // bytes in buffer_
    int position_ = 0;  // next byte of buffer_ to take
    uint64_t bits_ = 0; // bits taken but not yet read; all bits above bitCount_ are 0
    int bitCount_ = 0;
};

bool TDecompressInputBuf::Fill(int need) {
    while (bitCount_ < need) {
        if (size_ - position_ >= 8) {
            const int take = (63 - bitCount_) >> 3; // whole bytes that fit, 4 to 7 here
            const uint64_t v = LoadLE64(buffer_ + position_) & ((uint64_t(1) << (take * 8)) - 1);
            bits_ |= v << bitCount_;
            bitCount_ += take * 8;
            position_ += take;
        } else if (position_ < size_) {
            bits_ |= uint64_t(buffer_[position_++]) << bitCount_;
            bitCount_ += 8;
        } else {
            if (endOfInput_) return false;
            size_ = std::clamp(source_._read(buffer_, kIoBufferSize), 0, kIoBufferSize);
            position_ = 0;
            if (size_ < kIoBufferSize) endOfInput_ = true;
            if (size_ == 0) return false;
        }
    }
    return true;
}

bool TDecompressInputBuf::ReadBytes(unsigned char *to, int count) {
    // Eight bytes per step straight from the buffer: the output bytes are the
    // pending bits followed by the new ones, and the bit offset stays the same.
    while (count >= 8 && size_ - position_ >= 8) {
        const uint64_t v = LoadLE64(buffer_ + position_);
        position_ += 8;
        if (bitCount_ == 0) {
            StoreLE64(to, v);
        } else {
            StoreLE64(to, bits_ | v << bitCount_);
            bits_ = v >> (64 - bitCount_);
        }
        to += 8;
        count -= 8;
    }
    while (count > 0) {
        if (bitCount_ < 8 && !Fill(8)) return false;
        int k = std::min(count, bitCount_ >> 3);
        for (int j = 0; j < k; ++j) {
            to[j] = uint8_t(bits_);
            bits_ >>= 8;
        }
        bitCount_ -= 8 * k;
        to += k;
        count -= k;
    }
    return true;
}

// The decoder's output window: the last W bytes of history before index W, new
// bytes from W on; written out whenever the upper half has to make room.
class TDecompressOutputBuf {
  public:
    explicit TDecompressOutputBuf(TMyStream &destination) : destination_(destination) {}

    // Room for count (1..W) more bytes at the write position, or null when
    // writing out failed.
    unsigned char *Reserve(int count) {
        if (position_ + count > 2 * W && !Slide()) return nullptr;
        return window_ + position_;
    }
    // Takes count bytes placed at the write position.
    void Commit(int count) {
        position_ += count;
        produced_ += uint64_t(count);
    }
    int CopyMatch(int length, int distance);
    uint32_t Checksum() {
        checksum_ =
            MyTools::ChecksumUpdate(checksum_, window_ + checked_, size_t(position_ - checked_));
        checked_ = position_;
        return checksum_;
    }
    // Writes out the bytes not yet written.
    bool WriteOut() {
        const int n = position_ - W;
        return n == 0 || destination_._write(window_ + W, n) == n;
    }

  private:
    bool Slide() {
        Checksum();
        if (!WriteOut()) return false;
        memmove(window_, window_ + position_ - W, W);
        position_ = checked_ = W;
        return true;
    }

    TMyStream &destination_;
    unsigned char window_[2 * W + 8] = {}; // 8 bytes slack for 8-byte match copies
    int position_ = W;                     // write position, W..2W
    int checked_ = W;                      // bytes before it are in checksum_
    uint64_t produced_ = 0;                // all bytes unpacked so far
    uint32_t checksum_ = 1;
};

int TDecompressOutputBuf::CopyMatch(int length, int distance) {
    if (length < kMinMatch || length > kMaxMatch || distance < 1 || distance > W)
        return LzBadDistance;
    // A match may not reach before the first unpacked byte.
    if (uint64_t(distance) > produced_) return LzBadDistance;
    unsigned char *to = Reserve(length);
    if (!to) return LzWriteFailed;
    const unsigned char *from = to - distance;
    if (distance == 1) {
        memset(to, *from, size_t(length));
    } else if (distance >= 8) {
        // Each 8-byte step reads bytes at least 8 behind, all written already;
        // the last step may run up to 7 bytes past the end, into the slack.
        for (int k = 0; k < length; k += 8)
            memcpy(to + k, from + k, 8);
    } else {
        for (int k = 0; k < length; ++k)
            to[k] = from[k];
    }
    Commit(length);
    return LzOk;
}

} // namespace

int Internal::Compress(TMyStream &source, TMyStream &destination, int level, int32_t rebaseAt) {
    level = std::clamp(level, kMinLevel, kMaxLevel);
    auto in = std::make_unique<TCompressInputBuf>(source, level, rebaseAt);
    auto out = std::make_unique<TCompressOutputBuf>(destination);
    out->WriteHeader();
    TCompressionBlock literal, match;
    while (!out->Failed() && in->FindToken(literal, match)) {
        if (literal.length) out->WriteBlock(literal);
        if (match.length) out->WriteBlock(match);
    }
    TCompressionBlock end;
    end.type = TokEnd;
    end.checksum = in->Checksum();
    out->WriteBlock(end);
    out->Finish();
    return out->Failed() ? LzWriteFailed : LzOk;
}

int Compress(TMyStream &source, TMyStream &destination, int level) {
    return Internal::Compress(source, destination, level, Internal::kDefaultRebaseAt);
}

int Decompress(TMyStream &source, TMyStream &destination) {
    auto in = std::make_unique<TDecompressInputBuf>(source);
    auto out = std::make_unique<TDecompressOutputBuf>(destination);

    uint32_t header[4];
    for (uint32_t &b : header)
        if (!in->ReadBits(8, b)) return LzBadHeader;
    if (header[0] != kMagic[0] || header[1] != kMagic[1] || header[2] != kMagic[2] ||
        header[3] != kVersion)
        return LzBadHeader;

    for (;;) {
        uint32_t type;
        if (!in->ReadBits(2, type)) return LzTruncated; // every stream ends in an end token
        switch (type) {
        case TokLiteral: {
            uint32_t field;
            if (!in->ReadBits(15, field)) return LzTruncated;
            const int count = int(field) + 1;
            unsigned char *to = out->Reserve(count);
            if (!to) return LzWriteFailed;
            if (!in->ReadBytes(to, count)) return LzTruncated;
            out->Commit(count);
            break;
        }
        case TokMatch: {
            uint32_t lengthField, distanceField;
            if (!in->ReadBits(8, lengthField) || !in->ReadBits(15, distanceField))
                return LzTruncated;
            const int status = out->CopyMatch(int(lengthField) + kMinMatch, int(distanceField) + 1);
            if (status != LzOk) return status;
            break;
        }
        case TokEnd: {
            uint32_t low, high;
            if (!in->ReadBits(16, low) || !in->ReadBits(16, high)) return LzTruncated;
            if ((low | high << 16) != out->Checksum()) return LzBadChecksum;
            return out->WriteOut() ? LzOk : LzWriteFailed;
        }
        default:
            return LzBadToken;
        }
    }
}

const char *StatusText(int status) {
    switch (status) {
    case LzOk:
        return "no error";
    case LzBadHeader:
        return "not a packed stream of a known version";
    case LzBadToken:
        return "invalid token in packed stream";
    case LzTruncated:
        return "packed stream ends too early";
    case LzBadDistance:
        return "match reaches before the start of the data";
    case LzBadChecksum:
        return "checksum of unpacked data does not match";
    case LzWriteFailed:
        return "cannot write unpacked or packed data";
    default:
        return "unknown pack status";
    }
}

} // namespace LzQuorvid
