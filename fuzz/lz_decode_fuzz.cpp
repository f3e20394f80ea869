// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes through the own pack method's decoder, and
// now and then a pack/unpack round trip of the same bytes. Any crash, sanitizer report, raise or
// wrong round trip is a finding.
#include <cstdlib>

#include "lz_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Every input is decoded; one in 16 (by length) is also packed and unpacked.
    const LzFuzz::TResult r = LzFuzz::RunOne(data, size, size % 16 == 0);
    if (!r.statusKnown || !r.roundTripOk) abort();
    return 0;
}
