// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's tests run in the program's own application object (its event
// dispatch shows escaping exceptions) on the offscreen platform.
#include "app_entry.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run as root, the browser pane starts its engine without the sandbox by
    // itself (a browser test proves it), so nothing is set for it here.
    TQuillmarkApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
