// The files of an item as outside files: shortcuts (a small file in the
// container naming an outside file) and whole-file writes.
#pragma once

#include <QByteArray>
#include <QString>

#include "qbx.h"

class TWindowHost;

namespace ItemFiles {

// The entry is a shortcut (and shortcuts are enabled in the options).
bool IsShortcut(TWindowHost &host, QBX_ENTRY entry);
// The outside path a shortcut names; empty when it is none or cannot be read
// (a library error is shown).
QString ShortcutTarget(TWindowHost &host, QBX_ENTRY entry);
// Writes a shortcut file naming outsidePath to tempPath.
bool WriteShortcut(const QString &tempPath, const QString &outsidePath);
// Writes bytes to path as a whole or not at all.
bool WriteWhole(const QString &path, const QByteArray &bytes);

} // namespace ItemFiles
