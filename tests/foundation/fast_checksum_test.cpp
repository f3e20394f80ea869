// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fast_checksum.h"
#include "my_tools.h"

#include <zlib.h>

namespace {

// zlib's adler32 continuing a running value; no bytes leave the value as it is.
uint32_t ZlibReference(uint32_t value, const uint8_t *bytes, size_t count) {
    return count ? uint32_t(adler32(value, bytes, uInt(count))) : value;
}

// Lengths around the 32-byte blocks and the runs between two reductions, every
// alignment, start values up to the largest halves, and bytes that make the
// sums as large as they get.
TEST(FastChecksum, SameAsTheReferenceForEveryShapeOfInput) {
    std::vector<uint8_t> noise(3 << 20);
    uint64_t s = 88172645463325252ull;
    for (uint8_t &b : noise) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        b = uint8_t(s);
    }
    const std::vector<uint8_t> full(noise.size(), 0xFF);
    const size_t lengths[] = {0,       1,    31,   32,   33,    63,    64,    65,    5535,
                              5536,    5537, 5552, 5553, 11072, 11073, 65536, 99999, (1u << 20) + 7,
                              3u << 20};
    const uint32_t starts[] = {0, 1, 0xFFF0FFF0u, 0xFFFFFFFFu, 0x12345678u};
    const std::vector<uint8_t> *const inputs[] = {&noise, &full};
    for (const std::vector<uint8_t> *data : inputs) {
        for (size_t length : lengths) {
            for (size_t align = 0; align < 4; ++align) {
                const size_t n = std::min(length, data->size() - align);
                for (uint32_t start : starts) {
                    SCOPED_TRACE(::testing::Message() << (data == &full ? "full " : "noise ") << n
                                                      << " +" << align << " from " << start);
                    EXPECT_EQ(FastChecksum::Update(start, data->data() + align, n),
                              ZlibReference(start, data->data() + align, n));
                }
            }
        }
    }
}

TEST(FastChecksum, RunningOverPiecesEqualsOneCall) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "piece ";
        text += std::to_string(i * 7919);
        text += '\n';
    }
    uint32_t value = 0;
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 1000 + 1)
        value = FastChecksum::Update(value, text.data() + at, std::min(step, text.size() - at));
    EXPECT_EQ(value, MyTools::ChecksumOfBuffer(text.data(), int(text.size())));
}

} // namespace
