// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TBranchCopy: copies the items below one folder of a document into a folder
// of another (or the same) document through the library: files by export and
// import, folders by creating them, each with its hint, attribute words and
// creation and modification times. A name taken in the target gets four
// random hexadecimal digits instead.
// Folder passwords are not copied; an encrypted branch is copied in clear
// unless EncryptedBranch says otherwise. No widget: the document copy and the
// branch import and export share it.
#pragma once

#include <QString>

#include <functional>

#include "qbx.h"

class TQBX_DllWrapper;

class TBranchCopy {
  public:
    // Copy the files and folders that are in the recycle bin too.
    static constexpr int CopyRemovedFiles = QBX_OPT_COPY_REMOVED_FILES;
    static constexpr int CopyRemovedFolders = QBX_OPT_COPY_REMOVED_FOLDERS;

    TBranchCopy(TQBX_DllWrapper &dll, QBX_DOC source, QBX_DOC target);

    // Shown before each entry is copied (a file's name, a folder's hint).
    std::function<void(const QString &)> Progress;
    // Asked before each entry; true stops the copy (Error() then says so).
    std::function<bool()> Aborted;
    // Asked when the copy enters an encrypted branch of the source (title: its
    // title), before anything of it is copied; false stops the copy (as the
    // user's stop, or with the library's record when it has one). Unset, the branch is copied as
    // any other.
    std::function<bool(const QString &title)> EncryptedBranch;
    // Runs a file's export from the source or import into the target (doc),
    // of size bytes, labelled for the user: a big one can be watched and
    // stopped there. Unset, the call runs as it is.
    std::function<int32_t(QBX_DOC doc, const QString &label, qint64 size,
                          const std::function<int32_t()> &call)>
        RunCall;

    // Copies the children of sourcePath into targetPath (both folder paths
    // that exist, ending with a backslash), recursively. False on the first
    // failure: Error() then says why, or is empty when the library's
    // last-error record does (empty too when a password prompt was cancelled).
    bool Run(const QString &sourcePath, const QString &targetPath, int flags);
    const QString &Error() const { return error_; }
    // The source path of the entry whose copy failed; empty after success.
    const QString &FailedEntry() const { return failedEntry_; }
    // Entries copied so far by the last Run (what stays in the target when it failed).
    int FilesCopied() const { return files_; }
    int FoldersCopied() const { return folders_; }
    bool Stopped() const { return stopped_; }

  private:
    bool CopyFolder(const QString &sourcePath, const QString &targetPath, int flags, int depth);
    // name, or a free four-hex-digit name when targetFolder has an entry called name.
    // False (and the copy stopped) when Aborted says so.
    bool GoOn(const QString &entry);
    bool FreeName(QBX_ENTRY targetFolder, const QString &name, QString &freeName);
    // Gives to the creation and modification times of from.
    bool CopyTimes(QBX_ENTRY from, QBX_ENTRY to);
    // The file's body across: export from the source, import into the target.
    bool CopyBody(const QString &name, const QByteArray &from, const QByteArray &to);

    TQBX_DllWrapper &dll_;
    QBX_DOC source_, target_;
    QString tempFile_;
    QString error_;
    QString failedEntry_;
    int files_ = 0, folders_ = 0;
    bool stopped_ = false;
};
