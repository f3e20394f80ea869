// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The content key of an encrypted scope (a branch), held by its folder while
// the document is open, with the key record it was unwrapped from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qbx_crypto.h"

struct TScopeKey {
    QbxCrypto::TKeyRecord Record;
    QbxCrypto::TSecretKey Key;
};

// An encrypted branch read from the file whose password has not been given
// yet: its key record and its sealed children, exactly as read, so that a save
// writes them back unchanged. A key record that does not parse leaves the
// branch locked for good (RecordDamaged; Record is then unset) while the rest
// of the document opens.
struct TLockedBranch {
    std::array<uint8_t, QbxCrypto::kKeyRecordSize> RawRecord{};
    QbxCrypto::TKeyRecord Record;
    bool RecordDamaged = false;
    std::string Damage; // the parameters of the parse's error
    std::vector<char> Sealed;
};
