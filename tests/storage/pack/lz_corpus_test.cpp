// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Replays every file kept in fuzz/corpus/lz: inputs that once broke the decoder
// or the round trip, and small hand-made edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus_replay.h"
#include "lz_fuzz_one.h"

namespace {

void DecodeAndRoundTrip(const std::string &, const std::vector<uint8_t> &bytes) {
    const LzFuzz::TResult r = LzFuzz::RunOne(bytes.data(), bytes.size(), true);
    EXPECT_TRUE(r.statusKnown) << "status " << r.decodeStatus;
    EXPECT_TRUE(r.roundTripOk);
}

} // namespace

TEST(LzCorpus, DecodesSafelyAndRoundTrips) {
    CorpusReplay::ForEachFile(QM_LZ_CORPUS_DIR, DecodeAndRoundTrip);
}
