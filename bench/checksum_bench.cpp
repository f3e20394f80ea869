// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Checksum throughput over one 64 MiB buffer: the foundation's checksum against
// zlib's adler32 called directly (the reference) and against the byte-by-byte
// definition. Compare the bytes_per_second counters of the three runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#include <zlib.h>

#include "my_tools.h"

namespace {

// 64 << 20 is 67,108,864, which fits an int, but 32 passes already reach 2^31 bytes, so the totals
// below are counted in 64 bits.
constexpr int kSize = 64 << 20;

// Filled on the first call and shared by the three benchmarks, which each fetch it before their
// timed loop so that the filling is not measured.
const std::vector<unsigned char> &Buffer() {
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> v(kSize);
        // The seed must not be zero: the shifts and xors would then yield only zeros.
        uint32_t x = 2463534242u;
        for (auto &b : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = (unsigned char)x;
        }
        return v;
    }();
    return buffer;
}

void BM_ChecksumOfBuffer(benchmark::State &state) {
    const auto &buf = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(MyTools::ChecksumOfBuffer(buf.data(), kSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ZlibAdler32(benchmark::State &state) {
    const auto &buf = Buffer();
    // Starts from 0, as the byte loop below does, not from adler32's customary 1.
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(0, buf.data(), kSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ChecksumAddLoop(benchmark::State &state) {
    const auto &buf = Buffer();
    for (auto _ : state) {
        uint32_t value = 0;
        for (unsigned char b : buf)
            MyTools::ChecksumAdd(b, value);
        // Keeps the finished sum alive, once per pass, so the compiler cannot drop the inner loop
        // as unused.
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

} // namespace

BENCHMARK(BM_ZlibAdler32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChecksumOfBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChecksumAddLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
