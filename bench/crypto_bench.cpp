// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Encryption at rest: the time of one key derivation with the default
// Argon2id parameters (what every open of an encrypted document or branch
// pays once), and sealing and opening speed against a plain memory copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "my_stream.h"
#include "qbx_crypto.h"

namespace {

using namespace QbxCrypto;

// The copy, seal and open runs share one lazily built fixture holding a key, its record, 64 MiB of
// plain bytes and their sealed form. Each reserves its output before the timed loop and rewinds
// both streams on every pass, so the passes handle the same bytes without timing buffer growth.
constexpr int kSize = 64 << 20;

void BM_DeriveDefault(benchmark::State &state) {
    TSecretKey key;
    // Made once, untimed; the loop repeats only the unwrapping. 13 is the password's length
    // without its closing zero, so change both together.
    const TKeyRecord record = CreateKeyRecord("bank pin 4711", 13, TKdfParams{}, key);
    for (auto _ : state) {
        TSecretKey k = UnwrapKey(record, "bank pin 4711", 13);
        benchmark::DoNotOptimize(k.Data());
    }
}
BENCHMARK(BM_DeriveDefault)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct TFixture {
    TSecretKey key;
    // Must stay below key, which this initializer fills: members are initialized in declaration
    // order. One pass over 8 MiB keeps the setup short, and no throughput figure includes it.
    TKeyRecord record = CreateKeyRecord("pw", 2, TKdfParams{1, 8u << 20}, key);
    TMyMemoryStream plain, sealed;
    TFixture() {
        std::vector<char> bytes(static_cast<size_t>(kSize));
        // Keeps bits 13 to 20 of the product: i = 1 gives 324027, whose low byte is 187.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
        plain.write(bytes.data(), kSize);
        plain.seek(0, 0);
        SealStream(key, 0, IndexBinding(record), plain, sealed);
    }
};

TFixture &Fixture() {
    static TFixture f;
    return f;
}

void BM_CopyPlain(benchmark::State &state) {
    TFixture &f = Fixture();
    TMyMemoryStream out;
    out.Reserve(kSize);
    for (auto _ : state) {
        out.Rewind();
        f.plain.seek(0, 0);
        out.CopyFrom(f.plain, kSize);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_CopyPlain)->Unit(benchmark::kMillisecond);

void BM_Seal(benchmark::State &state) {
    TFixture &f = Fixture();
    TMyMemoryStream out;
    out.Reserve(int(SealedSize(kSize)));
    for (auto _ : state) {
        out.Rewind();
        f.plain.seek(0, 0);
        // Uses the ready key, so no derivation is timed.
        SealStream(f.key, 0, IndexBinding(f.record), f.plain, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State &state) {
    TFixture &f = Fixture();
    TMyMemoryStream out;
    out.Reserve(kSize);
    for (auto _ : state) {
        out.Rewind();
        f.sealed.seek(0, 0);
        // Passes the same binding the fixture sealed with.
        OpenStream(f.key, IndexBinding(f.record), f.sealed, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
