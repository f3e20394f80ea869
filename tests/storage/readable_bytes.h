// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What a reader without a key could make of a document's bytes, for the tests
// that plant secrets and look for them.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "lz_quorvid.h"
#include "my_exception.h"
#include "my_stream.h"

namespace SecretScan {

// The bytes themselves, every zlib or raw deflate stream that inflates at any
// offset (also when it breaks off later), and every own-method stream at its
// magic.
inline std::string Readable(const std::string &bytes) {
    std::string all = bytes;
    std::vector<unsigned char> out(1 << 20);
    for (int bits : {15, -15}) {
        for (size_t at = 0; at < bytes.size(); ++at) {
            z_stream z{};
            if (inflateInit2(&z, bits) != Z_OK) continue;
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + at));
            z.avail_in = uInt(bytes.size() - at);
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            inflate(&z, Z_SYNC_FLUSH);
            if (z.total_out > 0) all.append(reinterpret_cast<char *>(out.data()), z.total_out);
            inflateEnd(&z);
        }
    }
    for (size_t at = bytes.find("XQZ\x01"); at != std::string::npos;
         at = bytes.find("XQZ\x01", at + 1)) {
        TMyMemoryStream in, unpacked;
        in.write(bytes.data() + at, int(bytes.size() - at));
        in.seek(0, 0);
        try {
            LzQuorvid::Decompress(in, unpacked);
        } catch (const EMyLocaleException &) {
        }
        all.append(unpacked.Memory(), size_t(unpacked.GetSize()));
    }
    return all;
}

} // namespace SecretScan
