// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the application object and the start of the main window.
#pragma once

#include <QApplication>

#include "main_form.h"

// Shows what escapes an event handler through the main window's exception
// display, so the event loop never sees an exception.
class TQuillmarkApplication : public QApplication {
  public:
    TQuillmarkApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Creates the main window and, with runLoop, runs the event loop until it
// closes. A failure of start-up (no library, an old one) is shown in the
// generic error box. Returns the process's exit code: 0.
int QuillmarkMain(TStartupOptions options, bool runLoop);
