// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "document_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder a remembered dialog path names.
QString DialogFolder(const QString &remembered) {
    // Backslashes become slashes first, since Qt splits on those here. A trailing slash marks a
    // folder even if it does not exist; otherwise a path that is no existing folder counts as a
    // file, so "/home/docs/a.qmf" gives "/home/docs".
    QString p = remembered;
    p.replace(u'\\', u'/');
    QFileInfo fi(p);
    if (p.endsWith(u'/') || fi.isDir()) return QDir(p).absolutePath();
    return fi.absolutePath();
}

} // namespace

TFileDialogRequest DocumentDialog(const QString &title, int filterIndex,
                                  const QString &remembered) {
    TFileDialogRequest r;
    r.Title = title;
    r.DefaultExt = QStringLiteral("qmf");
    r.Filter = QStringLiteral("Quillmark File(*.qmf)|*.qmf|Any file(*.*)|*.*");
    r.FilterIndex = filterIndex;
    r.Directory = DialogFolder(remembered);
    return r;
}
