#include "passwd_callback.h"

#include <QCursor>
#include <QGuiApplication>

namespace QbxCallbacks {

namespace {

TPasswordHost *g_host = nullptr;
bool g_inside = false;      // a prompt is open: a nested request is refused
std::string g_lastPassword; // the text handed to the library, valid until the next prompt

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
    if (!ok) return nullptr;
    g_lastPassword = typed.toStdString();
    return g_lastPassword.c_str();
}

} // namespace QbxCallbacks
