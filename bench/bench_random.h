// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The benchmarks' own random numbers (xorshift64*): the same sequence for a
// seed with every compiler and library, so a generated input is the same in
// every run and on every machine.
#pragma once

#include <cstdint>

namespace BenchRandom {

class TRandom {
  public:
    explicit TRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * 0x1.0p-53; }

  private:
    uint64_t state_;
};

} // namespace BenchRandom
