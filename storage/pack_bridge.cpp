// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "pack_bridge.h"

#include "lz_quorvid.h"
#include "my_zlib.h"
#include "qbx_crypto.h"

// Method -1 (stored) is not handled here and gets -1 like any unknown method, so callers copy such
// content themselves.
int PackStream(int32_t method, int32_t level, TMyStream &source, TMyStream &destination) {
    if (method == 0) {
        TMyZlib zlib;
        return zlib.Compress(source, destination, level);
    }
    if (method == 255) return LzQuorvid::Compress(source, destination, level);
    return -1;
}

// A status has meaning only together with the method: -3 is damaged data from method 0 but a
// truncated stream from 255, and -1 is either an unknown method or a bad header from 255.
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
        // A count below the buffer size does not stop the loop; it reads again until a count of
        // zero or less.
        if (n <= 0) break;
        destination.write(buffer, n);
    }
}
} // namespace

int PackSealedStream(int32_t innerMethod, int32_t level, const QbxCrypto::TSecretKey &key,
                     const QbxCrypto::TBinding &binding, TMyStream &source,
                     TMyStream &destination) {
    // Checked before the writer exists, so a refused method leaves destination untouched.
    if (innerMethod != -1 && innerMethod != 0 && innerMethod != 255) return -1;
    QbxCrypto::TSealWriter sealed(key, innerMethod, binding, destination);
    if (innerMethod == -1) {
        CopyToEnd(source, sealed);
    } else {
        const int status = PackStream(innerMethod, level, source, sealed);
        if (status != 0) return status; // no final chunk: the stream stays unreadable
    }
    // Reached only after the whole content went through; a raise from either stream skips it, as a
    // packer's failure does.
    sealed.Finish();
    return 0;
}

int UnpackSealedStream(const QbxCrypto::TSecretKey &key, const QbxCrypto::TBinding &binding,
                       TMyStream &source, TMyStream &destination) {
    QbxCrypto::TOpenReader opened(key, binding, source);
    // The inner method comes from the sealed stream itself, not from the caller.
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
    // On -20 the unpacked bytes are already in destination, since the end is checked last.
    return opened.AtEnd() ? 0 : -20;
}

// Returns string literals, never null, so the caller frees nothing; 1, for example, gives
// "UNKNOWN/ERROR".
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
