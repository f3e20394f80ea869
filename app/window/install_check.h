// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// "quillmark --check-install": starts the program as on a user's first start,
// without a display or a user, and reports where it found its library and the
// files that ship with it. Lets a packager or a test prove an installed tree.
#pragma once

#include <QStringList>

// Runs the check inside an existing QApplication. shippedFiles: the names of
// the files the build puts beside the program. Prints one line per finding on
// stdout and every problem on stderr; returns 0 when the library was bound, the
// example document opened and every shipped file was found, else 1.
int CheckInstall(const QStringList &shippedFiles);
