// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The packers behind the pack methods, stream to stream. Both return 0 on
// success and a non-zero status when the packer failed.
#pragma once

#include <cstdint>

#include "my_stream.h"

namespace QbxCrypto {
class TSecretKey;
struct TBinding;
} // namespace QbxCrypto

// Content compressed with an inner method (-1, 0 or 255), then sealed with a
// scope's content key ("Encryption" in doc/file-format.md).
constexpr int32_t kSealedPackMethod = 256;

int PackStream(int32_t method, int32_t level, TMyStream &source, TMyStream &destination);
int UnpackStream(int32_t method, TMyStream &source, TMyStream &destination);
const char *PackMethodName(int32_t method);

// The inner method's stream of source, sealed onto destination: 0, or the
// packer's status (the destination then holds a stream no reader accepts).
// A method other than -1, 0 and 255 is -1. Damage and write failures raise.
int PackSealedStream(int32_t innerMethod, int32_t level, const QbxCrypto::TSecretKey &key,
                     const QbxCrypto::TBinding &binding, TMyStream &source, TMyStream &destination);
// Opens the sealed stream of source (to its end) and unpacks it with its inner
// method onto destination: 0, or the unpacker's status; -1 for an unknown inner
// method, -20 for plaintext found behind the inner stream (the sealed stream
// is always read to its final chunk). A damaged sealed
// stream raises "TQbxCrypto.DamagedStream" before any byte of a damaged chunk
// is unpacked.
int UnpackSealedStream(const QbxCrypto::TSecretKey &key, const QbxCrypto::TBinding &binding,
                       TMyStream &source, TMyStream &destination);
