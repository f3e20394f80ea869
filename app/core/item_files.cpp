// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "item_files.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include "config_options.h"
#include "file_stream.h"
#include "my_exception.h"
#include "qbx_wrapper.h"
#include "window_host.h"

namespace ItemFiles {

// Reads and writes the small shortcut entries that name outside files, and moves whole files
// between library, memory and disk. ShortcutTarget tests the entry with IsShortcut, fetches its
// text through ReadHead and scans it for a URL value; WriteShortcut composes such text and stores
// it with WriteWhole. TUnnamedFile instead offers bytes under a path that lasts as long as the
// object.
bool IsShortcut(TWindowHost &host, QBX_ENTRY entry) {
    if (!host.Options().shortcuts.enabled || !entry) return false;
    return (host.Dll().qbx_entry_getappattr(entry) & 1) != 0;
}

QString ShortcutTarget(TWindowHost &host, QBX_ENTRY entry) {
    if (!IsShortcut(host, entry)) return QString();
    // A shortcut file is a few lines; a damaged one is read no further than this.
    QByteArray bytes;
    if (!ReadHead(host, entry, 1 << 20, bytes)) {
        host.ShowLibraryError();
        return QString();
    }
    const QList<QByteArray> lines = bytes.split('\n');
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
                // A value without this scheme is returned as it stands, with any "%20" left in.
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
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

namespace {
struct THead {
    QByteArray *bytes;
    qint64 max;
};

// Takes only what still fits and returns 0 once the limit is reached: with max 10 and two chunks
// of 6 bytes, the second adds 4 and ends the read.
uint8_t AppendHead(const void *data, int32_t size, intptr_t user) {
    auto *h = reinterpret_cast<THead *>(user);
    const qint64 room = h->max - h->bytes->size();
    h->bytes->append(static_cast<const char *>(data), qsizetype(std::min<qint64>(room, size)));
    return h->bytes->size() < h->max;
}
} // namespace

bool ReadHead(TWindowHost &host, QBX_ENTRY entry, qint64 max, QByteArray &bytes) {
    bytes.clear();
    if (max <= 0) return true;
    const int32_t size = host.Dll().qbx_file_getsize(entry, 0);
    // The size only saves reallocations; AppendHead enforces the limit.
    if (size > 0) bytes.reserve(qsizetype(std::min<qint64>(size, max)));
    THead head{&bytes, max};
    return host.Dll().qbx_file_read(entry, AppendHead, reinterpret_cast<intptr_t>(&head)) >= 0;
}

TUnnamedFile::TUnnamedFile() = default;
TUnnamedFile::~TUnnamedFile() = default;

// Works once per object: after a success further calls return false and keep the first contents,
// while a failure drops the file so that a new try is possible.
bool TUnnamedFile::Write(const QByteArray &bytes) {
    if (file_) return false;
    try {
        file_ = std::make_unique<TMyAnonymousFile>();
        if (!bytes.isEmpty()) file_->write(bytes.constData(), int(bytes.size()));
        return true;
    } catch (const EMyLocaleException &) {
        file_.reset();
        return false;
    }
}

// The path goes through the open descriptor, so it is valid only within this process; it is empty
// before a successful Write.
QString TUnnamedFile::Path() const {
    return file_ ? QStringLiteral("/proc/self/fd/") + QString::number(file_->Handle()) : QString();
}

} // namespace ItemFiles
