#include "app_paths.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

// The installed data folder seen from the program's folder; the build states
// it from its install layout.
#ifndef QM_DATA_FROM_BIN
#define QM_DATA_FROM_BIN "../share/quillmark"
#endif

namespace AppPaths {

QString ProgramDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return QStringLiteral(".");
    buf[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath();
}

QString FindProgramFile(const QString &programDir, const QString &name) {
    if (name.isEmpty()) return QString();
    QString beside = QDir(programDir).filePath(name);
    if (QFileInfo(beside).isFile()) return beside;
    QString installed =
        QDir::cleanPath(programDir + u'/' + QStringLiteral(QM_DATA_FROM_BIN) + u'/' + name);
    if (QFileInfo(installed).isFile()) return installed;
    return QString();
}

} // namespace AppPaths
