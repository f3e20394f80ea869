// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_icon_cache.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

// Resolves a file's icon and type name once per key and hands out an index into two parallel image
// lists. KeyOf turns a path into a key, Find looks it up, and on -1 the caller can use AddFile,
// which appends to both lists and stores a record. The lists belong to the caller and must outlive
// the cache.
TFileIconCache::TFileIconCache(TImageList &large, TImageList &small)
    : large_(large), small_(small) {
    large_.Size = QSize(32, 32);
    small_.Size = QSize(16, 16);
}

QString TFileIconCache::KeyOf(const QString &path, TKind kind) {
    const QFileInfo info(path);
    switch (kind) {
    case ByExtension: {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // The dot stays in the key: "a.tar.gz" gives ".gz", while "README" gives an empty key that
        // all names without a dot share.
        return dot < 0 ? QString() : name.mid(dot);
    }
    case ByFileName:
        return info.fileName();
    case ByPath:
        break;
    }
    return path;
}

// The pointer goes into a vector, so the next AddFile or Clear may invalidate it.
TDocumentIcon *TFileIconCache::FindRecord(const QString &key) {
    auto it = byKey_.constFind(key.toLower());
    return it == byKey_.constEnd() ? nullptr : &records_[*it];
}

const TDocumentIcon *TFileIconCache::Record(const QString &key) const {
    auto it = byKey_.constFind(key.toLower());
    return it == byKey_.constEnd() ? nullptr : &records_[*it];
}

int TFileIconCache::Find(const QString &key) {
    TDocumentIcon *r = FindRecord(key);
    if (!r) return -1;
    ++r->UseCount;
    return r->ImageIndex;
}

QString TFileIconCache::TypeNameOf(const QString &path, bool byNameOnly) {
    static const QMimeDatabase db;
    const QMimeType type = byNameOnly ? db.mimeTypeForFile(path, QMimeDatabase::MatchExtension)
                                      : db.mimeTypeForFile(path);
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return QStringLiteral("Unknown");
    return type.comment();
}

int TFileIconCache::AddFile(const QString &path, TKind kind) {
    static const QMimeDatabase db;
    const QFileInfo info(path);
    // By extension the disk is not consulted, so one file's content cannot decide the icon shared
    // by the others.
    const bool exists = kind != ByExtension && info.isFile();
    const QMimeType type = exists
                               ? db.mimeTypeForFile(info)
                               : db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    QIcon icon;
    // An icon or cursor file is its own picture.
    if (exists && (type.name().startsWith(QLatin1String("image/")))) icon = QIcon(path);
    if (icon.isNull() && type.isValid()) {
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = exists ? provider.icon(info) : provider.icon(QFileIconProvider::File);
    }
    // Only the large list's index is returned; it fits the small list because both grow and clear
    // together.
    const int index = large_.Add(icon);
    small_.Add(icon);
    TDocumentIcon r;
    r.TypeName = exists ? TypeNameOf(path, false) : TypeNameOf(info.fileName(), true);
    r.Key = KeyOf(path, kind);
    r.ImageIndex = index;
    // The size before push_back is the new record's position. A repeated key is repointed to the
    // newer record.
    byKey_.insert(r.Key.toLower(), records_.size());
    records_.push_back(r);
    return index;
}

void TFileIconCache::Clear() {
    large_.Clear();
    small_.Clear();
    records_.clear();
    byKey_.clear();
}
