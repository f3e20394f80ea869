// TBranchCopy: copies the items below one folder of a document into a folder
// of another (or the same) document through the library: files by export and
// import, folders by creating them, each with its hint and attribute word. A
// name taken in the target gets four random hexadecimal digits instead.
// Folder passwords are not copied. No widget: the document copy and the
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

    // Copies the children of sourcePath into targetPath (both folder paths
    // that exist, ending with a backslash), recursively. False on the first
    // failure: Error() then says why, or is empty when the library's
    // last-error record does (empty too when a password prompt was cancelled).
    bool Run(const QString &sourcePath, const QString &targetPath, int flags);
    const QString &Error() const { return error_; }

  private:
    bool CopyFolder(const QString &sourcePath, const QString &targetPath, int flags, int depth);
    // name, or a free four-hex-digit name when targetFolder has an entry called name.
    bool FreeName(QBX_ENTRY targetFolder, const QString &name, QString &freeName);

    TQBX_DllWrapper &dll_;
    QBX_DOC source_, target_;
    QString tempFile_;
    QString error_;
};
