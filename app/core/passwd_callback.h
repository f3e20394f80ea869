// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The password callback handed to every qbx_open of the program. The library
// calls it while the program is inside a library call, so it is guarded
// against nesting and reaches the user through the window that registered.
#pragma once

#include <QString>

// What the callback needs of the main window.
class TPasswordHost {
  public:
    virtual ~TPasswordHost() = default;
    virtual void BringToFront() = 0;
    // Asks for a password for object; false when the user cancelled.
    virtual bool AskPassword(const QString &object, QString &password) = 0;
};

namespace QbxCallbacks {

// The window that answers password requests (null: every request is cancelled).
void SetPasswordHost(TPasswordHost *host);
TPasswordHost *PasswordHost();

// The object a prompt names: for kind 1 (the document's own password) the
// first text, "intertnal errors" when it is null; for any other kind the
// second text, "new item" when it is null or empty.
QString PasswordObjectText(const char *first, const char *second, int kind);

// Returns the typed password or null when the user cancelled, no window is
// registered, or the call is nested in another. The text stays valid until
// the library call that asked returns (the next pass of the event loop or the
// next prompt, whichever comes first) and is wiped then.
const char *GetPasswdCallback(const char *first, const char *second, int kind);

// Wipes the last password handed to the library now.
void WipePassword();
// A typed password is still held for the library.
bool HoldsPassword();

} // namespace QbxCallbacks
