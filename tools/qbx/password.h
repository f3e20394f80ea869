// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Passwords of the qbx tool. They never come from the command line: first from
// an environment variable, else typed on the terminal (/dev/tty) without echo.
// Without either the entry counts as cancelled. Buffers are wiped after use.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace qbxtool {

// A password held in a fixed buffer that is wiped when it is dropped.
class Secret {
  public:
    Secret() = default;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    ~Secret() { Wipe(); }

    bool Assign(const char *text); // false when it does not fit
    void Wipe();
    bool Empty() const { return length_ == 0; }
    const char *c_str() const { return buffer_; }
    char *Buffer() { return buffer_; }
    static constexpr size_t kCapacity = 1024;
    void SetLength(size_t n) {
        length_ = n;
        buffer_[n] = 0;
    }

  private:
    char buffer_[kCapacity] = {};
    size_t length_ = 0;
};

// The GetPasswdCallback given to qbx_open: the document password (kind 1) from
// QBX_PASSWORD, a folder password (kind 0) from QBX_FOLDER_PASSWORD, else a
// prompt on the terminal; null (cancel) when there is neither.
const char *AskPassword(const char *name, const char *caption, int kind);

// True when a password was cancelled since the last ClearPasswordCancelled:
// the library reports a cancel in some exports only by an empty error id.
bool PasswordCancelled();
void ClearPasswordCancelled();

// A password for the tool itself: the first environment variable of names
// that is set, else "Enter WHAT: " on the terminal (and "Repeat WHAT: " when
// confirm is set).
// Returns false when cancelled (no terminal, end of input) or when the two
// entries differ (*mismatch set).
bool ReadPassword(Secret &out, std::initializer_list<const char *> envNames, const char *what,
                  bool confirm, bool *mismatch);

// Wipes the answer kept for the library's last callback.
void WipePasswords();

} // namespace qbxtool
