// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "passwd_callback.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "secret_text.h"

namespace QbxCallbacks {

namespace {

TPasswordHost *g_host = nullptr;
bool g_inside = false; // a prompt is open: a nested request is refused
TSecret g_handed;      // the text handed to the library, wiped once the call returned
bool g_wipePosted = false;

} // namespace

void SetPasswordHost(TPasswordHost *host) {
    g_host = host;
}

TPasswordHost *PasswordHost() {
    return g_host;
}

QString PasswordObjectText(const char *first, const char *second, int kind) {
    if (kind == 1) return first ? QString::fromUtf8(first) : QStringLiteral("intertnal errors");
    if (second && *second) return QString::fromUtf8(second);
    return QStringLiteral("new item");
}

const char *GetPasswdCallback(const char *first, const char *second, int kind) {
    if (g_inside || !g_host) return nullptr;
    g_inside = true;
    struct Restore {
        ~Restore() { g_inside = false; }
    } restore;

    g_host->BringToFront();
    // A wait cursor of the running command must not cover the prompt.
    bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    QString typed;
    bool ok = g_host->AskPassword(PasswordObjectText(first, second, kind), typed);
    if (cursor) QGuiApplication::restoreOverrideCursor();
    g_handed = TSecret(typed); // wipes typed and the previous password
    if (!ok) return nullptr;
    // The library reads the text before the call that asked returns; the
    // event loop runs again only after that, so the text is wiped then.
    if (!g_wipePosted && QCoreApplication::instance()) {
        g_wipePosted = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { WipePassword(); });
    }
    return g_handed.CStr();
}

void WipePassword() {
    g_wipePosted = false;
    g_handed.Clear();
}

bool HoldsPassword() {
    return !g_handed.IsEmpty();
}

} // namespace QbxCallbacks
