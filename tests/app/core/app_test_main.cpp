// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's tests run in the program's own application object (its event
// dispatch shows escaping exceptions) on the offscreen platform.
#include "app_entry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run as root, the browser pane starts its engine without the sandbox by
    // itself (a browser test proves it), so nothing is set for it here.
    // Recovery files of the windows under test go to a folder of the run,
    // never to the user's own state folder (a crash test's child is given
    // its parent's).
    QTemporaryDir state;
    if (!state.isValid()) return 2;
    if (qEnvironmentVariableIsEmpty("QM_TEST_STATE_GIVEN"))
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
    TQuillmarkApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
