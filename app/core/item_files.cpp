#include "item_files.h"

#include <QFile>
#include <QSaveFile>

#include "config_options.h"
#include "file_stream.h"
#include "qbx_wrapper.h"
#include "window_host.h"

namespace ItemFiles {

bool IsShortcut(TWindowHost &host, QBX_ENTRY entry) {
    if (!host.Options().shortcuts.enabled || !entry) return false;
    return (host.Dll().qbx_entry_getappattr(entry) & 1) != 0;
}

QString ShortcutTarget(TWindowHost &host, QBX_ENTRY entry) {
    if (!IsShortcut(host, entry)) return QString();
    TTempFile temp("", "~tz", false);
    const std::string name = temp.GetFileName();
    TAutoRemoveFile remove(name.c_str(), true);
    if (host.Dll().qbx_file_exportto(entry, name.c_str()) < 0) {
        host.ShowLibraryError();
        return QString();
    }
    QFile f(QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // A shortcut file is a few lines; a damaged one is read no further than this.
    const QList<QByteArray> lines = f.read(1 << 20).split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        qsizetype at = line.indexOf(QLatin1String("URL"), 0, Qt::CaseInsensitive);
        while (at >= 0) {
            qsizetype p = at + 3;
            while (p < line.size() && line[p].unicode() <= 32)
                ++p;
            if (p < line.size() && line[p] == u'=') {
                ++p;
                while (p < line.size() && line[p].unicode() <= 32)
                    ++p;
                QString value = line.mid(p);
                while (!value.isEmpty() && value.back().unicode() < 32)
                    value.chop(1); // the line's carriage return
                qsizetype scheme = value.indexOf(QLatin1String("file://"), 0, Qt::CaseInsensitive);
                if (scheme >= 0) {
                    value = value.mid(scheme + 7);
                    value.replace(QLatin1String("%20"), QLatin1String(" "));
                }
                return value;
            }
            at = line.indexOf(QLatin1String("URL"), at + 1, Qt::CaseInsensitive);
        }
    }
    return QString();
}

bool WriteShortcut(const QString &tempPath, const QString &outsidePath) {
    QString url = outsidePath;
    url.replace(u' ', QLatin1String("%20"));
    QByteArray text = "[InternetShortcut]\r\nURL=file://" + url.toUtf8() + "\r\n";
    return WriteWhole(tempPath, text);
}

bool WriteWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace ItemFiles
