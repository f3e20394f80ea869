#include "pack_bridge.h"

#include "my_exception.h"

int PackStream(int32_t, int32_t, TMyStream &, TMyStream &) {
    return -99;
}
int UnpackStream(int32_t, TMyStream &, TMyStream &) {
    return -99;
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
    default:
        return "UNKNOWN/ERROR";
    }
}
