// SPDX-FileCopyrightText: 2027 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "copy_encryption.h"

#include <QDialog>

#include "prompt_service.h"
#include "qbx_wrapper.h"
#include "secret_text.h"
#include "set_pwd_dialog.h"

// Decides, for one copy into a new document, whether that document gets encrypted, and does so at
// most once. Met and SourceEncrypted differ only in their wording: both end in Ask, which
// remembers a completed answer in answered_, so later encrypted branches pass without a dialog.
// False means the copy must stop. StoredEncrypted only looks and asks nothing, while
// TImportEncryption puts a plain yes or no question for copies into the open document.
TCopyEncryption::TCopyEncryption(TQBX_DllWrapper &dll, TPromptService &prompt, QWidget *window,
                                 QBX_DOC target, QString targetPath)
    : dll_(dll), prompt_(prompt), window_(window), target_(target),
      targetPath_(std::move(targetPath)) {}

bool TCopyEncryption::Met(const QString &title) {
    return Ask(QStringLiteral("The branch '%1' is encrypted: password of the copy").arg(title),
               QStringLiteral("The new document will hold the contents of the encrypted branch "
                              "'%1' in clear: anyone who can read the file can read them.\n\n"
                              "Would you like to continue ?")
                   .arg(title));
}

bool TCopyEncryption::SourceEncrypted() {
    return Ask(QStringLiteral("The document is encrypted: password of the copy"),
               QStringLiteral("The new document will hold the contents of the encrypted "
                              "document in clear: anyone who can read the file can read "
                              "them.\n\nWould you like to continue ?"));
}

bool TCopyEncryption::Ask(const QString &caption, const QString &clearQuestion) {
    // Only a finished answer sets answered_. Cancelling or a failing library call leaves it unset,
    // so a caller that went on regardless would be asked again.
    if (answered_) return true;
    TDlgBox_Set_Pwd dialog(targetPath_, false, caption, window_);
    dialog.OfferEncryption(TDlgBox_Set_Pwd::TDocProtection::None);
    if (prompt_.ExecDialog(dialog, QStringLiteral("TDlgBox_Set_Pwd")) != QDialog::Accepted)
        return false;
    TSecret password;
    if (!dialog.TakeResult(password)) return false;
    // An empty password cannot encrypt, so it takes the clear path even with the box ticked.
    if (!dialog.Encrypt() || password.IsEmpty()) {
        if (!prompt_.AskYes(clearQuestion)) return false;
        // An access password only, as the box said.
        if (!password.IsEmpty() && !dll_.qbx_set_passwd(target_, password.CStr())) return false;
        answered_ = true;
        return true;
    }
    // What was copied before is the source's plain part; the new document is
    // written anew encrypted, and all that follows is encrypted as it goes in.
    if (dll_.qbx_encrypt(target_, password.CStr(), 0, 0) < 0) return false;
    // encrypted_ is set on this path alone; after a copy in clear, Encrypted() stays false
    // although the question is answered.
    answered_ = encrypted_ = true;
    return true;
}

bool StoredEncrypted(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &path) {
    if (dll.qbx_isencrypted(doc)) return true;
    // Each folder on the way, the root's children first.
    for (qsizetype at = path.indexOf(u'\\', 1); at > 0; at = path.indexOf(u'\\', at + 1))
        if (dll.qbx_get_encryptstate(doc, path.left(at + 1).toUtf8().constData()) > 0) return true;
    return false;
}

bool TImportEncryption::Met(const QString &title) {
    return Ask(QStringLiteral("The branch '%1' of the imported document is encrypted").arg(title));
}

bool TImportEncryption::SourceEncrypted() {
    return Ask(QStringLiteral("The imported document is encrypted"));
}

bool TImportEncryption::Ask(const QString &what) {
    if (asked_) return true;
    // Set before the answer is known, so a refusal is reported once only: the caller must stop at
    // the first false. A target that is itself encrypted starts with asked_ true and never gets
    // the question.
    asked_ = true;
    return prompt_.AskYes(what + QStringLiteral(": here its contents will be in clear, where "
                                                "anyone who can read the file can read "
                                                "them.\n\nWould you like to continue ?"));
}
