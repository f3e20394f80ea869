// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_entry.h"

TQuillmarkApplication::TQuillmarkApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("quillmark"));
    setApplicationDisplayName(QStringLiteral("Quillmark"));
}

// Qt's event loop does not support exceptions passing through it, so they stop here. Without a
// main window nothing is displayed; either way the event is reported as unhandled.
bool TQuillmarkApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (TMainForm *form = TMainForm::Instance())
            form->ApplicationException(std::current_exception());
        return false;
    }
}

int QuillmarkMain(TStartupOptions options, bool runLoop) {
    if (!options.Prompt) options.Prompt = std::make_shared<TQtPromptService>();
    // Kept apart because options is moved into the form; the handlers below run after the form is
    // gone and still need a prompt.
    std::shared_ptr<TPromptService> prompt = options.Prompt;
    try {
        TMainForm form(std::move(options));
        // Without runLoop the form is built and destroyed at once.
        if (runLoop) QApplication::exec();
    } catch (const std::exception &e) {
        prompt->ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        prompt->ShowExceptionBox(QStringLiteral("Unknown exception."));
    }
    return 0;
}
