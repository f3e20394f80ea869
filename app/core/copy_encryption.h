// SPDX-FileCopyrightText: 2027 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TCopyEncryption: a copy into a new document (an exported branch, the outline
// copied by "Save a copy", the conflict copy) that meets an encrypted branch
// of the source, or copies an encrypted document, would write what is
// encrypted in clear into the new file. Before anything of
// the branch is copied it asks, once per copy, for the new document's
// password with "Encrypt the contents with this password" ticked, and
// encrypts the new document with it; a copy in clear only after a question
// that says so. Cancelled, the copy stops.
#pragma once

#include <QString>

#include "qbx.h"

class QWidget;
class TPromptService;
class TQBX_DllWrapper;

class TCopyEncryption {
  public:
    TCopyEncryption(TQBX_DllWrapper &dll, TPromptService &prompt, QWidget *window, QBX_DOC target,
                    QString targetPath);

    // For TBranchCopy::EncryptedBranch: true to go on copying.
    bool Met(const QString &title);
    // Before a copy of a whole encrypted document: true to go on.
    bool SourceEncrypted();
    // The new document was encrypted.
    bool Encrypted() const { return encrypted_; }

  private:
    bool Ask(const QString &caption, const QString &clearQuestion);

    TQBX_DllWrapper &dll_;
    TPromptService &prompt_;
    QWidget *window_;
    QBX_DOC target_;
    QString targetPath_;
    bool answered_ = false, encrypted_ = false;
};

// Whether what is stored in the folder at path of doc is encrypted: the
// document is, or the folder is an encrypted branch or lies below one. Asks
// no password.
bool StoredEncrypted(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &path);

// For TBranchCopy::EncryptedBranch of a copy into the open document (an
// imported document): where the target does not keep contents encrypted, the
// user is asked once, before the first encrypted branch of the source (or the
// whole copy of an encrypted document) lands in clear.
class TImportEncryption {
  public:
    TImportEncryption(TPromptService &prompt, bool targetEncrypted)
        : prompt_(prompt), asked_(targetEncrypted) {}
    bool Met(const QString &title);
    bool SourceEncrypted();

  private:
    bool Ask(const QString &what);
    TPromptService &prompt_;
    bool asked_;
};
