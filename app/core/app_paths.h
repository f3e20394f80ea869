// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program finds the files that ship beside it.
#pragma once

#include <QString>

namespace AppPaths {

// The folder of the running executable (no trailing "/"), or "." when unknown.
QString ProgramDir();

// A file "next to the program": programDir/name when it exists, else
// the installed data folder (programDir/../share/quillmark/name in the usual
// layout) when that exists,
// else the empty text.
QString FindProgramFile(const QString &programDir, const QString &name);

// The template of a private temporary folder (QTemporaryDir makes it 0700):
// "quillmark-<pid>[-purpose]-XXXXXX" in the temporary folder, so that a
// later start can tell the folders of a program that is gone.
QString TempDirTemplate(const QString &purpose = QString());
// Removes the temporary folders that programs which ended without removing
// them (killed, crashed) left: ours by owner and name, of a process that no
// longer runs. Returns how many went.
int RemoveStaleTempDirs();

} // namespace AppPaths
