// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window with and without a first browse: the web
// browser's engine (Qt WebEngine) is loaded only when the browser is first
// used, so a run that never browses must start as fast as one without a
// browser. One run per process, so that every figure includes loading the
// shared libraries:
//   browser_startup_bench            start the window, close it
//   browser_startup_bench --browse   the same, plus Browse showing the start page
//   browser_startup_bench --preload  the same as the first, with the engine's
//                                    library loaded before the window (what
//                                    linking the program to it would cost)
// Each prints its in-process times in milliseconds; time the processes side
// by side from outside for the whole picture. Runs on the offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "bench_window.h"
#include "browser_controller.h"
#include "main_form.h"
#include "web_pane.h"

int main(int argc, char **argv) {
    QElapsedTimer total;
    total.start();
    const bool browse = argc > 1 && std::strcmp(argv[1], "--browse") == 0;
    const bool preload = argc > 1 && std::strcmp(argv[1], "--preload") == 0;
    BenchWindow::UseOffscreenPlatform();
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QApplication app(argc, argv);
    if (preload) {
        QLibrary engine(QStringLiteral("Qt6WebEngineWidgets"), 6);
        if (!engine.load())
            std::fprintf(stderr, "no engine: %s\n", qPrintable(engine.errorString()));
    }

    QTemporaryDir dir;
    QFile start(dir.filePath(QStringLiteral("defpage.html")));
    start.open(QIODevice::WriteOnly);
    start.write("<html><head><title>start</title></head><body><h1>Start</h1></body></html>");
    start.close();
    TStartupOptions options = BenchWindow::Options(QM_BENCH_LIBQBX, dir.path());

    QElapsedTimer t;
    t.start();
    double windowMs = 0, browseMs = 0;
    {
        TMainForm form(std::move(options));
        form.show();
        QApplication::processEvents();
        windowMs = t.nsecsElapsed() / 1e6;
        if (browse) {
            t.restart();
            bool loaded = false;
            form.Command(QStringLiteral("Menu_ShowWebBrowser"))->trigger();
            if (TWebPane *view = form.Browser().WebBrowser()) {
                view->OnLoadFinished = [&loaded](bool) { loaded = true; };
                QElapsedTimer limit;
                limit.start();
                while (!loaded && limit.elapsed() < 30000)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                view->OnLoadFinished = nullptr;
            }
            browseMs = t.nsecsElapsed() / 1e6;
            if (!loaded) std::fprintf(stderr, "the start page did not load\n");
        }
        form.close();
    }
    std::printf("window_ms %.1f browse_ms %.1f process_ms %.1f\n", windowMs, browseMs,
                total.nsecsElapsed() / 1e6);
    return 0;
}
