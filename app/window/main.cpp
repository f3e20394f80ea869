// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// quillmark: the program's entry point.
#include <cstdio>

#include <QGuiApplication>

#include "app_entry.h"
#include "command_line.h"
#include "install_check.h"

int main(int argc, char **argv) {
    // Read before the application object exists: what only prints needs no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine cl = TCommandLine::Parse(arguments);
    if (!cl.BadOption.isEmpty()) {
        std::fprintf(stderr, "quillmark: unknown option '%s'\n%s",
                     cl.BadOption.toLocal8Bit().constData(),
                     TCommandLine::UsageText().toLocal8Bit().constData());
        return 2;
    }
    if (cl.Help || cl.Version) {
        const QString text = cl.Help ? TCommandLine::HelpText() : TCommandLine::VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    TQuillmarkApplication app(argc, argv);
    // The desktop file's name, which Wayland matches to the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmark.quillmark"));
    if (cl.CheckInstall) return CheckInstall(QString::fromUtf8(QM_SHIPPED_FILES).split(u','));
    TStartupOptions options;
    options.Arguments = QCoreApplication::arguments().mid(1);
    return QuillmarkMain(std::move(options), true);
}
