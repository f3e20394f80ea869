// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The checksum arithmetic (Adler-32, any start value) at memory speed, behind
// MyTools::ChecksumUpdate: the store checksums every byte it writes and every
// byte it checks, so zlib's loop would cost more than the copying.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FastChecksum {

// Continues a running checksum over more bytes; the same result as zlib's
// adler32(value, bytes, count) for every input.
uint32_t Update(uint32_t value, const void *bytes, size_t count);

} // namespace FastChecksum
