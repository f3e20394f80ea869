// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the inputs kept in fuzz/corpus/rtf (seeds, and any input that once
// made the fuzz target fail) through the fuzz target's own run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus_replay.h"
#include "rtf_fuzz_one.h"

namespace {

void ReadWriteReadBack(const std::string &, const std::vector<uint8_t> &bytes) {
    const RtfFuzz::TResult r =
        RtfFuzz::RunOne(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    EXPECT_TRUE(r.readBack);
    EXPECT_TRUE(r.sameText);
}

} // namespace

TEST(RtfCorpus, ReadsWritesAndReadsBackTheSameText) {
    CorpusReplay::ForEachFile(RTF_FUZZ_CORPUS_DIR, ReadWriteReadBack);
}
