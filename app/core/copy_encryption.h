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
