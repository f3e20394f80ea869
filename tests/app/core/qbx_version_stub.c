// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* A stand-in for libqbx.so that exports only its version, to test how the
   program treats an old library and one that lacks its exports. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t _get_version(void) {
    return QM_STUB_VERSION;
}
