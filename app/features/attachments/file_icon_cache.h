// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TFileIconCache: the icons and type names of the attachment list, looked up
// once per extension (or per file, for the kinds whose icon is the file's
// own) rather than once per listed file.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// An image list: icons of one size; an index names one icon.
class TImageList {
  public:
    QSize Size;
    int Count() const { return int(images_.size()); }
    int Add(const QIcon &icon) {
        images_.append(icon);
        return int(images_.size()) - 1;
    }
    QIcon Icon(int index) const { return index >= 0 && index < Count() ? images_[index] : QIcon(); }
    void Clear() { images_.clear(); }

  private:
    QList<QIcon> images_;
};

struct TDocumentIcon {
    QString TypeName;
    QString Key;
    int ImageIndex = -1;
    int UseCount = 0; // hits
};

class TFileIconCache {
  public:
    // Both lists are kept; their sizes are set here (32 and 16 pixels).
    TFileIconCache(TImageList &large, TImageList &small);

    // How a file is keyed: by extension, by file name, by full path.
    enum TKind { ByExtension = 0, ByFileName = 1, ByPath = 2 };

    // The image index stored under key (letter case ignored), or -1.
    int Find(const QString &key);
    const TDocumentIcon *Record(const QString &key) const;
    // Adds the icon and type name of the file at path (it need not exist for
    // ByExtension: the type then comes from the name alone); returns the index.
    int AddFile(const QString &path, TKind kind);
    void Clear();
    int Count() const { return int(records_.size()); }

    // The shell's type name of a file: its MIME type's comment, "Unknown" when none.
    static QString TypeNameOf(const QString &path, bool byNameOnly);
    static QString KeyOf(const QString &path, TKind kind);

  private:
    TDocumentIcon *FindRecord(const QString &key);

    TImageList &large_;
    TImageList &small_;
    std::vector<TDocumentIcon> records_;
    QHash<QString, size_t> byKey_; // lower-case key -> record
};
