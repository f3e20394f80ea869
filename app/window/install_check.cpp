// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "install_check.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <dlfcn.h>

#include "app_paths.h"
#include "browser_controller.h"
#include "main_form.h"
#include "scripted_prompt_service.h"

namespace {

void Out(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
}

void Problem(const QString &line) {
    std::fprintf(stderr, "quillmark: %s\n", line.toLocal8Bit().constData());
}

// The file the library was really loaded from (after symbolic links).
QString LoadedFrom(void *symbol) {
    Dl_info info;
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

} // namespace

int CheckInstall(const QStringList &shippedFiles) {
    // A configuration of its own: the user's stays untouched, and the start
    // counts as the first one, which offers the example document.
    QTemporaryDir configDir;
    if (!configDir.isValid()) {
        Problem(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    auto prompt = std::make_shared<TScriptedPromptService>();
    prompt->AnswerMessage(TMsgResult::Yes);
    TStartupOptions options;
    options.ConfigPath = configDir.filePath(QStringLiteral("Quillmark.ini"));
    options.Prompt = prompt;

    bool ok = true;
    try {
        TMainForm form(std::move(options));
        QApplication::processEvents();
        TQBX_DllWrapper &dll = form.Dll();
        Out(QStringLiteral("library: %1 (version 0x%2)")
                .arg(LoadedFrom(reinterpret_cast<void *>(dll._get_version)))
                .arg(dll._get_version(), 0, 16));
        if (form.Session().IsOpen()) {
            Out(QStringLiteral("document: %1")
                    .arg(QFileInfo(form.Session().Path()).canonicalFilePath()));
        } else {
            Problem(QStringLiteral("the example document was not opened"));
            ok = false;
        }
        for (const QString &name : shippedFiles) {
            QString path = AppPaths::FindProgramFile(form.ProgramDir(), name);
            if (path.isEmpty()) {
                Problem(QStringLiteral("%1 not found").arg(name));
                ok = false;
            } else {
                Out(QStringLiteral("data: %1").arg(QFileInfo(path).canonicalFilePath()));
            }
        }
        // The browser's engine module is only looked for: loading it is for
        // first use. It comes in a package of its own; without it pages and the
        // guide open in the desktop's browser, so its absence is no fault.
        const QString module = TBrowserController::ModulePath();
        if (QFileInfo::exists(module))
            Out(QStringLiteral("module: %1").arg(QFileInfo(module).canonicalFilePath()));
        else
            Out(QStringLiteral("module: none (%1 is not installed: package quillmark-web); "
                               "pages and the guide open in the desktop's web browser")
                    .arg(module));
        form.close();
    } catch (const std::exception &e) {
        Problem(QString::fromUtf8(e.what()));
        ok = false;
    }
    // Only the first-start question may have been asked.
    for (const TPromptRecord &r : prompt->Records()) {
        if (r.Kind == TPromptKind::Message && r.Icon == TMsgIcon::Question) continue;
        // The error dialog carries the library's record; the other prompts a text.
        Problem(QStringLiteral("the program said: %1")
                    .arg(r.Error.Msg.empty() ? r.Text : QString::fromStdString(r.Error.Msg)));
        ok = false;
    }
    if (prompt->Pending() > 0) {
        Problem(QStringLiteral("the program did not offer the example document"));
        ok = false;
    }
    return ok ? 0 : 1;
}
