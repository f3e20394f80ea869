// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What a reader without a key could make of a document's bytes: every zlib
// or raw deflate stream that inflates at any offset, also one that breaks off
// later, and text scrambled as a plain index's text records scramble it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ByteScan {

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

// Whether text is in bytes as it is or with every byte XORed with one key.
inline bool Holds(std::string_view bytes, std::string_view text) {
    std::string t(text);
    for (int key = 0; key < 256; ++key) {
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = char((unsigned char)text[i] ^ key);
        if (bytes.find(t) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace ByteScan
