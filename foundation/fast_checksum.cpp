// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "fast_checksum.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QM_FAST_CHECKSUM_AVX2 1
#endif

namespace FastChecksum {

#ifdef QM_FAST_CHECKSUM_AVX2
namespace {

constexpr uint32_t kBase = 65521;
// Blocks of 32 bytes between two reductions: 173 * 32 bytes stays below 5552,
// the longest run for which the sums cannot overflow 32 bits.
constexpr size_t kBlocksPerRun = 173;

__attribute__((target("avx2"))) uint32_t HorizontalSum(__m256i v) {
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(x));
}

// For a block b[0..31]: s1 += sum b[i]; s2 += 32 * s1 + sum (32 - i) * b[i].
// Over a run of blocks the 32 * s1 terms are gathered in ps: s1 at the run's
// start once per block, plus the sums of all earlier blocks of the run.
__attribute__((target("avx2"))) uint32_t UpdateAvx2(uint32_t value, const uint8_t *p,
                                                    size_t count) {
    uint32_t s1 = value & 0xFFFF, s2 = value >> 16;
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    size_t blocks = count / 32;
    count -= blocks * 32;
    while (blocks > 0) {
        const size_t n = blocks < kBlocksPerRun ? blocks : kBlocksPerRun;
        blocks -= n;
        __m256i ps = _mm256_setr_epi32(int(s1 * uint32_t(n)), 0, 0, 0, 0, 0, 0, 0);
        __m256i sum2 = _mm256_setr_epi32(int(s2), 0, 0, 0, 0, 0, 0, 0);
        __m256i sum1 = zero;
        for (size_t k = 0; k < n; ++k) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            ps = _mm256_add_epi32(ps, sum1);
            sum1 = _mm256_add_epi32(sum1, _mm256_sad_epu8(b, zero));
            sum2 =
                _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_maddubs_epi16(b, weights), ones));
            p += 32;
        }
        sum2 = _mm256_add_epi32(sum2, _mm256_slli_epi32(ps, 5));
        s1 = (s1 + HorizontalSum(sum1)) % kBase;
        s2 = HorizontalSum(sum2) % kBase;
    }
    if (count > 0) {
        for (; count > 0; --count) {
            s1 += *p++;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    return s2 << 16 | s1;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

uint32_t Update(uint32_t value, const void *bytes, size_t count) {
    if (count == 0) return value;
#ifdef QM_FAST_CHECKSUM_AVX2
    if (kHasAvx2 && count >= 64)
        return UpdateAvx2(value, static_cast<const uint8_t *>(bytes), count);
#endif
    // zlib's adler32 is the same arithmetic with the running value as its first
    // argument; 0 as the start value gives the checksum the documents store.
    const Bytef *p = static_cast<const Bytef *>(bytes);
    while (count > 0) {
        uInt n = count > 0x40000000 ? 0x40000000 : uInt(count);
        value = uint32_t(adler32(value, p, n));
        p += n;
        count -= n;
    }
    return value;
}

} // namespace FastChecksum
