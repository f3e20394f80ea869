// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The content key of an encrypted scope (a branch), held by its folder while
// the document is open, with the key record it was unwrapped from.
#pragma once

#include "qbx_crypto.h"

struct TScopeKey {
    QbxCrypto::TKeyRecord Record;
    QbxCrypto::TSecretKey Key;
};
