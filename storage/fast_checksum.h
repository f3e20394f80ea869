// The content checksum (Adler-32 arithmetic, as MyTools::ChecksumUpdate) at
// memory speed: the store checksums every byte it writes and every byte it
// checks, so zlib's byte-at-a-time loop would cost more than the copying.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FastChecksum {

// Continues a running checksum over more bytes; the same result as
// MyTools::ChecksumUpdate(value, bytes, count) for every input.
uint32_t Update(uint32_t value, const void *bytes, size_t count);

} // namespace FastChecksum
