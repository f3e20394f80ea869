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

} // namespace AppPaths
