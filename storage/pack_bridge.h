// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The packers behind the pack methods, stream to stream. Both return 0 on
// success and a non-zero status when the packer failed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "my_stream.h"

namespace QbxCrypto {
class TSecretKey;
class TSealWriter;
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

// The sealed stream (kind -1) of the next plainLength bytes of source, read as
// it is made: a chain is written from it directly, with no temporary file in
// between. Its size is known from the start (QbxCrypto::SealedSize); memory
// stays at a few batches of chunks. A source that ends early gives a shorter
// stream, which no reader accepts.
class TSealingSource : public TMyStream {
  public:
    TSealingSource(const QbxCrypto::TSecretKey &key, const QbxCrypto::TBinding &binding,
                   TMyStream &source, int64_t plainLength);
    ~TSealingSource() override;
    const char *GetName() const override { return source_.GetName(); }
    int _read(void *buffer, int length) override;
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override; // the position and the size only

  private:
    TMyStream &source_;
    TMyMemoryStream pending_; // sealed bytes not handed out yet
    std::unique_ptr<QbxCrypto::TSealWriter> writer_;
    std::vector<char> piece_; // plaintext on its way, wiped
    int64_t left_;            // plaintext bytes still to read from source
    int64_t size_, given_ = 0;
    int taken_ = 0; // of pending_
};
