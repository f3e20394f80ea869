// Names read from a document are outside input: before one becomes part of a
// path on disk it is made a single, harmless path component.
#pragma once

#include <QString>

namespace DocNames {

// name with "/" and NUL replaced by "_"; "", "." and ".." become "_".
QString SafeFileComponent(const QString &name);

// Folder names compare with only ASCII letters folded.
bool SameName(const QString &a, const QString &b);

} // namespace DocNames
