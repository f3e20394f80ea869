// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

// The installed data folder seen from the program's folder; the build states
// it from its install layout.
#ifndef QM_DATA_FROM_BIN
#define QM_DATA_FROM_BIN "../share/quillmark"
#endif

namespace AppPaths {

// Linux names the running executable through the link /proc/self/exe. When it can't be read, "."
// makes the current folder stand in.
QString ProgramDir() {
    char buf[PATH_MAX];
    // readlink() writes no terminating zero, so one byte is held back for the zero set below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return QStringLiteral(".");
    buf[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath();
}

QString FindProgramFile(const QString &programDir, const QString &name) {
    if (name.isEmpty()) return QString();
    QString beside = QDir(programDir).filePath(name);
    // isFile() keeps a folder of the same name from matching. The copy beside the program wins
    // over the installed one.
    if (QFileInfo(beside).isFile()) return beside;
    QString installed =
        QDir::cleanPath(programDir + u'/' + QStringLiteral(QM_DATA_FROM_BIN) + u'/' + name);
    if (QFileInfo(installed).isFile()) return installed;
    return QString();
}

QString TempDirTemplate(const QString &purpose) {
    QString name = QStringLiteral("quillmark-") + QString::number(getpid());
    if (!purpose.isEmpty()) name += u'-' + purpose;
    // QTemporaryDir replaces the X's: process 4711 with purpose "x" gets "quillmark-4711-x-" and
    // six random characters.
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral("-XXXXXX"));
}

int RemoveStaleTempDirs() {
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const QFileInfoList dirs = temp.entryInfoList({QStringLiteral("quillmark-*")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &dir : dirs) {
        if (dir.ownerId() != getuid()) continue;
        const QString rest = dir.fileName().mid(int(qstrlen("quillmark-")));
        bool number = false;
        // "quillmark-4711-x-AbCdEf" gives 4711. With no dash after the number, indexOf() gives -1
        // and left() takes the whole rest.
        const qint64 pid = rest.left(rest.indexOf(u'-')).toLongLong(&number);
        // A folder without a process number is not known to be free.
        if (!number || pid <= 0 || pid == getpid()) continue;
        // Signal 0 delivers nothing and only tests for the process. Any error but ESRCH, such as
        // EPERM for another user's process, means it may still run, so its folder stays.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (QDir(dir.absoluteFilePath()).removeRecursively()) ++removed;
    }
    return removed;
}

} // namespace AppPaths
