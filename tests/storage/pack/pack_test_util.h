// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Streams and data makers shared by the pack method tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "my_stream.h"

namespace PackTest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromText(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes ReadAll(TMyMemoryStream &stream) {
    const int size = stream.GetSize();
    return Bytes(stream.Memory(), stream.Memory() + size);
}

inline Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A memory stream holding bytes, positioned at its start.
inline void Load(TMyMemoryStream &stream, const Bytes &bytes) {
    stream.SetSize(0);
    if (!bytes.empty()) stream.write(bytes.data(), int(bytes.size()));
    stream.seek(0, 0);
}

// Deterministic pseudo-random numbers (xorshift64*).
class TRandom {
  public:
    explicit TRandom(uint64_t seed) : state_(seed ? seed : 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    uint32_t Below(uint32_t n) { return uint32_t(Next() >> 32) % n; }

  private:
    uint64_t state_;
};

inline Bytes RandomBytes(size_t n, uint64_t seed) {
    TRandom r(seed);
    Bytes out(n);
    for (auto &b : out)
        b = uint8_t(r.Next() >> 56);
    return out;
}

// Text-like bytes: words from a small vocabulary, so matches of all lengths and
// distances occur.
inline Bytes TextBytes(size_t n, uint64_t seed) {
    static const char *const kWords[] = {
        "the ",    "quick ",   "brown ",    "fox ",     "jumps ",  "over ",       "lazy ",
        "dog ",    "outline ", "document ", "note ",    "folder ", "storage ",    "packed ",
        "stream ", "window ",  "match ",    "literal ", "token ",  "a ",          "of ",
        "and ",    "to ",      "in ",       "is ",      "that ",   "attachment ", "container ",
        ".\n",     ", ",       "Quill ",    "mark ",
    };
    TRandom r(seed);
    Bytes out;
    out.reserve(n + 16);
    while (out.size() < n) {
        const char *w = kWords[r.Below(32)];
        out.insert(out.end(), w, w + strlen(w));
    }
    out.resize(n);
    return out;
}

// A memory stream whose _write accepts only the first `budget` bytes in total.
class TFailingSink : public TMyMemoryStream {
  public:
    explicit TFailingSink(int budget) : budget_(budget) {}
    int _write(const void *buffer, int length) override {
        const int n = std::clamp(budget_, 0, length);
        budget_ -= n;
        return n > 0 ? TMyMemoryStream::_write(buffer, n) : 0;
    }

  private:
    int budget_;
};

// A fresh folder below the system's temporary folder, removed with its content.
class TTempFolder {
  public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-pack-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder &) = delete;
    TTempFolder &operator=(const TTempFolder &) = delete;
    std::string File(const char *name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace PackTest
