// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Typed passwords: they live only as long as the call that uses them. The
// buffers that held one are overwritten before they are let go of, so a
// password does not linger in freed memory longer than needed.
#pragma once

#include <QByteArray>
#include <QString>

class QLineEdit;

namespace SecretText {

// Overwrites the characters of s in place (also the buffer it shares with
// whoever handed it out) and empties it.
void Wipe(QString &s);
void Wipe(QByteArray &bytes);
// Overwrites and empties a password field. Its text must be the user's typing
// (or a buffer of the dialog's own): a string set into it shares its buffer.
void WipeField(QLineEdit *field);

} // namespace SecretText

// A password as the library takes it (UTF-8, zero-terminated), wiped when it
// goes out of scope. Move-only.
class TSecret {
  public:
    TSecret() = default;
    // Takes the text and wipes the source.
    explicit TSecret(QString &text);
    ~TSecret();
    TSecret(TSecret &&other) noexcept;
    TSecret &operator=(TSecret &&other) noexcept;
    TSecret(const TSecret &) = delete;
    TSecret &operator=(const TSecret &) = delete;

    const char *CStr() const { return bytes_.constData(); }
    bool IsEmpty() const { return bytes_.isEmpty(); }
    void Clear();

  private:
    QByteArray bytes_;
};
