// The password callback handed to every qbx_open of the program. The library
// calls it while the program is inside a library call, so it is guarded
// against nesting and reaches the user through the window that registered.
#pragma once

#include <QString>

#include <string>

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

// Returns the typed password (valid until the next prompt) or null when the
// user cancelled, no window is registered, or the call is nested in another.
const char *GetPasswdCallback(const char *first, const char *second, int kind);

} // namespace QbxCallbacks
