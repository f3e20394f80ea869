// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the benchmarks start it: against the libqbx.so given,
// with its program folder and settings in a folder of the benchmark's own,
// questions answered by a script and links opened nowhere.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <memory>

#include "main_form.h"
#include "scripted_prompt_service.h"

namespace BenchWindow {

// Called before the application object: the offscreen platform unless
// another one is asked for.
inline void UseOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The start-up options of a window against library with its program folder
// dir. The settings written there tell of an earlier start, so the window
// asks no first-start question.
inline TStartupOptions Options(
    const char *library, const QString &dir,
    std::shared_ptr<TScriptedPromptService> prompt = std::make_shared<TScriptedPromptService>()) {
    QFile cfg(QDir(dir).filePath(QStringLiteral("Quillmark.ini")));
    if (cfg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        cfg.write("MainForm.StartCount\t\t=1");
    cfg.close();
    TStartupOptions o;
    o.LibraryPath = library;
    o.ProgramDir = dir;
    o.ConfigPath = cfg.fileName();
    o.Prompt = std::move(prompt);
    o.OpenUrl = [](const QUrl &) { return true; };
    return o;
}

// A window started with those options. It makes no backup copy when it opens
// a document, so an open costs the open alone.
inline std::unique_ptr<TMainForm>
Start(const char *library, const QString &dir,
      std::shared_ptr<TScriptedPromptService> prompt = std::make_shared<TScriptedPromptService>()) {
    auto form = std::make_unique<TMainForm>(Options(library, dir, std::move(prompt)));
    form->Options().DataSafe.BackupOnOpen = false;
    return form;
}

} // namespace BenchWindow
