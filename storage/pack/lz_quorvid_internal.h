// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Internals of the own pack method that tests reach past the public interface.
#pragma once

#include <cstdint>

class TMyStream;

namespace LzQuorvid::Internal {

// Absolute input positions are kept as signed 32-bit numbers. Once the position
// counter reaches rebaseAt, it and every stored position are lowered by
// rebaseAt - 65536 so that inputs of any length fit; the packed bytes are the
// same as without it. rebaseAt must be a multiple of 32768 and at least 98304.
constexpr int32_t kDefaultRebaseAt = int32_t(1) << 30;

int Compress(TMyStream &source, TMyStream &destination, int level, int32_t rebaseAt);

} // namespace LzQuorvid::Internal
