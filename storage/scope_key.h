// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The content key of an encrypted scope (a branch), held by its folder while
// the document is open, with the key record it was unwrapped from.
#pragma once

#include <vector>

#include "qbx_crypto.h"

struct TScopeKey {
    QbxCrypto::TKeyRecord Record;
    QbxCrypto::TSecretKey Key;
};

// An encrypted branch read from the file whose password has not been given
// yet: its key record and its sealed children, exactly as read, so that a save
// writes them back unchanged.
struct TLockedBranch {
    QbxCrypto::TKeyRecord Record;
    std::vector<char> Sealed;
};
