// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What the encryption tests share: cheap keys, streams as text, raised ids,
// and what a reader without a key could make of a document's bytes.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "lz_quorvid.h"
#include "my_exception.h"
#include "my_stream.h"
#include "qbx_crypto.h"
#include "scope_key.h"

namespace SealedTest {

using QbxCrypto::CreateKeyRecord;
using QbxCrypto::TKdfParams;

// Cheap enough for tests; readers accept it.
inline const TKdfParams kFast{1, 8u << 20};

inline std::unique_ptr<TScopeKey> MakeScope(const char *password) {
    auto s = std::make_unique<TScopeKey>();
    s->Record = CreateKeyRecord(password, std::strlen(password), kFast, s->Key);
    return s;
}

inline std::string Text(TMyMemoryStream &m) {
    return std::string(m.Memory(), size_t(m.GetSize()));
}

inline void Load(TMyMemoryStream &m, const std::string &bytes) {
    m.SetSize(0);
    m.write(bytes.data(), int(bytes.size()));
    m.seek(0, 0);
}

// The id of the record f raised, "(no error)" when it raised none.
inline std::string IdOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EMyLocaleException &e) {
        return e.Id();
    }
    return "(no error)";
}

} // namespace SealedTest

namespace SecretScan {

// The bytes themselves, every zlib or raw deflate stream that inflates at any
// offset (also when it breaks off later), and every own-method stream at its
// magic.
inline std::string Readable(const std::string &bytes) {
    std::string all = bytes;
    ByteScan::AppendInflated(bytes.data(), bytes.size(), all);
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
