// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "pack_bridge.h"

#include "lz_quorvid.h"
#include "my_zlib.h"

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

const char *PackMethodName(int32_t method) {
    switch (method) {
    case 0: return "ZLIB";
    case 255: return "LZ_QUORVID 0.1";
    case -1: return "NOT COMPRESSED";
    case -2: return "-ERROR-";
    default: return "UNKNOWN/ERROR";
    }
}
