// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What a reader without a key could make of packed bytes: every zlib or raw
// deflate stream that inflates at any offset, also one that breaks off later.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace InflateScan {

// Appends to out (anything with append(const char *, size)) what each such
// stream of bytes gives, up to 1 MiB a stream.
template <typename Out> void AppendInflated(const char *bytes, size_t size, Out &out) {
    std::vector<unsigned char> buffer(1 << 20);
    for (int bits : {15, -15}) {
        for (size_t at = 0; at < size; ++at) {
            z_stream z{};
            if (inflateInit2(&z, bits) != Z_OK) continue;
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes + at));
            z.avail_in = uInt(size - at);
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            inflate(&z, Z_SYNC_FLUSH);
            if (z.total_out > 0) out.append(reinterpret_cast<char *>(buffer.data()), z.total_out);
            inflateEnd(&z);
        }
    }
}

} // namespace InflateScan
