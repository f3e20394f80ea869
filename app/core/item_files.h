// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The files of an item as outside files: shortcuts (a small file in the
// container naming an outside file) and whole-file writes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

#include "qbx.h"

class TMyAnonymousFile;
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
// Reads at most max bytes of a stored file into bytes, in memory; nothing is
// written outside. False when the library fails (its record is left to show).
bool ReadHead(TWindowHost &host, QBX_ENTRY entry, qint64 max, QByteArray &bytes);

// A file without a name in the temporary folder (the foundation's anonymous
// file), for handing bytes to the library by path: a killed program leaves
// nothing of it behind.
class TUnnamedFile {
  public:
    TUnnamedFile();
    ~TUnnamedFile();
    // Makes the file and writes bytes to it whole; false on failure.
    bool Write(const QByteArray &bytes);
    // A path that opens the file while this object lives.
    QString Path() const;

  private:
    std::unique_ptr<TMyAnonymousFile> file_;
};

// Removes the file at path when it goes out of scope, unless Keep() was
// called: a copy that did not finish must not pass for one.
class TRemoveUnlessKept {
  public:
    explicit TRemoveUnlessKept(QString path) : path_(std::move(path)) {}
    ~TRemoveUnlessKept() {
        if (!kept_) QFile::remove(path_);
    }
    TRemoveUnlessKept(const TRemoveUnlessKept &) = delete;
    TRemoveUnlessKept &operator=(const TRemoveUnlessKept &) = delete;
    void Keep() { kept_ = true; }

  private:
    QString path_;
    bool kept_ = false;
};

} // namespace ItemFiles
