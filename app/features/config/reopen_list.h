// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The reopen list: documents used lately, most recent first, each with the
// item that was selected in it and whether it was opened read-only.
#pragma once

#include <QList>
#include <QString>

struct TReopenEntry {
    QString DocPath;  // document file path
    QString ItemPath; // item folder path inside the document, empty when none
    bool ReadOnly = false;

    bool operator==(const TReopenEntry &) const = default;
};

// Section "reopen" of the configuration: the options and the entries.
class TReopenList {
  public:
    // The most entries a file can ask for; the list is written out CountMax
    // times, so a hostile value must not make that unbounded.
    static constexpr int CountMaxLimit = 1024;

    int CountMax = 16;      // most entries kept, at least 1
    bool LoadLast = true;   // load the last document on start-up
    bool LocateLast = true; // select the last item after loading

    // Does nothing for an empty path. Drops every entry of the same document
    // (ASCII case ignored), drops entries from the end while CountMax or more
    // are left, then inserts at the front (or at the end, while reading the file).
    void AddReopen(const QString &docPath, const QString &itemPath, bool readOnly,
                   bool atFront = true);
    // Stores the item path in the first entry of the document; false when
    // there is none or either text is empty.
    bool SetReopenFolder(const QString &docPath, const QString &itemPath);
    // The item path of the first entry of the document, or "".
    QString GetReopenFolder(const QString &docPath) const;

    void Clear() { entries_.clear(); }
    int Count() const { return int(entries_.size()); }
    const TReopenEntry &At(int index) const { return entries_.at(index); }
    const QList<TReopenEntry> &Entries() const { return entries_; }

    // CountMax as read from a file, kept within 1 .. CountMaxLimit.
    static int ClampCountMax(int value);

    bool operator==(const TReopenList &) const = default;

  private:
    QList<TReopenEntry> entries_;
};

// Compares document paths the way the list does: only ASCII letters fold.
bool SameDocPath(const QString &a, const QString &b);
