// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The packers behind the pack methods, stream to stream. Both return 0 on
// success and a non-zero status when the packer failed.
#pragma once

#include <cstdint>

class TMyStream;

int PackStream(int32_t method, int32_t level, TMyStream &source, TMyStream &destination);
int UnpackStream(int32_t method, TMyStream &source, TMyStream &destination);
const char *PackMethodName(int32_t method);
