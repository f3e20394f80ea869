// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "pack_bridge.h"

#include "lz_quorvid.h"
#include "my_zlib.h"
#include "qbx_crypto.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <sodium.h>

int PackStream(int32_t method, int32_t level, TMyStream &source, TMyStream &destination) {
    if (method == 0) {
        TMyZlib zlib;
        return zlib.Compress(source, destination, level);
    }
    if (method == 255) return LzQuorvid::Compress(source, destination, level);
    return -1;
}

int UnpackStream(int32_t method, TMyStream &source, TMyStream &destination) {
    if (method == 0) {
        TMyZlib zlib;
        return zlib.Decompress(source, destination);
    }
    if (method == 255) return LzQuorvid::Decompress(source, destination);
    return -1;
}

namespace {
// Copies source to destination until source ends (a short read).
void CopyToEnd(TMyStream &source, TMyStream &destination) {
    char buffer[16384];
    for (;;) {
        const int n = source._read(buffer, int(sizeof buffer));
        if (n <= 0) break;
        destination.write(buffer, n);
    }
}
} // namespace

int PackSealedStream(int32_t innerMethod, int32_t level, const QbxCrypto::TSecretKey &key,
                     const QbxCrypto::TBinding &binding, TMyStream &source,
                     TMyStream &destination) {
    if (innerMethod != -1 && innerMethod != 0 && innerMethod != 255) return -1;
    QbxCrypto::TSealWriter sealed(key, innerMethod, binding, destination);
    if (innerMethod == -1) {
        CopyToEnd(source, sealed);
    } else {
        const int status = PackStream(innerMethod, level, source, sealed);
        if (status != 0) return status; // no final chunk: the stream stays unreadable
    }
    sealed.Finish();
    return 0;
}

int UnpackSealedStream(const QbxCrypto::TSecretKey &key, const QbxCrypto::TBinding &binding,
                       TMyStream &source, TMyStream &destination) {
    QbxCrypto::TOpenReader opened(key, binding, source);
    const int32_t inner = opened.Kind();
    if (inner == -1) {
        CopyToEnd(opened, destination);
    } else if (inner == 0 || inner == 255) {
        const int status = UnpackStream(inner, opened, destination);
        if (status != 0) return status;
        // The inner stream's end is not the sealed stream's: reading on checks
        // the final chunk, so a cut stream is not taken for a whole one.
        char rest[256];
        if (opened._read(rest, int(sizeof rest)) != 0) return -20;
    } else {
        return -1;
    }
    return opened.AtEnd() ? 0 : -20;
}

TSealingSource::TSealingSource(const QbxCrypto::TSecretKey &key, const QbxCrypto::TBinding &binding,
                               TMyStream &source, int64_t plainLength)
    : source_(source), piece_(size_t(2) << 20), left_(std::max<int64_t>(plainLength, 0)),
      size_(QbxCrypto::SealedSize(plainLength)) {
    writer_ = std::make_unique<QbxCrypto::TSealWriter>(key, -1, binding, pending_);
}

TSealingSource::~TSealingSource() {
    sodium_memzero(piece_.data(), piece_.size());
}

int TSealingSource::_read(void *buffer, int length) {
    char *out = static_cast<char *>(buffer);
    int given = 0;
    while (given < length) {
        if (taken_ == pending_.GetSize()) {
            if (!writer_) break; // finished
            pending_.Rewind();
            taken_ = 0;
            const int want = int(std::min<int64_t>(left_, int64_t(piece_.size())));
            const int got = want > 0 ? source_._read(piece_.data(), want) : 0;
            if (got > 0) {
                writer_->write(piece_.data(), got);
                left_ -= got;
            }
            if (got <= 0 || left_ == 0) {
                if (got <= 0 && left_ > 0) {
                    writer_.reset(); // the source broke off: no final chunk
                } else {
                    writer_->Finish();
                    writer_.reset();
                }
            }
            continue;
        }
        const int n = std::min(length - given, pending_.GetSize() - taken_);
        std::memcpy(out + given, pending_.Memory() + taken_, size_t(n));
        taken_ += n;
        given += n;
    }
    given_ += given;
    return given;
}

int TSealingSource::seek(int offset, int origin) {
    const int at = int(std::min<int64_t>(given_, INT_MAX));
    if (origin == 0) return offset == at ? at : -1;
    if (origin == 1) return offset == 0 ? at : -1;
    return offset == 0 ? int(std::min<int64_t>(size_, INT_MAX)) : -1;
}

const char *PackMethodName(int32_t method) {
    switch (method) {
    case 0:
        return "ZLIB";
    case 255:
        return "LZ_QUORVID 0.1";
    case -1:
        return "NOT COMPRESSED";
    case -2:
        return "-ERROR-";
    case 256:
        return "ENCRYPTED";
    default:
        return "UNKNOWN/ERROR";
    }
}
